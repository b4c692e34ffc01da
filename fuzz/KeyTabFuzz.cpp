// Feeds arbitrary bytes to the key table import as the earlier console's key file, then imports
// the keys into a structure and checks that the structure's text still loads.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "console/model/KeyTabFile.h"
#include "console/model/RootB.h"
#include "fuzz/FuzzSupport.h"
#include "platform/files/AtomicFile.h"

namespace {

class FuzzRoot : public CRootB {
 public:
  void Message(const std::wstring&, bool) override {}
  void MessageF(const std::wstring&, std::uint32_t, bool) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path dir = fuzz::ScratchDir();
  const auto path = dir / "KeyTab.Txt";
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::Require(vexo::WriteFileAtomically(path, bytes));
  CKeyTabFile file;
  fuzz::Require(file.ReadKeyTab(path));
  std::size_t lines = 0;
  for (const char c : bytes) lines += c == '\n';
  fuzz::Require(file.Records.size() <= lines);
  FuzzRoot root;
  root.XMLCreateDoc();
  root.XMLCreate();
  const int added = ImportKeys(file, root);
  fuzz::Require(added >= 0 && static_cast<std::size_t>(added) <= file.Records.size());
  FuzzRoot again;
  again.XMLCreateDoc();
  vexo::XmlDocument copy = vexo::XmlDocument::Create();
  fuzz::Require(static_cast<bool>(copy.LoadText(root.m_document.Text())));
  return 0;
}
