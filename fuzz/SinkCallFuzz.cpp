// Feeds the advised sink's methods arbitrary arguments of their signatures, as the bus delivers
// them, from the server and from other callers. A caller other than the server hands nothing on
// and is logged; the server's calls reach the console cut to what it takes (128 body bytes into
// the queue, 63 into a lift unit's packet), whatever their lengths, texts and dates.
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/link/dsp/Receive.h"
#include "common/link/dsp/dbus/DspBus.h"
#include "common/link/dsp/dbus/detail/SinkMethods.h"
#include "fuzz/FuzzSupport.h"
#include "platform/text/Text.h"

using fuzz::Require;
using vexo::ipc::Value;
using vexo::ipc::Values;

namespace {

constexpr char kServer[] = ":1.7";

// Takes the input a piece at a time; past its end everything is zero or empty.
class Input {
 public:
  explicit Input(std::span<const std::uint8_t> data) : m_data(data) {}
  std::uint8_t Byte() { return m_at < m_data.size() ? m_data[m_at++] : 0; }
  template <typename T>
  T Number() {
    T v{};
    std::uint8_t raw[sizeof(T)] = {};
    for (auto& b : raw) b = Byte();
    std::memcpy(&v, raw, sizeof(T));
    return v;
  }
  std::vector<std::uint8_t> Bytes() {
    // Mostly short, now and then past every limit the console keeps.
    const std::size_t n = Byte() == 0xFF ? std::size_t(Number<std::uint16_t>()) : Byte();
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < n && m_at < m_data.size(); ++i) out.push_back(Byte());
    return out;
  }
  bool Empty() const { return m_at >= m_data.size(); }

 private:
  std::span<const std::uint8_t> m_data;
  std::size_t m_at = 0;
};

// The values of the signature from the input.
Values Arguments(Input& in, const std::string& signature) {
  bool ok = false;
  Values out;
  for (const auto& t : vexo::ipc::SplitSignature(signature, ok)) {
    if (t == "i") {
      out.push_back(in.Number<std::int32_t>());
    } else if (t == "u") {
      out.push_back(in.Number<std::uint32_t>());
    } else if (t == "x") {
      out.push_back(in.Number<std::int64_t>());
    } else if (t == "d") {
      out.push_back(in.Number<double>());  // NaN, infinities and denormals included
    } else if (t == "s") {
      // The bus passes valid UTF-8 only; the bytes are made so where they are not.
      const auto b = in.Bytes();
      out.push_back(vexo::ToUtf8(vexo::FromUtf8(std::string(b.begin(), b.end()))));
    } else if (t == "ay") {
      out.push_back(in.Bytes());
    } else {
      std::vector<std::uint32_t> a;
      for (std::size_t n = in.Byte(); n > 0; --n) a.push_back(in.Number<std::uint32_t>());
      out.push_back(a);
    }
  }
  Require(ok && vexo::ipc::Matches(out, signature));
  return out;
}

struct Console : vexo::IInputEventQueue,
                 vexo::IToolDialogs,
                 vexo::IUnitForward,
                 vexo::IConsoleState,
                 vexo::IMessageSink {
  void Put(const vexo::InputEvent& e) override {
    Require(e.body.size() <= vexo::InputEvent::kMaxBody && e.param == (e.kind == 0 ? 0u : e.body.size()));
    ++handed;
  }
  void DispatchPacket(std::uint32_t, const CPackLU& p) override {
    Require(p.Length() <= CPackLU::kMaxLen);
    ++handed;
  }
  void ForwardToLU(std::uint32_t, const CPackLU& p) override {
    Require(p.Length() <= CPackLU::kMaxLen);
    ++handed;
  }
  std::uint32_t ModeWord() const override { return mode; }
  bool Closing() const override { return false; }
  void Post(std::uint32_t, std::uintptr_t, std::intptr_t) override { ++handed; }

  std::uint32_t mode = 0;
  std::size_t handed = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(std::span(data, size));
  Console console;
  console.mode = in.Byte() & vexo::kModeAdministrator;
  auto sink =
      std::make_shared<CReceive>(vexo::ReceiveTargets{&console, &console, &console, &console, &console});
  std::size_t logged = 0;
  const auto methods = vexo::dsp::detail::SinkMethods(sink, kServer, [&](const std::wstring&) { ++logged; });
  Require(methods.size() == std::size(vexo::dsp::kSinkMethods));
  for (int calls = 0; calls < 16 && !in.Empty(); ++calls) {
    const auto& m = methods[in.Byte() % methods.size()];
    // The server, a stranger, or a name that differs from the server's by one character.
    const std::uint8_t who = in.Byte() % 3;
    const std::string sender = who == 0 ? kServer : who == 1 ? ":1.70" : ":1." + std::to_string(in.Byte());
    const Values args = Arguments(in, m.in);
    const std::size_t handedBefore = console.handed, loggedBefore = logged;
    Require(static_cast<bool>(m.admits));
    if (!m.admits(sender)) {
      Require(sender != kServer && logged == loggedBefore + 1 && console.handed == handedBefore);
      continue;
    }
    Require(sender == kServer && logged == loggedBefore);
    const Values results = m.handler(args);
    Require(vexo::ipc::Matches(results, m.out) && std::get<std::int32_t>(results[0]) == vexo::S_OK);
  }
  return 0;
}
