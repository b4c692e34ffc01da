#pragma once
// Keeps a flood of datagrams from flooding a receiver's log: the first error line of one kind
// from one sender is written at once; the lines of that kind and sender that follow within the
// second are only counted, and when the second has passed one line with the count stands for
// them, and so on while they keep coming. A line that stopped coming leaves nothing behind.
//
// Senders beyond kMaxSenders (a flood from forged addresses) share one entry per kind.
// Thread-safe; times are the link clock's milliseconds, which wrap.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexo {

class RepeatLines {
 public:
  static constexpr std::uint32_t kPeriodMs = 1000;
  static constexpr std::size_t kMaxSenders = 256;
  static constexpr std::uint64_t kAnySender = ~std::uint64_t{0};

  // True: write the line now. False: it was counted for the line that Due gives later.
  bool Admit(std::uint32_t kind, std::uint64_t sender, std::wstring_view text, std::uint32_t nowMs);
  // The lines that stand for what was counted in periods that have ended: the last text counted
  // followed by the count.
  std::vector<std::wstring> Due(std::uint32_t nowMs);
  // How long until Due has a line to give; none while nothing is counted.
  std::optional<std::chrono::milliseconds> NextDue(std::uint32_t nowMs) const;
  // What was counted, whatever the time (a receiver that stops).
  std::vector<std::wstring> Drain();

  // The line that stands for `count` held-back lines of this text.
  static std::wstring Summary(std::wstring_view text, std::uint32_t count);

 private:
  struct Entry {
    std::uint32_t start = 0;
    std::uint32_t count = 0;
    std::wstring text;
  };
  using Key = std::pair<std::uint32_t, std::uint64_t>;

  mutable std::mutex m_mutex;
  std::map<Key, Entry> m_entries;
  std::vector<std::wstring> m_ready;  // summaries of periods that ended inside Admit
};

}  // namespace vexo
