// Feeds arbitrary bytes to the console's connection list as its file, and to a plain network
// structure document: load, save, load again; the save must load, to the same tree.
#include <netdb.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/link/netdoc/Dev.h"
#include "common/link/netdoc/Disp.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/netdoc/Slot.h"
#include "console/model/ListDisp.h"
#include "fuzz/FuzzSupport.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Format.h"

namespace {

// Sending is stubbed out, so loading and saving work on the document alone.
class FuzzDisp : public CDisp {
 public:
  void SendPack(CPult&, const CPackLU&) override {}
};

// The text stands for the tree in comparisons, so a difference in a field that is not printed here
// goes unnoticed. Devices enter by count only.
std::wstring Dump(const CDisp& d) {
  std::wstring out = vexo::Format(L"Disp %d %s\n", d.Number, d.Name);
  for (const auto& p : d.Pults) {
    out += vexo::Format(L" Pult %d %s %d\n", p->Number, p->Name, p->Default);
    for (const auto& um : p->UMs) {
      out += vexo::Format(L"  Um %d %d %s\n", um->Number, um->NoAdmin, um->Note);
      for (const auto& s : um->Slots)
        out += vexo::Format(L"   Slot %d %d %d %d %d\n", s->Number, s->TypSlot, s->LinkUM, s->LinkSlot,
                            static_cast<int>(s->Devs.Devs.size()));
    }
  }
  return out;
}

// Adds the list's own settings to the tree text. The serving reasons enter by their number, so two
// lists with different reasons but equal counts compare equal.
std::wstring DumpList(const CListDisp& l) {
  std::wstring out = Dump(l);
  out += vexo::Format(L"%d %d %d %s %s %s %d %x\n", l.NumWavIn, l.OneForUser, l.Reconnect, l.LastName, l.Port,
                      vexo::UserListsText(l.ListName), static_cast<int>(l.ListReasonsServing.size()),
                      l.BGDynamics);
  return out;
}

// Only ErrorXML counts as a refusal. Any other exception passes through and ends the run as a
// failure.
bool LoadDisp(FuzzDisp& d, const std::filesystem::path& path) {
  try {
    d.XMLCreateDoc();
    d.XMLLoadFile(path);
    d.LoadSettings();
  } catch (const ErrorXML&) {
    return false;
  }
  return true;
}

// Any name resolved through this environment fails at once with EAI_NONAME, so the outcome does
// not depend on the network.
vexo::SettingsEnv Env() {
  vexo::SettingsEnv env;
  env.resolve = [](const std::string&, const std::string&) -> vexo::NetResult<vexo::SockAddrV4> {
    return vexo::NetError::FromResolver(EAI_NONAME, 0);
  };
  return env;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made once per process; each input overwrites the same in.xml.
  static const std::filesystem::path dir = fuzz::ScratchDir();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto in = dir / "in.xml", out = dir / "out.xml";
  fuzz::Require(vexo::WriteFileAtomically(in, bytes));

  FuzzDisp first;
  if (LoadDisp(first, in)) {
    bool saved = true;
    try {
      first.XMLSaveFile(out);
    } catch (const ErrorXML&) {
      saved = false;  // refused with a reason
    }
    // A refused save ends only this half; the list below is still tried with the same bytes.
    if (saved) {
      FuzzDisp second;
      fuzz::Require(LoadDisp(second, out));
      fuzz::Require(Dump(second) == Dump(first));
    }
  }

  const auto listDir = dir / "list";
  // Emptied first, so that nothing saved for an earlier input is loaded with this one.
  std::filesystem::remove_all(listDir);
  std::filesystem::create_directories(listDir);
  fuzz::Require(vexo::WriteFileAtomically(listDir / CListDisp::kFileName, bytes));
  CListDisp list(listDir, Env());
  list.Open();
  list.Save();
  CListDisp again(listDir, Env());
  again.Open();
  // Both dumps are taken after Save, so a change that Save makes to the list in memory must be in
  // the file as well.
  fuzz::Require(DumpList(again) == DumpList(list));
  return 0;
}
