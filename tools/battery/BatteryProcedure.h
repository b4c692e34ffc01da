#pragma once
// The battery tool's exchange with one lift unit without its window: it finds out whether the
// unit answers and runs the battery test, then asks for the battery state every 2 seconds, keeps
// the answers as a voltage curve and starts or stops a test. The requests go out through the
// mode's road (ISend), the window's parts (timers, title, state line, boxes, the end) through
// IWindow, and the clock is injected. GUI thread only; the link threads only queue and post.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/link/lu/MesLU.h"
#include "common/link/lu/PackLU.h"
#include "common/link/v7/PackV7.h"
#include "platform/time/OleDate.h"

namespace vexo::battery {

inline constexpr std::uint32_t kMsgPacket = 32868, kMsgFrame = 32869, kMsgNetLost = 32870;
inline constexpr std::uint32_t kMsgQuit = 0x0012;  // the tool ends without a message
inline constexpr std::uint32_t kStrNoTest = 16504, kStrNoAnswer = 16505, kStrNotZovrin = 16506,
                               kStrStartTest = 16507, kStrStopTest = 16508, kStrMeasuring = 16509,
                               kStrGood = 16510, kStrBad = 16511, kStrUnknown = 16512,
                               kStrStopQuestion = 16514, kStrAllLinksBusy = 16515, kStrNoLink = 16516;
enum Timer : int { kTimerSpinner = 1, kTimerPoll = 2, kTimerQuery = 3, kTimerStatus = 4 };
inline constexpr int kSpinnerMs = 500, kPollMs = 5000, kQueryMs = 5000, kStatusMs = 2000;
inline constexpr int kSpinnerTicks = 25;

enum class Mode { kDirect, kConsole, kComm };
enum class Request { kPoll, kQuery, kStatus, kStart, kStop };

// Where the unit is and how it is reached; the line address a is 0 for slot addressing.
struct Target {
  Mode mode = Mode::kConsole;
  std::int32_t n = 0, u = 0, s = 0, a = 0;
  bool anySource = false;      // -i: every kind-26 answer is taken, whatever its source
  std::int32_t g = 0;          // -g: the unit's number in direct mode
  std::uint8_t ownDevice = 0;  // byte 8 of the tool's own V7 endpoint
  bool LineAddressing() const { return mode != Mode::kDirect && a != 0; }
  bool SlotAddressing() const { return mode != Mode::kDirect && a == 0; }
};

// The request as a lift-unit message from console 255, slot 15 (the relayed modes); none for the
// query in slot addressing, which does not use it.
std::optional<CMesLU> RelayedRequest(Request request, const Target& target);
// The request as a V7 service frame's command and data (direct mode); false for the query.
bool DirectRequest(Request request, CPackV7& frame);

// One battery block as it arrived, in raw counts.
struct Point {
  vexo::OleDate time;
  std::uint8_t present = 0, uzar = 0, ustart = 0, ufinish = 0, minutes = 0;
  std::uint8_t flags = 0;  // bit 0 running, bit 1 good, bit 2 bad
  std::uint8_t next = 0;   // in units of the mode (120 or 20 minutes)
};

class IWindow {
 public:
  virtual ~IWindow() = default;
  virtual void SetTimer(int id, int milliseconds) = 0;
  virtual void KillTimer(int id) = 0;
  virtual void SetTitle(const std::wstring& title) = 0;
  virtual void SetState(const std::wstring& text) = 0;      // the battery state field
  virtual void ShowStart(const std::wstring& text) = 0;     // the start button, shown
  virtual void Invalidate() = 0;                            // the curve is drawn again
  virtual bool AskYesNo(const std::wstring& question) = 0;  // question icon
  virtual void End(const std::wstring& text) = 0;           // error box, then the tool quits
};

class ISend {
 public:
  virtual ~ISend() = default;
  // Sends at once by the mode's road.
  virtual void Send(Request request) = 0;
  // Stops the V7 sender and receiver (direct mode).
  virtual void StopLink() = 0;
};

class BatteryProcedure {
 public:
  struct Parts {
    Target target;
    IWindow& window;
    ISend& send;
    std::function<vexo::OleDate()> now;
    std::function<std::wstring(std::uint32_t)> text;
    std::wstring baseTitle;
  };
  explicit BatteryProcedure(Parts parts);

  void FirstRequest();
  void OnTimer(int id);
  // One packet out of the queue (its subnet in m_subnet); one frame.
  void OnPacket(const CPackLU& packet);
  void OnFrame(const CPackV7& frame);
  void OnNetLost();
  // The start button.
  void OnStart();

  const std::vector<Point>& Curve() const { return m_curve; }
  bool Identified() const { return m_identified; }
  bool TestAvailable() const { return m_available; }
  bool Running() const { return m_running; }
  bool Ended() const { return m_ended; }
  std::int32_t UnitType() const { return m_unitType; }
  double VoltsPerCount() const;
  const std::wstring& BaseTitle() const { return m_baseTitle; }
  // Of the last block: the volts, minutes left, state flags and the next test (null before).
  double Uzar() const { return m_uzar; }
  double Ustart() const { return m_ustart; }
  double Ufinish() const { return m_ufinish; }
  std::uint8_t MinutesLeft() const { return m_minutes; }
  std::uint8_t Flags() const { return m_flags; }
  vexo::OleDate NextTest() const { return m_nextTest; }

 private:
  void End(std::uint32_t textId, bool stopTimers = true);
  void Spin();
  void OnLineMessage(const CMesLU& mes);
  void OnSlotMessage(const CMesLU& mes);
  void TakeBlock(Point point);
  void Available(bool available);

  Parts m_parts;
  std::wstring m_baseTitle;
  bool m_identified = false, m_available = false, m_running = false, m_ended = false;
  int m_spinner = 0;
  std::vector<Point> m_curve;
  std::int32_t m_unitType = 12;
  vexo::OleDate m_nextTest = vexo::OleDate::Null();
  std::uint8_t m_flags = 0, m_minutes = 0;
  double m_uzar = 0, m_ustart = 0, m_ufinish = 0;
};

}  // namespace vexo::battery
