#pragma once
// The two logs of Setrano and Flasmo. The packet log ("C%07d.Log") has one line per V7 frame
// sent or received, with every byte that carries a secret written as "**": the unit key of the
// identification request always, and whatever spans the tool's pages mark (their passwords). The
// main log ("B%07d.Bad") has the events and errors; an error may also be shown and then handed to
// the tool's own reaction (Setrano ends, Flasmo's batch mode ends with code 2). Any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/link/log/NumberedLog.h"
#include "common/link/v7/EndpointV7.h"
#include "platform/net/SockAddr.h"

// The bytes [first, last) of a plain frame of length L that hold a secret; empty when none.
using SecretSpan = std::function<std::pair<std::size_t, std::size_t>(std::span<const std::uint8_t>, std::size_t)>;

class CPortLog final : public vexo::NumberedLog {
 public:
  // Setrano's and Flasmo's files begin with C, the battery tool's with R.
  explicit CPortLog(std::filesystem::path folder, wchar_t letter = L'C')
      : NumberedLog(std::move(folder), letter, L".Log", kRollOverBytes) {
    DrainAtStop();
  }

  // A span that pages add for their own secrets; kept for the whole run.
  void AddSecret(SecretSpan span);
  // "> " or "< ", the remote endpoint, " ip:port " (none on a serial line) and " %02X" per byte.
  void PutFrame(bool sent, const CEndpointV7& remote, const vexo::SockAddrV4* peer,
                std::span<const std::uint8_t> bytes, std::size_t frameLength);
  // " %02X" for each byte, "**" for the secret ones.
  std::wstring Masked(std::span<const std::uint8_t> bytes, std::size_t frameLength) const;

 private:
  mutable std::mutex m_lock;
  std::vector<SecretSpan> m_secrets;
};

class CBadLog final : public vexo::NumberedLog {
 public:
  // After an error line: whether it was shown.
  using AfterError = std::function<void(bool shown)>;
  // Its last lines ("Stop", the error that ended the tool) are written before it closes.
  explicit CBadLog(std::filesystem::path folder) : NumberedLog(std::move(folder), L'B', L".Bad", kRollOverBytes) {
    DrainAtStop();
  }

  void SetAfterError(AfterError after);
  // The text, ": %d (0x%x) - %s" for a code other than 0 (0xFFFFFFFF: the last system error),
  // one line; shown as an error box as well when asked; then the tool's reaction.
  void LogError(std::wstring_view text, std::uint32_t code, bool show);
  // The text with " %02X" for each byte in place of a system text (the loader's second form).
  void LogError(std::wstring_view text, std::span<const std::uint8_t> bytes, bool show);

 private:
  void After(bool shown);
  std::mutex m_lock;
  AfterError m_after;
};
