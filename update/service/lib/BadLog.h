#pragma once
// The update service's error log: "B%07d.Bad" files in "BadUpdate" under the service's root, on
// the numbered log's writer (UTF-8 lines, roll-over at 1,000,000 bytes, the newest hundred kept).
// Callers never wait for the disk; lines beyond the queue's room go oldest first. Lines still
// queued at Stop are written before the file closes.
//
// It also keeps the last five texts (without time stamps) for the error report the service sends
// after a configuration failure. The installation's GUID keys the enciphered downloads, so once
// it is given to SetSecret no line, in the file or among the kept ones, carries it, and a
// configuration text is never kept at all. Any thread may log.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "common/link/log/NumberedLog.h"

namespace vexo::renovo {

class CBadLog final : public NumberedLog {
 public:
  static constexpr wchar_t kFolderName[] = L"BadUpdate";
  // The socket code of an interrupted blocking call: kept among the last lines, never written.
  static constexpr std::int32_t kInterrupted = 10004;
  static constexpr std::size_t kLastLines = 5;
  // Longer kept lines are left out of GetLastLines.
  static constexpr std::size_t kLastLineMax = 199;
  static constexpr wchar_t kMask[] = L"********";

  explicit CBadLog(const std::filesystem::path& root, std::wstring_view folderName = kFolderName,
                   std::uint64_t rollOverBytes = kRollOverBytes);

  void Log(std::wstring_view text);
  // The text with ": %d (0x%x) - %s" for the code (0: the text alone; -1: the last system error).
  void LogError(std::wstring_view text, std::int32_t code);
  // The text and a configuration document with the value of every "GUID" attribute masked; kept
  // out of the last lines.
  void LogConfig(std::wstring_view text, std::wstring_view xml);
  // The kept lines under 200 characters joined by blanks; all kept lines are forgotten.
  std::wstring GetLastLines();
  // Every later occurrence of the text (in any letter case) is written as "********".
  void SetSecret(std::wstring_view secret);

 private:
  std::wstring Masked(std::wstring_view text);
  void Keep(std::wstring line);

  // The last lines by ticket, each slot under its own lock, so that loggers on many threads do
  // not queue behind one another: a slot is met again only eight lines later.
  struct Slot {
    std::mutex lock;
    std::uint64_t ticket = 0;  // of the line held, plus one
    std::wstring line;
  };
  static constexpr std::size_t kSlots = 8;
  static_assert(kSlots > kLastLines);
  std::array<Slot, kSlots> m_slots;
  std::atomic<std::uint64_t> m_next{0};       // the next line's ticket
  std::atomic<std::uint64_t> m_forgotten{0};  // lines below this ticket were handed out
  std::atomic<bool> m_hasSecret{false};
  std::mutex m_secretLock;
  std::wstring m_secret;
};

// The configuration text with the value of every "GUID" attribute (any case) as "********".
std::wstring MaskGuidAttributes(std::wstring_view xml);

}  // namespace vexo::renovo
