#pragma once
// Voltrin's application without its window: the start-up (language file, the two logs, the
// command line with the console's start key and the link key from the tool's input, the mode),
// the structure and links the window opens, the end, and what the window reads of it (texts,
// the base title, the battery values through the procedure). GUI thread, except the logs and the
// queues, which lock themselves.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/link/dsp/ToolPortHost.h"
#include "common/link/lu/LockedQueue.h"
#include "common/link/lu/PackLU.h"
#include "common/link/v7/PackV7.h"
#include "platform/messages/MessageSink.h"
#include "platform/version/Version.h"
#include "tools/battery/BatteryProcedure.h"
#include "tools/battery/VoltrinLineInfo.h"
#include "tools/battery/VoltrinPult.h"
#include "tools/battery/VoltrinV7.h"
#include "tools/common/ToolLogs.h"

namespace vexo::battery {

inline constexpr std::uint32_t kStrNoSubnet = 16500, kStrNoUM = 16501, kStrNoSlot = 16502,
                               kStrNoAddress = 16503, kStrNextTest = 16513;
inline constexpr wchar_t kMissingPort[] = L"Мissing -p<Zarvo port>";

class CVoltrinApp {
 public:
  struct Setup {
    std::filesystem::path programDir;  // where "Pelmora" lies
    std::filesystem::path logRoot;     // holds "LogBattery" and "BadBattery"
    ModuleVersion version = ProgramVersion();
    std::function<void(const std::wstring&)> box;       // no icon
    std::function<void(const std::wstring&)> errorBox;  // error icon
  };

  ~CVoltrinApp();
  // False when the program ends here, after the box that says why.
  bool InitInstance(const std::vector<std::wstring>& args, std::istream& input, const Setup& setup);
  // The window's first update: the link of the mode opened; false after the failure was logged
  // and shown. `comm` replaces the Comm server on the session bus (tests).
  bool OpenLink(IMessageSink& window, CVoltrinPult::CommFactory comm = {});
  // The title without the spinner, once the link is open (direct mode names the own identifier).
  std::wstring BaseTitle() const;
  ISend& Send() { return v7 ? static_cast<ISend&>(*v7) : *m_relayed; }
  void CloseLink();
  void ExitInstance();
  // One posted message for the procedure: the packet or frame queue drained, the lost V7 link.
  // False when the tool ends without a message of its own (the console's goodbye, a frame that
  // could not be handled, whose error has been logged and shown).
  bool Dispatch(std::uint32_t message, BatteryProcedure& procedure);

  // An error: into the event log, and shown with the error icon.
  void LogError(const std::wstring& text);
  std::wstring GetResString(std::uint32_t id) const;

  Mode mode = Mode::kComm;
  Target target;
  bool startAllowed = false;
  VoltrinLine line;
  std::optional<ToolKey> toolKey;
  CLockedQueue<CPackLU> packets;
  CLockedQueue<CPackV7> frames;
  std::unique_ptr<CPortLog> packetLog;
  std::unique_ptr<CBadLog> eventLog;
  std::unique_ptr<CVoltrinPult> pult;
  std::unique_ptr<VoltrinV7Link> v7;

 private:
  Setup m_setup;
  std::unique_ptr<RelayedSend> m_relayed;
};

}  // namespace vexo::battery
