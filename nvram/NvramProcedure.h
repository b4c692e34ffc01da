#pragma once
// Reading and writing a unit's NVRAM. The read thread paces the requests: the state request
// every 5000 ms until the state answer comes, then words 0 to 31 one by one, each asked again
// after a silent wait; six silent waits in a row end it with "no link". It only waits and posts
// 0x8070 to the main dialog, whose handler (OnCommand, GUI thread) sends. Answers come on 0x806F
// (OnDeviceState, GUI thread), which stores words, defaults and the unit's state and completes
// the read once. A write sends the changed bytes, never the firmware version in bytes 0 and 1,
// and reads the words it touched back at the read's pace: only what the unit then reports counts
// as written. After the pages (or an error page) are shown, answers outside a read-back are
// dropped. The threads stop and join in the destructor.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/link/lu/LockedQueue.h"
#include "common/link/lu/PackLU.h"
#include "nvram/NvramModel.h"
#include "nvram/NvramSeams.h"
#include "platform/sync/Event.h"

class CDev;
class CDevValues;
class CMesLU;

namespace vexo {
class IMessageSink;
class LinkClock;
}  // namespace vexo

namespace vexo::nvram {

class NvramProcedure {
 public:
  // Window messages to the main dialog.
  static constexpr std::uint32_t kMsgPacket = 0x806F;   // packets queued
  static constexpr std::uint32_t kMsgCommand = 0x8070;  // wParam: a command code below
  static constexpr std::uint32_t kMsgProgress = 0x8071;
  // The links' own: the V7 unit stopped answering; the console ended the tool link (WM_QUIT).
  static constexpr std::uint32_t kMsgLinkLost = 0x8072, kMsgQuit = 0x0012;
  static constexpr int kCmdState = -1;  // 0..31: the request of that word
  static constexpr int kCmdProgressPage = 256, kCmdReboot = 257, kCmdNoLink = 258;
  // The read-back of a write got no answer.
  static constexpr int kCmdWriteSilent = 259;
  static constexpr std::chrono::milliseconds kAnswerWait{5000}, kBurstPause{1000};
  static constexpr int kTimeouts = 5;

  // What the procedure works on, all outliving it: `device` is the link object's record of the
  // unit and `values` its table of reported words.
  struct Parts {
    NvramModel& model;
    INvramView& view;
    INvramLog& log;
    INvramSend& send;
    IMessageSink& dialog;
    LinkClock& clock;
    CDev& device;
    CDevValues& values;
  };
  // The unit as the address mode knows it: answers from any other are skipped.
  struct UnitAddress {
    std::int32_t subnet = 0;
    std::uint32_t um = 0, slot = 0, addr = 0;
  };

  explicit NvramProcedure(const Parts& parts);
  ~NvramProcedure();
  NvramProcedure(const NvramProcedure&) = delete;
  NvramProcedure& operator=(const NvramProcedure&) = delete;

  void SetTitleText(std::wstring text) { m_titleText = std::move(text); }
  void SetAddressFilter(const UnitAddress& unit) { m_filter = unit; }

  // The read thread, started at start-up; it waits for DialogReady.
  void StartRead();
  void DialogReady() { m_start.Set(); }
  // After a connection made by hand: 1000 ms later the state request and the 32 word requests
  // at once, from a thread of their own.
  void StartBurst();

  // The dialog's handlers of 0x8070, 0x8071 and 0x806F.
  void OnCommand(int code);
  void OnProgress();
  void OnDeviceState(CLockedQueue<CPackLU>& queue);

  // Sends the bytes of m_image that differ from m_imageRead, byte 17 first, and starts their
  // read-back; false, sending nothing, while an earlier one runs.
  bool WriteImage();

  bool AllWordsValid() const;
  // "%d.%d.%d" of word 0, "?.?.?" while it is not valid.
  static std::wstring VersionText(const CDevValues& values);
  bool TimersBlank() const;

  std::uint32_t UnitType() const { return m_unitType; }
  const std::wstring& UnitText() const { return m_unitText; }
  bool NvramSupported() const { return m_nvram; }
  int ProgressCounter() const { return m_progress; }
  bool ReadComplete() const { return m_complete; }
  bool ReadEnded() const { return m_readEnded; }
  bool ReadingBack() const { return m_readingBack; }

 private:
  void ReadNvramThreadProc(std::stop_token stop);
  void ReadBackThreadProc(std::stop_token stop);
  void NvramBurstThreadProc(std::stop_token stop);
  // The paced loop of both threads: false when it ended on silence.
  template <class Done, class Next>
  bool Pace(std::stop_token& stop, Event& answer, Done done, Next next);
  void Post(int code);
  void Answered(Event& answer);
  void Handle(const CMesLU& mes);
  void HandleState(const CMesLU& mes);
  void HandleNvram(const CMesLU& mes);
  void Complete();
  void ShowUnsupported();
  void FinishWrite(bool answered);
  void SendWord(int word);

  Parts m_parts;
  std::wstring m_titleText;
  std::optional<UnitAddress> m_filter;
  std::wstring m_unitText;
  std::uint32_t m_unitType = 0;
  bool m_pagesShown = false;
  // Read by the threads.
  std::atomic<bool> m_nvram{true};
  std::atomic<bool> m_stateReceived{false};
  std::atomic<int> m_next{0};
  std::atomic<bool> m_complete{false};
  std::atomic<bool> m_readEnded{false};
  std::atomic<bool> m_readingBack{false};
  std::atomic<int> m_progress{0};
  // The bytes of the write being read back, and their words.
  std::vector<std::size_t> m_written;
  std::vector<std::size_t> m_backWords;
  Event m_start{Event::Mode::Auto};
  Event m_answer{Event::Mode::Auto};
  Event m_backAnswer{Event::Mode::Auto};
  Event m_stop{Event::Mode::Manual};
  std::jthread m_readBack;
  std::jthread m_burst;
  std::jthread m_read;
};

}  // namespace vexo::nvram
