#pragma once
// The terminal device list of one lift unit, without its window: the dialog's own V7 link to the
// unit, the list request, the one-second wait for the unit's answer, and what each received frame
// does to the device records and to the title. The window supplies a view (title, list, close),
// a clock (the pauses between the requests and the ticks) and the message sink that the link
// threads post to; the session runs on the window's thread, except for the INetV7Owner calls of
// the link threads, which touch only the frame queue, the sink and values fixed before the link
// starts. A frame that is not a refusal or a whole list answer is ignored.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "common/link/lu/LockedQueue.h"
#include "common/link/v7/NetV7.h"
#include "common/link/v7/PackV7.h"
#include "console/config/TermRecords.h"
#include "platform/net/SockAddr.h"

class LogFile;

// What the list needs of the lift and of the root; the caller fills it.
struct ListTermParams {
  std::int32_t ident = 0;   // the lift's unit identifier
  CLinkKey linkKey;         // the lift's link key
  CEndpointV7 console;      // the root's console endpoint
  vexo::SockAddrV4 server;  // the dispatch server's IPv4 address (its port is not used)
  std::uint16_t toolPort = 0;
  bool useCloud = false;  // the console works through the cloud server
  // The connection makes tools go through the dispatch server, whose own address that is.
  bool toolsViaServer = false;
  vexo::SockAddrV4 dispServer;
  // Where the link's socket is bound: any address and a port the system chooses.
  vexo::SockAddrV4 local;
};

inline constexpr std::uint32_t kStrListTermTitle = 34277;
inline constexpr std::uint32_t kStrListTermBusy = 34278;
inline constexpr std::uint32_t kStrListTermBadIdent = 34279;
inline constexpr std::uint32_t kStrListTermAddress = 34280;
inline constexpr std::uint32_t kStrListTermType = 34281;
inline constexpr std::uint32_t kStrListTermVersion = 34282;
inline constexpr std::uint32_t kStrListTermUnsupported = 34284;
inline constexpr std::uint32_t kStrNoLink = 33057;

inline constexpr int kListRequests = 3;
inline constexpr std::chrono::milliseconds kListRequestPause{200};
inline constexpr std::chrono::milliseconds kListTick{1000};
inline constexpr int kListTimeoutSeconds = 12;

// The list request from the console to the lift and all its devices: kind 4, subkind 3,
// command 0 with flag 1, L = 14.
CPackV7 MakeListRequest(const CEndpointV7& own, const CEndpointV7& remote);

// What one received frame means to the list.
struct ListFrame {
  enum class What { Ignored, Refused, UnitAnswer, DeviceAnswer };
  What what = What::Ignored;
  std::uint32_t refusal = 0;  // Refused: the text to show
  std::wstring title;         // UnitAnswer: the title with the unit's type and version
  std::uint32_t sub = 0;      // DeviceAnswer: the device and what it reported
  TermRecord record;
};
// Answers are read from frame bytes 14 to 28: a shorter answer is ignored, as is a refusal
// without its reason byte.
ListFrame ReadListFrame(const CPackV7& frame);

// How the window follows a new client size: at least 350 x 150, the list changes by the change of
// the client size; smaller, the window is resized to at least 400 x 200 and the list stays.
struct ListTermResize {
  bool snap = false;
  int width = 0;  // snap: the new client size; otherwise the list's change of size
  int height = 0;
};
ListTermResize ListTermResizeRule(int lastWidth, int lastHeight, int width, int height);

// The link as the lift and the root set it: from the console's endpoint to the lift with all its
// devices, under the lift's key, both routes to the dispatch server's tool port.
void SetUpListLink(const ListTermParams& params, CSendV7& sender, CReceivV7& receiver);

// The session's time: the pauses between the requests block the caller; the ticks call the
// handler on the window's thread until they are stopped or started again.
class ListTermClock {
 public:
  virtual ~ListTermClock() = default;
  virtual void Pause(std::chrono::milliseconds pause) = 0;
  virtual void StartTicks(std::chrono::milliseconds interval, std::function<void()> onTick) = 0;
  virtual void StopTicks() = 0;
};

// Puts the request three times, pausing between the puts.
void PutListRequests(CSendV7& sender, const CPackV7& request, ListTermClock& clock);

// What the session needs of its window; called on the window's thread.
class ListTermView {
 public:
  virtual ~ListTermView() = default;
  virtual void SetTitle(const std::wstring& title) = 0;
  // Refills the list from the records.
  virtual void FillList() = 0;
  // Closes the window once the current message is handled.
  virtual void PostClose() = 0;
};

class ListTermSession final : public vexo::INetV7Owner {
 public:
  // The log, the sink, the view and the clock outlive the session.
  ListTermSession(const ListTermParams& params, LogFile& log, vexo::IMessageSink& messages,
                  ListTermView& view, ListTermClock& clock);
  ~ListTermSession() override;
  ListTermSession(const ListTermSession&) = delete;
  ListTermSession& operator=(const ListTermSession&) = delete;

  // The title, then the link: a link that cannot start is reported with a box and leaves the
  // session without a link and without the wait.
  void Open();
  // Empties the records, puts the request and waits for the unit's answer again.
  void RequestList();
  // One second of waiting: a dot in the title, and the end of the wait at 12.
  void OnTick();
  // The frames waiting in the queue, oldest first.
  void OnFrames();
  // Sending keeps failing.
  void OnLinkLost();
  // Stops the sender, then the receiver; messages that come later are ignored.
  void Close();

  TermRecords& Records() { return m_records; }
  const TermRecords& Records() const { return m_records; }
  const std::wstring& Title() const { return m_title; }
  bool IsClosed() const { return m_closed; }

  vexo::IMessageSink& Messages() override { return m_messages; }
  CSendV7& Sender() override { return m_sender; }
  CReceivV7& Receiver() override { return m_receiver; }
  CLockedQueue<CPackV7>& Frames() override { return m_frames; }
  CLinkKey LiftLinkKey() const override { return m_params.linkKey; }
  bool UseCloud() const override { return m_params.useCloud; }

 private:
  void Apply(const CPackV7& frame);
  void StopLink();
  // An error box, then the window closes.
  void Fail(std::uint32_t text);

  const ListTermParams m_params;
  LogFile& m_log;
  vexo::IMessageSink& m_messages;
  ListTermView& m_view;
  ListTermClock& m_clock;
  std::wstring m_title;
  int m_seconds = 0;
  bool m_closed = false;
  TermRecords m_records;
  // The queue outlives the link threads that fill it; the sender stops before the receiver.
  CLockedQueue<CPackV7> m_frames;
  CReceivNet m_receiver;
  CSendNet m_sender;
};
