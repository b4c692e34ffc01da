/*
 * Waits for named locks and for threads to end, and writes to the main log when a wait drags on.
 * Lock gives up after a set number of slices, while WaitThreadStop returns only once the flag
 * reads 0. The waiting goes through LockTiming's functions, of which the constructor fills in only
 * a missing sleep.
 */
#include "console/shell/LockService.h"

#include <thread>

#include "common/link/errors/ErrorXML.h"
#include "platform/text/Format.h"

namespace vexo {

namespace {

constexpr std::uint32_t kResThreadNotStopping = 33209;  // " - поток не завершается"

}  // namespace

LockService::LockService(CBaseLog& log, LockTiming timing) : m_log(log), m_timing(std::move(timing)) {
  if (!m_timing.sleep) m_timing.sleep = [](std::chrono::milliseconds t) { std::this_thread::sleep_for(t); };
}

LockResult LockService::Lock(Event& lock, std::wstring_view name) {
  const auto seconds =
      static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(m_timing.slice).count());
  for (int slice = 1;; ++slice) {
    if (m_timing.waitSlice(lock, m_timing.slice)) return LockResult::Taken;
    m_log.Put(Format(L"%s - lock during %d sec", name, seconds));
    // With the defaults, two slices of 30 s make 60 s in all, and the log gets two lines of 30 sec
    // before the last one.
    if (slice >= m_timing.slicesBeforeGivingUp) {
      m_log.Put(Format(L"%s - lock not taken", name));
      return LockResult::Timeout;
    }
  }
}

void LockService::WaitThreadStop(const std::atomic<std::uint32_t>& running, std::wstring_view name) {
  if (running.load() == 0) return;
  auto noted = m_timing.now();
  for (;;) {
    m_timing.sleep(m_timing.poll);
    const auto now = m_timing.now();
    if (now - noted >= m_timing.stopLogEvery) {
      m_log.Put(std::wstring(name) + ::StrFromRes(kResThreadNotStopping));
      noted = now;
    }
    if (running.load() == 0) return;
  }
}

}  // namespace vexo
