#pragma once
// The loader window's decisions without the window: what a row's button does, which step a batch
// run takes next, how a batch run goes on after each action and when it gives up, the names of
// the page locks, and what an image chosen by hand is checked for. Plain values; any thread,
// except the batch course, which belongs to the GUI thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "common/link/v7/EndpointV7.h"
#include "platform/instance/InstanceLock.h"
#include "tools/firmware/PageEngine.h"

namespace flasmo {

// A row's button pressed.
enum class ButtonChoice {
  kAbsent,     // the device has no such page: 2286
  kAskCancel,  // the page runs an action: ask 2285, cancel on yes
  kActivate,   // the loader's button
  kClear,      // take the lock and clear
  kLoad,       // choose a file and load it
  kMenu,       // "Очистить страницу" or "Активировать"
  kNothing,    // the page was never read
};
ButtonChoice PageButtonChoice(int page, int pageCount, bool running, CPage::State state, bool active);

// What the batch knows of one page.
struct PageView {
  CPage::State state = CPage::kUnknown;
  bool active = false;
};
struct BatchStep {
  int page = 0;
  int action = CPage::kIdle;
};
// `pages` holds pages 0 to the page count. An empty page is loaded, else a page with leftovers
// cleared, else the page after the active one (page 1 after the last or when none runs); a device
// that reported no pages is read again.
BatchStep NextBatchStep(std::span<const PageView> pages);

// The course of one batch run from the end of each action to the exit code. A load that did not
// end whole is never activated, and an activation counts only once the device runs the page; a
// run whose actions fail without a reported error, or whose step does not end in time, gives up.
class CBatchCourse {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Next { kStep, kActivate, kExit };
  struct After {
    Next next = Next::kStep;
    int page = 0;
    int exitCode = 0;
    std::wstring line;  // the main log's last line on an exit
  };
  static constexpr int kMaxFailures = 3;
  static constexpr std::chrono::minutes kStepDeadline{15};

  CBatchCourse(int unitIdent, int dValue) : m_unit(unitIdent), m_d(dValue) {}

  // `stateAfter`: the page's state as the device reported it at the action's end.
  After ActionEnded(int page, int action, Outcome outcome, CPage::State stateAfter);
  // A step was started, or is waiting for a page another loader holds: its time runs from the
  // first try until its action ends.
  void StepStarted(Clock::time_point now) {
    if (!m_due) m_due = now + kStepDeadline;
  }
  bool Overdue(Clock::time_point now) const { return m_due && now >= *m_due; }
  // The exit after a step that ran out of time.
  After GiveUp() const;
  std::wstring ErrorLine() const;
  std::wstring SuccessLine() const;
  std::wstring CancelLine() const;
  int Failures() const { return m_failures; }

 private:
  After Exit(int code, std::wstring line) const { return {Next::kExit, 0, code, std::move(line)}; }
  int m_unit, m_d;
  int m_failures = 0;
  std::optional<Clock::time_point> m_due;
};

// The lock file of one page of the unit Flasmo is connected to: the loaders' prefix, the unit's
// text (its port's name, or "%d.%d") made safe for a file name, and the page.
std::string UnitLockName(const std::wstring& unitText, int page);
// Takes the page's lock without waiting; false when another loader (in this process too) holds
// it, or when it cannot be made at all, so that no page is touched unguarded.
bool OpenUnitLock(vexo::InstanceLock& lock, const std::wstring& unitText, int page,
                  const std::filesystem::path& folder = {});

// An image chosen by hand, before it is loaded: a missing or damaged descriptor, or one made for
// another loader's hardware part, gives the warning to confirm; none when all holds. A file that
// cannot be read is left to the load, which reports it.
std::optional<std::wstring> LoadWarning(const std::filesystem::path& path, int loaderHardware);

// The unit's refusal for want of a free link, its data from byte 13 (the reason, 1): a short one
// always concerns the loader; a longer one carries the refused end and the unit's end (device
// byte, identifier low byte first) and concerns it only when they name its own end and its unit.
bool RefusalConcerns(std::span<const std::uint8_t> data, const CEndpointV7& own, const CEndpointV7& unit);

}  // namespace flasmo
