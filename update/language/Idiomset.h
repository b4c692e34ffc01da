#pragma once
// Idiomset: applies the language the machine setting holds (Keysow writes it in the installation
// scripts) through the update service, printing every notice as one line on `out`, until the
// service reports the end of the switch or its own shutdown, or the wait runs out. A failed step
// prints its name and the result code. No Qt.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <ostream>

#include "platform/sync/Event.h"
#include "update/language/LanguageSwitch.h"

namespace vexo::glossan {

// One line a notice, printed on the bus's thread while the main thread may print a failure.
class CLinePrinter {
 public:
  explicit CLinePrinter(std::ostream& out) : m_out(out) {}
  void Line(const std::wstring& text);

 private:
  std::mutex m_lock;
  std::ostream& m_out;
};

// Idiomset's sink: prints every notice; the end of the switch or the service's shutdown ends the
// wait. Any thread.
class CIdiomsetReceive final : public renovo::IRenovoReceive {
 public:
  CIdiomsetReceive(CLinePrinter& printer, Event& done) : m_printer(printer), m_done(done) {}
  renovo::HRESULT Notification(std::uint32_t Cod, std::uint32_t Option, const std::wstring& aDescription) override;
  // A notice of a failed switch came.
  bool Failed() const { return m_failed; }

 private:
  CLinePrinter& m_printer;
  Event& m_done;
  std::atomic<bool> m_failed{false};
};

inline constexpr std::chrono::milliseconds kIdiomsetWait{30000};

// 0, or 1 when the service could not be asked or reported a failed switch.
int IdiomsetMain(const Connector& connect, const std::filesystem::path& programFolder, std::ostream& out,
                 std::chrono::milliseconds wait = kIdiomsetWait);

}  // namespace vexo::glossan
