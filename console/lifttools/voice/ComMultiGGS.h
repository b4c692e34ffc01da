#pragma once
// The loudspeaker link through the serial voice device: the device codes and plays the voice
// itself, the console only relays the 97-byte voice payloads between it and the dispatch server.
// The device speaks the V7 framing of the serial port; a start command switches it on with two
// one-byte parameters, a stop command off.
//
// Threads: the GUI thread runs Start and Stop; the port's input thread OnFrame (device to server);
// the server link's receive thread PutFrame (server to device). PutFrame and Stop exclude each
// other, so no voice goes out once the stop command has.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "common/link/disp/DispMsg.h"
#include "common/link/v7/PortV7.h"

namespace vexo {

inline constexpr std::uint8_t kDeviceStartCommand = 0xC1;
inline constexpr std::uint8_t kDeviceStopCommand = 0xC2;

// The command frames: kind 4, subkind 3, to the device (target sub-number 2). Start carries
// 0xC1, 1 and the two parameters (17 bytes); stop carries 0xC2 (14 bytes).
CPackV7 DeviceStartFrame(std::uint8_t first, std::uint8_t second);
CPackV7 DeviceStopFrame();
// A kind-7 voice frame with the payload: 13 + 97 = 110 bytes.
CPackV7 DeviceVoiceFrame(std::span<const std::uint8_t> payload);
// Sets the endpoints every frame to the device carries: source all zero, target sub-number 2.
void SetDeviceEnds(CPackV7& frame);
// The data bytes of a kind-7 frame from the device, at most 97; empty for any other frame.
std::span<const std::uint8_t> DeviceVoiceData(const CPackV7& frame);

// What the two device classes reach of the console.
struct VoiceDeviceParts {
  // Logs the text with the system's error text in the main log and shows it.
  std::function<void(const std::wstring& text, std::uint32_t code)> report;
  // Waits for the flag of a thread or work item to clear, by its name (the console's named wait).
  std::function<void(const std::atomic<std::int32_t>& flag, std::wstring_view name)> wait;
};

}  // namespace vexo

class ComMultiGGS final : public CPortV7 {
 public:
  struct Parts : vexo::VoiceDeviceParts {
    // The root's remote sender.
    std::function<void(const CDispMsg&)> send;
    // The root's voice mode and link identifier, taken when the link was switched on.
    std::function<std::uint8_t()> voiceMode;
    std::function<CDispMsg::Ident16()> voiceIdent;
  };

  explicit ComMultiGGS(Parts parts, vexo::LinkClock& clock = vexo::SystemLinkClock());
  ~ComMultiGGS() override;

  // Nothing when running. Opens the port and switches the device on for the lift; throws
  // ErrorXML and is then stopped.
  void Start(std::uint8_t first, std::uint8_t second, std::string_view port, std::uint32_t lift);
  // Nothing when stopped; otherwise switches the device off and closes the port.
  void Stop();
  // Writes the frame to the device with the device's endpoints.
  bool Send(CPackV7& frame);
  // Voice from the server: relayed while running, for this lift, when it is a whole payload.
  bool PutFrame(std::uint32_t lift, std::span<const std::uint8_t> data);

  bool Running() const { return m_running.load(); }
  bool Active() const { return m_active.load(); }
  std::uint32_t Lift() const { return m_lift.load(); }

 protected:
  void ReportError(const std::wstring& text, std::uint32_t code) override;
  void OnFrame(const CPackV7& frame) override;
  void WaitFlag(const std::atomic<std::int32_t>& flag, std::wstring_view name) override;

 private:
  Parts m_parts;
  std::mutex m_lock;
  std::atomic<std::uint32_t> m_lift{0};
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_active{false};
};
