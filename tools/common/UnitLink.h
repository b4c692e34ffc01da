#pragma once
// Opening and stopping the tools' link to one lift unit in each connection kind, the key rules
// of the cloud key, and the identification that proves a link. The window parts (status text,
// boxes, the wait that keeps the message loop running) come through small interfaces, so that
// the whole sequence runs without widgets. GUI thread.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/link/crypto/LinkKey.h"
#include "common/link/v7/CloudHost.h"
#include "platform/net/SockAddr.h"
#include "tools/common/ToolApp.h"

inline constexpr std::chrono::milliseconds kCloudAnswerWait{9000};
inline constexpr std::chrono::milliseconds kFlasmoAnswerWait{5000};

// Text ids of Setrano; Flasmo's are 1000 higher (CToolApp::TextId).
inline constexpr std::uint32_t kStrConnect = 111, kStrDisconnect = 112;
inline constexpr std::uint32_t kStrSearchCloud = 1081, kStrPressButtons = 1082, kStrAuthorised = 1083,
                               kStrButtonsNotPressed = 1084, kStrUnitNotFound = 1085, kStrCloudNotFound = 1086,
                               kStrNoKey = 1098, kStrWrongKey = 1099, kStrKeyRules = 1100, kStrDefaultKeyUsed = 1198;
inline constexpr std::uint32_t kStrNoDeviceLink = 2288, kStrConnecting = 2290;

// The key rules of kind 3 typed by hand: 0 when the key may be used, else the warning's text id
// (Setrano's numbering): empty, or shorter than 8, without a letter or a digit, or with one
// character three times in a row.
std::uint32_t CheckCloudKey(std::wstring_view key);

// What one start of the link is made of.
struct LinkTarget {
  int kind = kTypCom;
  std::wstring portName;      // kind 0
  std::uint32_t address = 0;  // kind 1: IPv4, host order
  std::int32_t port = 0;
  std::int32_t ident = 0;
  std::int32_t device = 0;  // the unit endpoint's device byte (Flasmo)
  std::wstring keyText;     // typed by hand, or -k in command-line mode
  bool commandLine = false;
  std::uint32_t local = 0, gateway = 0;  // -o and -g, host order
};

// The link key of a start and whether it is the default key; kind 0 has none.
struct LinkKeyChoice {
  CLinkKey key;
  bool defaultKey = false;
};
LinkKeyChoice ChooseLinkKey(const LinkTarget& target, const std::optional<CLinkKey>& guest);
// The 16 bytes that kind 3's identification request carries.
CLinkKey RequestKey(const LinkTarget& target);
// Gateway mode: Setrano on every network kind and Flasmo on the cloud kinds want neither address
// 0.0.0.0 nor 255.255.255.255; Flasmo's kind 1 only both non-zero.
bool UseGateway(ToolKind tool, int kind, std::uint32_t local, std::uint32_t gateway);

// Flasmo's -r (1 to 10) and -w (2,000 to 10,000 ms) become the sender's sends of each frame and
// the time between them, both or neither. Whether they were taken.
bool ApplyResendSwitches(const ToolSwitches& line, CSendV7& sender);

// The link objects of the application for one start, one stop.
class CUnitLink {
 public:
  explicit CUnitLink(CToolApp& app) : m_app(app) {}

  // Kinds 1 to 3: own identifier, addresses, peer, unit endpoint, receiver and sender started,
  // "bind - %s:%d" logged. `key` protects the frames. Throws ErrorXML.
  void StartNet(const LinkTarget& target, const CLinkKey& key);
  // The sender (with its link-close frames on kinds 1 and 3) and the receiver.
  void StopNet();
  // Kind 0: the serial endpoints and the port opened. Throws ErrorXML.
  void OpenSerial(const std::wstring& name);
  void StopSerial();
  bool IsOpen() const;

  // The identification request, with the unit key as data on kind 3.
  CPackV7 IdentRequest(const CLinkKey* key) const;
  // A service frame to the unit: written on a serial line, queued on the sender otherwise.
  void SendToUnit(CPackV7 frame);
  // The same, then on a serial line the 100 ms the unit needs before the next request.
  void SendPaced(CPackV7 frame);
  // Setrano: the identification (unless already asked), eight 128-byte blocks from 1024 and
  // command 4; a serial line pauses 100 ms after each frame.
  void RequestUnitParams(bool withIdentification);

 private:
  CToolApp& m_app;
};

// The window side of an opening. Wait runs the message loop until the answer event is set or the
// time is over; false when not answered (a quit seen while waiting counts as not answered).
class ILinkUi {
 public:
  virtual ~ILinkUi() = default;
  virtual void SetStatus(const std::wstring& text) = 0;
  virtual void Warn(const std::wstring& text) = 0;
  virtual bool WaitAnswer(std::chrono::milliseconds timeout) = 0;
};

// Setrano's connection page as CConnect::OpenLink drives it.
class ISetranoPage : public ILinkUi {
 public:
  // The page's values after the data exchange from the controls; none when a field was refused
  // (the page has said so).
  virtual std::optional<LinkTarget> Exchange() = 0;
  virtual void DisableAll() = 0;
  virtual void EnableAll() = 0;
  // Counter 0 and the page's timer 1 at 500 ms.
  virtual void StartProgress() = 0;
  virtual void SetButtonText(const std::wstring& text) = 0;
  // The main window: a new unit comes (image reset), the unit display emptied, its timer 1.
  virtual void PrepareUnit() = 0;
  virtual void ResetUnit() = 0;
  virtual void StartMainTimer(std::chrono::milliseconds period) = 0;
  virtual void StopMainTimer() = 0;
};

// The connect button: stops the link when it runs, else starts it for the page's kind. Errors are
// logged with a box, which ends Setrano.
void SetranoOpenLink(CToolApp& app, ISetranoPage& page);
// Flasmo's main window opening the link of the application's connection; true when the unit
// answered its identification.
bool FlasmoOpenLink(CToolApp& app, ILinkUi& ui, const LinkTarget& target);
void StopUnitLink(CToolApp& app);
