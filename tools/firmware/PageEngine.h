#pragma once
// Flasmo's page engine: one CPage per memory page of the device (0 its loader, 1 to 8 program
// pages) runs one action at a time on a worker thread of its own (refresh, clear, activate, load,
// page states) over the IAP messages carried in command-3 service frames. The window and the link
// come in through IFlasmoHost, so that the engine runs without widgets.
//
// Threads: Ask, Cancel and OnPacket on the GUI thread; an action on its page's worker. Both sides
// meet under the engine's lock: OnPacket writes a page's answer values and then wakes it; the
// worker reads them after the wake. Waits run on an injected clock.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tools/firmware/FirmwareImage.h"

class CPackV7;
class ErrorXML;

namespace flasmo {

// The steady clock of the engine's waits; tests drive their own.
class WaitClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~WaitClock() = default;
  virtual TimePoint Now() { return std::chrono::steady_clock::now(); }
  // Waits under the lock until ready() or the deadline; ready()'s value.
  virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline,
                         const std::function<bool()>& ready) {
    return cv.wait_until(lock, deadline, ready);
  }
};

enum class Field { kState, kHardware, kSoftware, kDescriptor };
enum class Outcome { kDone, kFailed, kCancelled };

// What the engine needs of its window and link.
class IFlasmoHost {
 public:
  virtual ~IFlasmoHost() = default;
  // Any thread: a service frame to the unit (the serial port or the network sender).
  virtual void SendFrame(CPackV7& frame) = 0;
  // Any thread: a main-log line; with box, also an error box over the window.
  virtual void Report(const std::wstring& line, bool box) = 0;
  // GUI thread: an answer's fault, the frame's bytes (FrameDump) behind the text, with its box.
  virtual void ReportFrame(const std::wstring& text, const std::wstring& dump) { Report(text + dump, true); }
  // Any thread, posted to the row's controls.
  virtual void SetText(int page, Field field, const std::wstring& text) = 0;
  virtual void SetButton(int page, const std::wstring& caption) = 0;
  virtual void EnableButton(int page, bool enabled) = 0;
  // GUI thread: the row's activity box.
  virtual void SetBox(int page, bool checked, bool enabled) = 0;
  // The activation's restart: the sender forgets the link numbers the unit granted; a serial
  // port is closed and opened again by its name.
  virtual void ForgetGrants() = 0;
  virtual void ClosePort() = 0;
  virtual void OpenPort() = 0;
  // Worker thread, once per action; false when the process ends here (batch mode).
  virtual bool ActionEnded(int page, int action, Outcome outcome) = 0;
  // After an activation: every page's unit lock released, the identification's wait re-armed.
  virtual void Activated() = 0;
  // The batch's stop when the device already holds these data (exit code 3).
  virtual void StopAsCurrent(const std::wstring& line) = 0;
};

// The values the engine shares with the window.
struct FlasmoSettings {
  int connectKind = 0;  // 0 serial
  int deviceCode = 0;   // 0 the lift unit itself
  int unitIdent = 0, dValue = 0;
  bool batch = false;
  // The batch's image descriptor and the identified device's values it is compared with.
  FirmwareTrailer trailer;
  int identByte10 = 0, deviceType = 0;
  std::array<int, 3> firmwareVersion{};  // identification bytes 12 to 14
};

inline constexpr std::chrono::milliseconds kAnswerWait{10000}, kRestartStep{500};
inline constexpr int kTries = 5, kSerialRestartSteps = 28, kNetRestartSteps = 20;
// The 16-bit offset in 32-byte blocks reaches 2 MiB.
inline constexpr std::uintmax_t kMaxLoadBytes = std::uintmax_t{1} << 21;

class CFlasmoEngine;

class CPage {
 public:
  enum Action { kIdle = 0, kRefresh = 1, kClear = 2, kActivate = 3, kLoad = 4, kStates = 5 };
  enum State { kUnknown = 0, kMustClear = 1, kEmpty = 2, kFirmware = 3 };

  CPage(CFlasmoEngine& engine, int page) : m_engine(engine), m_page(page) {}
  ~CPage();
  CPage(const CPage&) = delete;
  CPage& operator=(const CPage&) = delete;

  int Page() const { return m_page; }
  // Starts the action on a new worker; false when one still runs or no thread could be made.
  bool Ask(int action);
  // Stops the running action and waits for its worker; "Отмена" in the status field.
  void Cancel();
  bool Running() const { return m_running; }
  void SetImagePath(const std::filesystem::path& path) { m_path = path; }

  // Under the engine's lock.
  State PageState() const { return m_state; }
  bool Active() const { return m_active; }
  const std::wstring& StateText() const { return m_stateText; }
  int Hardware() const { return m_hardware; }
  int Software() const { return m_software; }
  const std::wstring& Name() const { return m_name; }
  bool DeviceError() const { return m_deviceError; }

 private:
  friend class CFlasmoEngine;
  void Run();
  void ReadModule();
  // The action's start line, the row's placeholders and status; the text its end line repeats.
  std::wstring Begin(const std::wstring& action, const std::wstring& status);
  void DoClear();
  void DoActivate();
  void DoLoad();
  // Without await, nothing waits for the answer, which reaches the row as another page's would.
  void Send(std::span<const std::uint8_t> message, bool await = true);
  void Request(std::uint8_t code, std::uint8_t page, bool await = true) {
    const std::uint8_t m[2] = {code, page};
    Send(m, await);
  }
  void WaitAnswer(const std::wstring& text);
  void CancelCheck() const;
  // GUI thread, under the engine's lock.
  void OnAnswer(std::uint8_t code, std::uint8_t page, std::uint16_t value, bool error,
                const std::wstring& errorText, const CPackV7& frame);
  void ShowModule(std::span<const std::uint8_t> bytes);
  void ShowDescriptor(std::span<const std::uint8_t> bytes);
  void CheckProcessors(std::span<const std::uint8_t> bytes, const CPackV7& frame);
  void Signal();
  void ClearView();
  void Status(const std::wstring& text);
  std::wstring Prefix() const;

  CFlasmoEngine& m_engine;
  const int m_page;
  std::thread m_worker;
  std::atomic<bool> m_running{false}, m_cancel{false};
  std::atomic<int> m_action{kIdle};
  std::filesystem::path m_path;

  // Under the engine's lock.
  bool m_signalled = false, m_garbled = false, m_deviceError = false, m_lastFragment = false;
  int m_expectedCode = 1, m_expectedPage = 0;
  std::vector<std::uint8_t> m_last;
  int m_answerOffset = -1, m_sentOffset = 0;
  State m_state = kUnknown;
  bool m_active = false;
  std::wstring m_stateText, m_name;
  int m_hardware = 0, m_software = 0;
};

class CFlasmoEngine {
 public:
  static constexpr int kPages = 9;
  CFlasmoEngine(IFlasmoHost& host, FlasmoSettings settings, WaitClock& clock);
  // Stops every running action.
  ~CFlasmoEngine();

  CPage& Page(int n) { return *m_pages.at(static_cast<std::size_t>(n)); }
  // GUI thread: one answer frame for all nine pages in page order.
  void OnPacket(const CPackV7& frame);
  // The link opened or lost; a loss wakes every waiting action, which ends quietly.
  void SetLinkOpen(bool open);
  bool LinkOpen() const { return m_linkOpen; }
  // GUI thread, on the identification answer: the device's values the batch check compares.
  void SetDevice(int identByte10, int deviceType, std::array<int, 3> firmwareVersion);
  int FragmentBlocks() const;
  int PageCount() const;
  // Under Lock().
  int PageCountLocked() const { return m_pageCount; }
  int Activity() const;
  std::mutex& Lock() { return m_lock; }

 private:
  friend class CPage;
  IFlasmoHost& m_host;
  FlasmoSettings m_settings;  // the device's values under the lock
  WaitClock& m_clock;
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  std::atomic<bool> m_linkOpen{false};
  // Under the lock.
  int m_blocks = 0, m_pageCount = 0, m_activity = 0;
  std::array<std::unique_ptr<CPage>, kPages> m_pages;
};

// " %02X" for each byte of the frame.
std::wstring FrameDump(const CPackV7& frame);

// The number of 32-byte blocks a fragment carries, from the module parameters' bytes: 1 without a
// fifth byte or with 0, at most 31 for the lift unit and 29 for a device behind it.
int FragmentBlocksOf(std::span<const std::uint8_t> module, int deviceCode);

}  // namespace flasmo
