#pragma once
// One page row of the firmware loading dialog: the engine that runs one action at a time on the
// row's page of the lift's unit (the check and full refresh, clear, activate, load, page-state
// refresh) on a worker thread of its own, over the IAP protocol. The dialog-wide values and the
// row views live in FlasmoLogic, which hands each engine the unit's answers.
//
// Threads: AskLift, Cancel, LockPage, UnlockPage and OnAnswer on the GUI thread; the action on
// the worker. Both sides meet under the logic's lock: the worker reads what an answer set only
// after the answer event. Cancel waits for the worker while the host keeps the window's messages
// flowing.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/link/lu/MesLU.h"
#include "common/link/lu/IapProtocol.h"
#include "platform/instance/InstanceLock.h"
#include "platform/sync/Event.h"

class ErrorXML;

namespace vexo::tooldlg {

class FlasmoLogic;

// A row as the dialog shows it: the active-page flag, the four edits (the loader row has no
// length and no descriptor) and the action button.
struct FlasmoRow {
  bool flag = false, flagEnabled = false;
  std::wstring length, hardware, software, text;
  std::wstring button;
  bool buttonEnabled = false;
  bool operator==(const FlasmoRow&) const = default;
};

class CFlasmoPage {
 public:
  enum Action { kIdle = 0, kCheck = 1, kClear = 2, kActivate = 3, kLoad = 4, kRefresh = 5 };
  // What the row knows of its page.
  enum State { kUnknown = 0, kGarbage = 1, kEmpty = 2, kFirmware = 3 };
  static constexpr std::chrono::milliseconds kAnswerMs{30000}, kCheckMs{2000}, kSlotMs{60000},
      kCancelStepMs{128};
  static constexpr int kSends = 5;

  CFlasmoPage(FlasmoLogic& dialog, int page);
  // Stops a running action.
  ~CFlasmoPage();
  CFlasmoPage(const CFlasmoPage&) = delete;
  CFlasmoPage& operator=(const CFlasmoPage&) = delete;

  int Page() const { return m_page; }
  // Starts the action on the worker; false when the row is busy or no thread could be made (the
  // dialog's error text then says so).
  bool AskLift(Action action);
  bool Busy() const { return m_busy; }
  // Waits for the running action to end by itself.
  void Join() {
    m_done.Wait();
    if (m_worker.joinable()) m_worker.join();
  }
  Action Running() const { return m_action; }
  // Stops the action at its next wait, writes " ОТМЕНА" into the status cell and waits for the
  // worker, pumping the host's messages every 128 ms.
  void Cancel();
  // Cancels a running action without pumping and waits for it.
  void Stop();
  // The page's lock for this unit, shared with every program of the user; false when another
  // action, here or elsewhere, holds it.
  bool LockPage();
  void UnlockPage();
  bool Locked() const;
  // The image the load sends; set before AskLift(kLoad).
  void SetFile(const std::filesystem::path& path) { m_file = path; }

  // Under the logic's lock, on the GUI thread: an IAP answer (kind 26, sub-code 17) and the
  // identification's wake-up. Texts to report are appended to `reports`.
  struct Report {
    std::wstring text;
    std::vector<std::uint8_t> bytes;
  };
  void OnIap(const CMesLU& mes, const Iap::Answer& answer, bool marked, std::vector<Report>& reports);
  void OnIdentification(bool marked);
  // Wakes a wait: the slot paused.
  void Wake() { m_answer.Set(); }
  // Under the logic's lock.
  State PageState() const { return m_state; }
  bool PageActive() const { return m_active; }
  // The module's parameters on the loader row, and the rows above the page count cleared.
  void ShowModule(const Iap::Module& module);
  void ShowDescriptor(const Iap::Descriptor& d);
  void ClearAbsent();
  // The row's button as its page's state offers it, or the loader's by the module.
  void ShowButton();

 private:
  struct Pending {
    std::uint32_t subkind = 0;
    std::uint8_t code = 0, page = 0;
    std::vector<std::uint8_t> request;
  };
  void Run(Action action);
  void Check();
  void ClearPage();
  void Activate();
  void Load();
  void RefreshPages();
  void ReadModule();
  void Fail(const ErrorXML& e);
  void End();

  void SendIap(std::span<const std::uint8_t> request);
  void WaitIap(const std::wstring& noAnswer);
  void SendIapRefresh(std::uint8_t code, std::uint8_t page);
  void SendPrelude();
  void WaitSlot();
  void CancelCheck() const;
  void Sleep(std::chrono::milliseconds span, bool cancellable = true);
  // A sleep between two cancel checks.
  void Rest(std::chrono::milliseconds span);
  void Status(const std::wstring& text);
  void RestoreStatus();
  void EmptyFields();
  // The main log's start line; the end or cancel line follows only a start.
  void Begin();
  std::wstring Prefix() const;

  FlasmoLogic& m_dialog;
  const int m_page;
  std::atomic<Action> m_action{kIdle};
  std::atomic<bool> m_busy{false}, m_cancel{false};
  std::thread m_worker;
  Event m_answer{Event::Mode::Manual, false};
  Event m_wake{Event::Mode::Manual, false};  // cuts the worker's sleeps short on a cancel
  Event m_done{Event::Mode::Manual, true};
  // An activation's worker lets go of the other rows' locks while the GUI thread may take them.
  mutable std::mutex m_pageLockGuard;
  InstanceLock m_pageLock;
  std::filesystem::path m_file;
  std::FILE* m_image = nullptr;  // the worker's open image
  bool m_begun = false;          // the worker's: the start line is written

  // Under the logic's lock.
  Pending m_pending;
  bool m_bad = false, m_repeat = false, m_error = false;
  bool m_quiet = false;  // the failure path: answers are shown, not reported
  std::int32_t m_sent = 0, m_acked = -1;
  bool m_last = false;
  State m_state = kUnknown;
  bool m_active = false;
  std::wstring m_cell;  // the status cell's text at rest
};

}  // namespace vexo::tooldlg
