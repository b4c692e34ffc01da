#pragma once
// The serial voice device's self-test: while recording, the voice frames the device sends are
// kept as 96-byte frame groups in a ring; then each SendNext (the dialog's timer) sends the
// oldest back to the device to play. The ring is appended on the port's input thread and taken
// on the GUI thread, both under its lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string_view>

#include "console/lifttools/voice/ComMultiGGS.h"
#include "console/lifttools/voice/CopyWav.h"

class TestHardGGS final : public CPortV7 {
 public:
  using Group = std::array<std::uint8_t, vexo::kVoiceGroupBytes>;

  explicit TestHardGGS(vexo::VoiceDeviceParts parts, vexo::LinkClock& clock = vexo::SystemLinkClock());
  ~TestHardGGS() override;

  // Nothing when running. Recording on, the ring emptied, the port opened and the device
  // switched on; throws ErrorXML and is then stopped.
  void Start(std::uint8_t first, std::uint8_t second, std::string_view port);
  void Stop();
  void StopRecording() { m_recording = false; }
  // Sends the oldest group to the device; false when the ring is empty.
  bool SendNext();
  // Appends a group as if the device had sent it (the built-in test sound).
  void Append(const Group& group);
  std::size_t Recorded() const;
  bool Running() const { return m_running.load(); }

 protected:
  void ReportError(const std::wstring& text, std::uint32_t code) override;
  void OnFrame(const CPackV7& frame) override;
  void WaitFlag(const std::atomic<std::int32_t>& flag, std::wstring_view name) override;

 private:
  vexo::VoiceDeviceParts m_parts;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_active{false};
  std::atomic<bool> m_recording{true};
  mutable std::mutex m_lock;
  std::deque<Group> m_ring;
};
