// Feeds arbitrary bytes to the console's structure loader as a structure file, then saves what
// loaded and loads the saved file again: the save must load, to the same tree.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/link/errors/ErrorXML.h"
#include "console/model/RootB.h"
#include "console/model/tests/ParkFixture.h"
#include "fuzz/FuzzSupport.h"
#include "platform/files/AtomicFile.h"

namespace {

class FuzzRoot : public CRootB {
 public:
  void Message(const std::wstring&, bool) override {}
  void MessageF(const std::wstring&, std::uint32_t, bool) override {}
};

// Loads the file; false when it does not parse or the loader refuses it.
bool Load(FuzzRoot& root, const std::filesystem::path& path) {
  root.XMLCreateDoc();
  if (!root.m_document.LoadFile(path)) return false;
  try {
    root.XMLLoad(root.m_document.DocumentElement());
  } catch (const ErrorXML&) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path dir = fuzz::ScratchDir();
  const auto in = dir / "in.xml", out = dir / "out.xml";
  fuzz::Require(vexo::WriteFileAtomically(in, std::string_view(reinterpret_cast<const char*>(data), size)));
  FuzzRoot first;
  if (!Load(first, in)) return 0;
  try {
    vexo::testing::SaveAllNodes(first);
  } catch (const ErrorXML&) {
    return 0;
  }
  if (!first.m_document.Save(out)) return 0;  // refused with a reason; nothing written
  FuzzRoot second;
  fuzz::Require(Load(second, out));
  fuzz::Require(vexo::testing::DumpTree(second) == vexo::testing::DumpTree(first));
  return 0;
}
