#pragma once
// The console-wide values that the dispatch server hands over at every connect (the server mode
// word, the table of 23 rights masks, the cloud flag and the time difference) and the flag that tells the
// server's callbacks that they are no longer wanted. The root writes them while connecting, reconnecting or
// closing; any thread reads them (the callback sink on the transport's threads), so every value is atomic.
// Readers of the whole table may see a connect's new masks mixed with the old ones for a moment.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/link/dsp/Receive.h"

namespace vexo {

class ServerState : public IConsoleState {
 public:
  static constexpr std::size_t kRights = 23;

  std::uint32_t ModeWord() const override { return m_modeWord.load(); }
  bool Closing() const override { return m_closing.load(); }
  bool Administrator() const { return (ModeWord() & kModeAdministrator) != 0; }

  void SetModeWord(std::uint32_t word) { m_modeWord = word; }
  void SetClosing(bool closing) { m_closing = closing; }
  // The first min(count, 23) masks of the server's array; the rest of the table zero.
  void SetRights(std::span<const std::uint32_t> masks) {
    for (std::size_t i = 0; i < kRights; ++i) m_rights[i] = i < masks.size() ? masks[i] : 0;
  }
  void ClearRights() { SetRights({}); }
  // The remote start-up's answer: its masks over the first entries, the others as they were.
  void OverwriteRights(std::span<const std::uint32_t> masks) {
    for (std::size_t i = 0; i < kRights && i < masks.size(); ++i) m_rights[i] = masks[i];
  }
  // Set while connected through the cloud (or when the server asks for it): the server's clock
  // runs in another zone, and the time difference (minutes) shifts the messages' times.
  bool Cloud() const { return m_cloud.load(); }
  void SetCloud(bool cloud) { m_cloud = cloud; }
  int TimeDifference() const { return m_timeDifference.load(); }
  void SetTimeDifference(int minutes) { m_timeDifference = minutes; }
  // The server's option word of the connect's answer; bit 2 (value 4) offers the lift's
  // additional parameters in settings mode.
  static constexpr std::uint32_t kFeatureLiftParams = 0x4;
  std::uint32_t ServerFeatures() const { return m_features.load(); }
  void SetServerFeatures(std::uint32_t features) { m_features = features; }
  std::uint32_t Right(std::size_t index) const { return index < kRights ? m_rights[index].load() : 0; }
  std::array<std::uint32_t, kRights> Rights() const {
    std::array<std::uint32_t, kRights> out{};
    for (std::size_t i = 0; i < kRights; ++i) out[i] = m_rights[i];
    return out;
  }

 private:
  std::atomic<std::uint32_t> m_modeWord{0};
  std::atomic<bool> m_closing{false};
  std::atomic<bool> m_cloud{false};
  std::atomic<int> m_timeDifference{0};
  std::atomic<std::uint32_t> m_features{0};
  std::array<std::atomic<std::uint32_t>, kRights> m_rights{};
};

}  // namespace vexo
