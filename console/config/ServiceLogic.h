#pragma once
// What the maintenance request and structure dialogs do, without their windows: the reasons they
// offer, the check of the chosen reason, the fault texts gathered for a request, the document
// posted, and the workers that post it and report the outcome. The dialogs (widgets/) only wire
// these to their controls.
//
// Threads: the reasons, the fault texts and the document are made on the GUI thread, which owns
// the object tree; a worker thread then only posts the finished text, journals or reports the
// outcome and posts its close message to the dialog. Nothing here touches a window: boxes go
// through vexo::ShowError (the stop icon) or the shell, which take them to the GUI thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/messages/MessageSink.h"
#include "platform/time/OleDate.h"

class CLiftB;
class CRequestPort;
class CRootB;
class LogFile;

namespace vexo {

// The root's state scan on the dispatch server, which the console's root offers (over COM or the
// remote link). Called on the GUI thread while the request dialog opens.
class ServiceStates {
 public:
  virtual ~ServiceStates() = default;
  virtual void OpenScanState(std::int32_t lift) = 0;
  // The next record of the open scan: true while one was read.
  virtual bool NextState(std::int32_t lift, std::int32_t& code, std::wstring& text, std::int32_t& value) = 0;
  // The car's state text and its two drive times.
  virtual bool StateCar(std::int32_t lift, std::wstring& text, OleDate& first, OleDate& second) = 0;
};

enum class ServiceBoxIcon { Information, Exclamation };

// What the workers need of the console shell. Called on the worker thread: the shell journals
// through the root and takes boxes to the GUI thread.
class ServiceShell {
 public:
  virtual ~ServiceShell() = default;
  // The operator's journal event (kind, code, lift IdDB, value, text, at most 8 fault-bit bytes).
  virtual bool SendEvent(std::int32_t kind, std::int32_t code, std::int32_t lift, std::int32_t value,
                         const std::wstring& text, std::span<const std::uint8_t> faultBits) = 0;
  virtual void ShowBox(const std::wstring& text, ServiceBoxIcon icon) = 0;
};

// The console-wide services both dialogs use; not owned, they outlive the dialog. Without the
// state scan a request carries no fault texts.
struct ServiceEnv {
  LogFile* log = nullptr;
  CRequestPort* port = nullptr;
  ServiceShell* shell = nullptr;
  ServiceStates* states = nullptr;    // the request dialog's fault texts
  std::wstring user;                  // the root's user name, written into every lift posted
  std::vector<std::wstring> reasons;  // the connection list's ListReasonsServing
};

// The message a worker posts to its dialog when it has finished (the window close message).
inline constexpr std::uint32_t kServiceClose = 0x0010;
// The progress bar counts the seconds of an exchange up to the port's answer wait.
inline constexpr int kServiceProgressRange = 30;
inline constexpr std::chrono::milliseconds kServiceTick{1000};
// The request dialog opens its list of reasons by itself this long after it opened.
inline constexpr std::chrono::milliseconds kReasonListDelay{200};

// The journal event of a request: operator event kind, codes and value.
inline constexpr std::int32_t kServiceEventKind = 3;
inline constexpr std::int32_t kServiceAccepted = 11;
inline constexpr std::int32_t kServiceRefused = 10;
inline constexpr std::int32_t kServiceEventValue = 44;

// The reasons the settings give, in their order, or the 13 standard ones when they give none.
std::vector<std::wstring> ServiceReasons(const std::vector<std::wstring>& settings);
// The error text for a reason that cannot be sent ("Значение не задано" for an empty one).
std::optional<std::wstring> ValidateReason(std::wstring_view reason);
// The progress position after that many seconds.
int ServiceProgress(int seconds);

// The lift's current fault texts from the server: every state record of the scan but those with
// the codes 25, 27 and 28 or an empty text, then the car's state text; nothing for a lift whose
// unit has not reported since the console started. A failing scan is logged and shown; what was
// read before stays.
std::vector<std::wstring> GatherFaultTexts(const CLiftB& lift, ServiceStates& states, LogFile& log);

// The document of one request or of the structure, built from the working tree. `built` is the
// building's own answer; the text is missing when the building or its text failed (logged).
struct ServiceDocument {
  bool built = false;
  std::optional<std::wstring> xml;
};
ServiceDocument MakeServiceDocument(CRootB& working, std::int32_t contentKind, const CLiftB* lift,
                                    std::wstring_view reason, const std::vector<std::wstring>& faultTexts,
                                    std::wstring_view user, LogFile& log);

// What the request worker posts and journals.
struct ServiceRequestJob {
  ServiceDocument document;
  std::int32_t lift = 0;  // IdDB
  std::wstring reason;
};

// The request worker: posts the document unless aborted already and journals code 11 when the
// service accepted it, 10 otherwise, with the reason. Nothing is journalled when no document was
// made.
void RunServiceRequest(const ServiceRequestJob& job, const ServiceEnv& env, const std::atomic<bool>& aborted);
// The structure worker: posts the document and reports the outcome in the log and a box.
void RunServiceStructure(const ServiceDocument& document, const ServiceEnv& env,
                         const std::atomic<bool>& aborted);

// The dialog's worker thread. GUI thread only, except the work itself, which runs on the thread
// and is followed by the close message posted to the dialog whatever happens in it.
class ServiceWorker {
 public:
  using Work = std::function<void(const std::atomic<bool>& aborted)>;

  ServiceWorker(CRequestPort& port, IMessageSink& dialog) : m_port(port), m_dialog(dialog) {}
  ~ServiceWorker() { Join(); }
  ServiceWorker(const ServiceWorker&) = delete;
  ServiceWorker& operator=(const ServiceWorker&) = delete;

  // Starts the work on a thread of its own; the error when the thread cannot be made.
  std::error_code Start(Work work);
  // Shuts the port's connection down so that the exchange ends as failed.
  void Abort();
  // The dialog's seconds tick: an abort is repeated while the worker runs, since one that came
  // before the connection stood would otherwise be lost.
  void Tick();
  // Waits for the thread; after the close message it has ended or is about to.
  void Join();
  bool Running() const { return m_thread.joinable(); }
  bool Aborted() const { return m_aborted.load(); }

 private:
  CRequestPort& m_port;
  IMessageSink& m_dialog;
  std::atomic<bool> m_aborted{false};
  std::thread m_thread;
};

}  // namespace vexo
