#pragma once
// The shell that the configurator Setrano and the firmware loader Flasmo share: the application
// object with its two logs, its string texts, the guest key of the cloud, the connection kind and
// the link objects to one lift unit (V7 sender and receiver over UDP, the serial port), the queue
// through which the link threads hand frames to the main window, and the flags that the opening
// of a link waits on. Qt-free: the window posts through a message sink, boxes go through the
// installed error display.
//
// Threads: the GUI thread owns the object and calls every operation; the link threads only put
// frames into the queue, set the cloud and unit flags and post to the main window's sink.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/link/crypto/LinkKey.h"
#include "common/link/lu/LockedQueue.h"
#include "common/link/v7/CloudHost.h"
#include "common/link/v7/PackV7.h"
#include "platform/messages/MessageSink.h"
#include "platform/sync/Event.h"
#include "platform/version/Version.h"
#include "tools/common/ToolLineInfo.h"
#include "tools/common/ToolLink.h"
#include "tools/common/ToolLogs.h"

enum class ToolKind { Setrano, Flasmo };

// Connection kinds (TypConnect).
inline constexpr int kTypCom = 0, kTypIp = 1, kTypCloudButtons = 2, kTypCloudKey = 3;
inline constexpr std::int64_t kCloudServerIdent = 9999998;
inline constexpr std::int64_t kCloudRelayIdent = 9999997;
inline constexpr std::uint16_t kCloudPortButtons = 4998, kCloudPortKey = kCloudRelayPortV7;
// Window messages to the main window: a frame is queued, the far end closed the link; quit.
inline constexpr std::uint32_t kMsgFrameSetrano = 0x8001, kMsgLinkLostSetrano = 0x8002;
inline constexpr std::uint32_t kMsgFrameFlasmo = 0x8064, kMsgLinkLostFlasmo = 0x8066;
inline constexpr std::uint32_t kMsgQuit = 0x0012;
// Machine settings beside the installation keys: the guest key's start value (16 bytes) and the
// cloud status server's host.
inline constexpr wchar_t kGuestKeyStartValue[] = L"GuestKeyStart";

// The tools' form of the key derivation: the start value, "Guest" folded in from byte 0, then
// the password's first 16 bytes, or a shorter password onto the back.
void DeriveKey4(std::span<std::uint8_t, 16> out, std::wstring_view password, const LinkKeyBytes& start);

// What the unit says of itself in its identification answer.
struct UnitIdentification {
  std::uint8_t type = 0, subType = 0, layout = 0;
  std::uint8_t version[3] = {0, 0, 0};
};
// The identification answer (kind 4, subkind 3, command 0, request bit clear) read from a frame.
std::optional<UnitIdentification> ReadIdentification(const CPackV7& frame);

class CToolApp {
 public:
  explicit CToolApp(ToolKind kind);
  virtual ~CToolApp();
  CToolApp(const CToolApp&) = delete;
  CToolApp& operator=(const CToolApp&) = delete;

  struct StartEnv {
    std::filesystem::path programDir;  // the language library's folder
    std::filesystem::path dataDir;     // the logs' folders
    std::vector<std::wstring> args;    // without the program name
    std::istream* input = nullptr;     // where a bare -k finds its key line
    vexo::ModuleVersion version;
  };
  // The start-up up to the main window: language library, command line, log folders and logs,
  // the start line, the guest key. Boxes go through the error display.
  void InitInstance(const StartEnv& env);
  // Stops the link of the current kind and the logs (Setrano: also writes its profile values).
  void ExitInstance();

  // The string of that number, or "String<id>" with a log line when there is none.
  std::wstring LoadStr(std::uint32_t id);
  void Log(std::wstring_view text);
  // The main log's error call: Setrano ends after it once the main window exists; Flasmo's batch
  // mode ends the process with code 2.
  void LogError(std::wstring_view text, std::uint32_t code, bool show);
  // Setrano: whether the identified unit keeps its identification in the new layout.
  bool IsNewLayoutUnit() const;
  // Flasmo: the port name on a serial line, else "%d.%d" of identifier and device.
  std::wstring GetUnitText() const;

  // The main window, while it runs; frames and link losses are posted to it.
  void SetMainWindow(vexo::IMessageSink* main) { m_main = main; }
  vexo::IMessageSink* MainWindow() const { return m_main; }
  // The main window's part in a frame: a frame from the unit marks it as answering on the link
  // level, its identification answer is kept and sets the answer event. True for that answer.
  bool NoteUnitFrame(const CPackV7& frame);
  // Flasmo's batch mode: errors end the process, through `exit` when given (it gets the line).
  void SetBatch(bool batch, std::function<void(const std::wstring&)> exit = {}) {
    m_batch = batch;
    m_batchExit = std::move(exit);
  }

  ToolKind Kind() const { return m_kind; }
  std::uint32_t FrameMessage() const { return m_kind == ToolKind::Setrano ? kMsgFrameSetrano : kMsgFrameFlasmo; }
  std::uint32_t LinkLostMessage() const {
    return m_kind == ToolKind::Setrano ? kMsgLinkLostSetrano : kMsgLinkLostFlasmo;
  }
  // Text ids: Setrano's from 1081, Flasmo's from 2081 (same offsets).
  std::uint32_t TextId(std::uint32_t setranoId) const { return m_kind == ToolKind::Setrano ? setranoId : setranoId + 1000; }

  ToolKind m_kind;
  std::filesystem::path m_programDir;
  vexo::ModuleVersion m_version;
  ToolSwitches m_line;
  std::vector<std::wstring> m_args;
  std::wstring m_cloudHost;
  std::optional<CLinkKey> m_guestKey;  // none when the installation has no start value for it
  int m_typConnect = kTypCom;
  bool m_defaultKey = false;
  bool m_newKey = false;
  bool m_batch = false;
  std::atomic<bool> m_cloudAnswered{false};
  std::atomic<bool> m_unitAnswered{false};
  // Frames go to the relay enciphered, and come back so.
  std::atomic<bool> m_secondary{false};
  std::optional<UnitIdentification> m_unit;
  // Flasmo: the connection of the current run.
  std::wstring m_portName;
  std::int32_t m_device = 0;

  std::function<void(const std::wstring&)> m_batchExit;
  std::unique_ptr<CPortLog> m_packetLog;
  std::unique_ptr<CBadLog> m_mainLog;
  CLockedQueue<CPackV7> m_frames;
  vexo::Event m_answer{vexo::Event::Mode::Manual, false};
  CSendTool m_sender;
  CReceivTool m_receiver;
  CPortTool m_port;

 private:
  std::atomic<vexo::IMessageSink*> m_main{nullptr};
};
