#pragma once
// What the terminal list tests share: frames as a unit sends them, a clock the test drives, and
// the link settings of a lift served by the lift-unit simulator on 127.0.0.1.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/link/testsupport/V7TestPair.h"
#include "console/config/ListTermSession.h"

namespace listterm {

inline const wchar_t kLiftKeyHex[] = L"00112233445566778899AABBCCDDEEFF";
inline const CLinkKey kLiftKey = CLinkKey::FromHexDigits(kLiftKeyHex);
constexpr std::int32_t kIdent = 4321;
inline const CEndpointV7 kConsole = vexo::test::Endpoint(12345678);

// A frame from the lift's device `sub` to the console with the given data bytes (frame byte 13
// on), header read back as the receiver does.
inline CPackV7 FromUnit(std::int32_t kind, std::int32_t subkind, std::uint32_t sub,
                        std::vector<std::uint8_t> data) {
  CPackV7 f(vexo::test::Endpoint(kIdent, sub), kConsole);
  f.m_kind = kind;
  f.m_subkind = subkind;
  f.PackHeader();
  f.AppendData(data);
  f.UnpackHeader();
  return f;
}

// An answer to the list request (L = 29): frame bytes 14 and 15, and the version in 26 to 28.
inline CPackV7 Answer(std::uint32_t sub, std::uint8_t b14, std::uint8_t b15, std::uint8_t major,
                      std::uint8_t minor, std::uint8_t build) {
  std::vector<std::uint8_t> data(16, 0);
  data[1] = b14;
  data[2] = b15;
  data[13] = major;
  data[14] = minor;
  data[15] = build;
  return FromUnit(4, 3, sub, data);
}

// The same answer cut to `length` (header and data).
inline CPackV7 Cut(CPackV7 frame, std::int32_t length) {
  std::vector<std::uint8_t> data(frame.m_frame.begin() + kHeaderSizeV7, frame.m_frame.begin() + length);
  return FromUnit(frame.m_kind, frame.m_subkind, frame.m_source.m_sub, data);
}

inline CPackV7 Refusal(std::uint8_t reason) { return FromUnit(3, 5, 0, {reason}); }

// Pauses and ticks happen when the test says; every call is noted in order.
class DrivenListClock final : public ListTermClock {
 public:
  void Pause(std::chrono::milliseconds pause) override {
    m_events.push_back("pause " + std::to_string(pause.count()));
  }
  void StartTicks(std::chrono::milliseconds interval, std::function<void()> onTick) override {
    m_events.push_back("start " + std::to_string(interval.count()));
    m_onTick = std::move(onTick);
  }
  void StopTicks() override {
    if (m_onTick) m_events.push_back("stop");
    m_onTick = nullptr;
  }
  // One interval of the running ticks; false when they are stopped.
  bool Tick() {
    if (!m_onTick) return false;
    auto onTick = m_onTick;  // the handler may stop the ticks
    onTick();
    return true;
  }
  bool Ticking() const { return static_cast<bool>(m_onTick); }
  std::vector<std::string> m_events;

 private:
  std::function<void()> m_onTick;
};

// The lift served by a unit at 127.0.0.1:port, seen from the console endpoint.
inline ListTermParams LiftAt(std::uint16_t port, bool cloud = false) {
  ListTermParams p;
  p.ident = kIdent;
  p.linkKey = kLiftKey;
  p.console = kConsole;
  p.server = vexo::SockAddrV4::Loopback(5000);
  p.toolPort = port;
  p.useCloud = cloud;
  p.local = vexo::SockAddrV4::Loopback(0);
  return p;
}

// The simulator's arguments for that unit, which learns the console's address from the request.
inline std::vector<std::string> UnitArgs(const std::string& listAnswer) {
  std::vector<std::string> args = {"--ident", std::to_string(kIdent),
                                   "--key",   "00112233445566778899AABBCCDDEEFF",
                                   "--to",    std::to_string(kConsole.m_ident)};
  if (!listAnswer.empty()) {
    args.push_back("--list-answer");
    args.push_back(listAnswer);
  }
  return args;
}

}  // namespace listterm
