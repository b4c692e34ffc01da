// A lift unit for the link tests: answers V7 frames over UDP on 127.0.0.1 as a station does.
// It prints "PORT <n>" first, then one line per frame it receives ("RX ..."), sends ("TX ...") or
// cannot read ("BAD <bytes>"), and takes commands on stdin:
//   send <kind> <subkind> <seq> <ack> [hex data] [sub]   a frame to the console, from the
//                                                  station's device sub (0); "-" for no data
//   ack <seq>                                      an empty frame acknowledging seq
//   bye                                            the station's goodbye
//   quit
// It ends on stdin EOF, on quit or after its lifetime.
//
// With --serial it is the serial voice device instead, on a pseudo-terminal: it prints
// "PTY <name>" (the port the console opens), then "START a=<p1> b=<p2>" and "STOP" for the
// console's switching commands, "RX ..." for every frame and echoes each voice frame (kind 7)
// back. Commands: "voice <n>" sends a kind-7 frame of n data bytes (0, 1, 2 ... as bytes),
// "send <kind> <subkind> <seq> <ack> [hex data]" any frame, "quit".
//
// Options: --ident N (station identifier, 4321), --key HEX (its link key; none: the installation's
// default key), --answer-key HEX (the key its own frames go under, if other), --encipher (block
// encipherment instead of scrambling), --no-ack, --drop P (drop received frames with probability
// P), --drop-seq S:N (drop the first N arrivals of number S), --dup (send everything twice),
// --reorder (send every two datagrams in swapped order), --delay MS, --seed N, --peer PORT
// (where the console listens, before it is heard), --to N (the console's identifier),
// --lifetime S (60), --list-answer SUBS (answer a terminal list request, kind 4 subkind 3 with
// byte 0x80, from each comma-separated sub-number: 0 is the unit itself, others its devices),
// --identify (answer the service tools' identification request, kind 4 subkind 3 command 0, from
// the lift-unit model: --type N, --layout N, --features N (byte 15: 1 extended area, 2 time
// service; 2 unless given), --mqtt (bit 0 of byte 16); also on --serial; on
// UDP also the configurator's block reads and writes of the model's parameter memory, its
// own-network question and its store command, printing "WRITE a=<address> n=<count>" and "SAVE",
// its live questions (statistics, WiFi and MQTT state: "STAT <n>", "WIFI", "MQTT <hex>";
// --stat-length N and --wifi-length N cut their answers to N data bytes) and the announcer's
// sound test ("SOUND <hex>"); on --serial the same, and
// --no-write-answer leaves the writes there unanswered; on UDP also the firmware loader's IAP
// messages in command 3 from the model's IAP module, whose knobs "iap <knob> <value>" sets, or
// --iap <knob>=<value> from the start, repeatable; the live states of commands 4, 5 and 8 with
// their knobs "state <knob> <value>", ParamStates.h).
// Always, here and behind the cloud's relay, it answers frames of kind 4, subkind 1 (one lift-unit
// message behind its count byte, the NVRAM tool's) from the lift-unit model, printing
// "NVWRITE a=<address> v=<value>" for each NVRAM byte stored; "unit <knob> <value>" sets the
// model's knobs (UnitModel::Set).
//
// With --cloud ADDR it is the cloud status server on ADDR (a loopback address of the test's own)
// and the unit behind it instead: port 4998 takes frames under the guest key and answers each
// from the server (identifier 9999998); port 4997 is the relay, which takes block-enciphered
// frames, answers each from the relay (9999997) and hands them to the unit under the key they
// came with. The unit (--ident) acknowledges when present (--no-unit: absent) and answers the
// identification: on 4998 only with the buttons pressed (--buttons 0: not), on 4997 only when the
// request carries its key (--key); the unit's packets (kind 4, subkind 1) it answers on 4997 only
// when they came under its key. "PORT 4998" is its first line.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/link/crypto/Digest.h"
#include "common/link/crypto/LinkKey.h"
#include "common/link/crypto/SystemKeys.h"
#include "common/link/v7/PackV7.h"

#include "platform/net/Resolve.h"
#include "platform/net/Socket.h"
#include "platform/profile/Profile.h"
#include "platform/serial/tests/TestPty.h"
#include "platform/text/Text.h"
#include "tests/peers/unit/ParamLive.h"
#include "tests/peers/unit/UnitModel.h"
#include "tests/peers/unit/UnitPacketV7.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

struct Options {
  std::int64_t ident = 4321;
  std::optional<CLinkKey> key;
  std::optional<CLinkKey> answerKey;
  bool encipher = false;
  bool noAck = false;
  double drop = 0;
  std::map<int, int> dropSeq;
  bool dup = false;
  bool reorder = false;
  int delayMs = 0;
  unsigned seed = 1;
  std::uint16_t peerPort = 0;
  std::int64_t to = 0;
  int lifetime = 60;
  std::vector<std::uint32_t> listAnswer;
  bool serial = false;
  bool identify = false;
  bool noWriteAnswer = false;
  vexo::peers::UnitIdentity identity;
  vexo::peers::UnitLive live;
  std::string cloud;
  bool unitPresent = true;
  bool buttons = true;
  std::vector<std::pair<std::string, std::string>> iap;
};

// The identification request of the service tools: kind 4, subkind 3, byte 13 = 0x80.
bool IsIdentRequest(const CPackV7& f) {
  return f.m_kind == 4 && f.m_subkind == 3 && f.m_len > static_cast<std::int32_t>(kHeaderSizeV7) &&
         f.m_frame[kHeaderSizeV7] == 0x80;
}

// Its answer's data: command 0 with the request bit clear, then the model's identification.
std::vector<std::uint8_t> IdentAnswer(const Options& o) {
  std::vector<std::uint8_t> data{0x00};
  const auto id = vexo::peers::V7IdentificationData(o.identity);
  data.insert(data.end(), id.begin(), id.end());
  return data;
}

// The configurator's service commands: the live questions first, then the parameter memory.
std::optional<std::vector<std::uint8_t>> ServiceAnswer(std::array<std::uint8_t, 2048>& params,
                                                       vexo::peers::UnitLive& live,
                                                       const vexo::peers::ParamStates* states,
                                                       std::span<const std::uint8_t> request,
                                                       bool answerWrites, std::string* note) {
  if (auto answer = vexo::peers::LiveServiceAnswer(live, request, note)) return answer;
  return vexo::peers::ParamServiceAnswer(params, request, answerWrites, note, states);
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  char buf[4];
  for (auto b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  return out;
}

Bytes FromHex(const std::string& text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
  return out;
}

CLinkKey KeyFromText(const std::string& text) { return CLinkKey::FromHexDigits(vexo::FromUtf8(text)); }

std::string EndText(const CEndpointV7& e) { return vexo::ToUtf8(e.ToText()); }

void Print(const std::string& line) {
  std::cout << line << std::endl;  // flushed: the test reads line by line
}

std::string Describe(const char* what, const CPackV7& f) {
  std::ostringstream s;
  s << what << " kind=" << f.m_kind << " sub=" << f.m_subkind << " seq=" << f.m_seq << " ack=" << f.m_ack
    << " src=" << EndText(f.m_source) << " dst=" << EndText(f.m_target) << " len=" << f.m_len
    << " data=" << Hex(std::span(f.m_frame.data() + kHeaderSizeV7, f.m_len - kHeaderSizeV7));
  return s.str();
}

// The unit's answer to a frame of its packets, the model's writes printed; none for other frames.
std::optional<Bytes> PacketAnswer(vexo::peers::UnitModel& unit, const CPackV7& f) {
  if (f.m_kind != 4 || f.m_subkind != 1 || f.m_len <= static_cast<std::int32_t>(kHeaderSizeV7)) return std::nullopt;
  std::vector<std::string> writes;
  auto answer = vexo::peers::UnitPacketAnswer(
      unit, std::span(f.m_frame.data() + kHeaderSizeV7, static_cast<std::size_t>(f.m_len) - kHeaderSizeV7), writes);
  for (const auto& w : writes) Print(w);
  return answer;
}

// The peer's standard input as command lines, read on a thread of its own; its end reads "quit".
class StdinCommands {
 public:
  void Start() {
    m_thread = std::thread([this] {
      std::string line;
      while (std::getline(std::cin, line)) {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
      }
      std::lock_guard lock(m_mutex);
      m_lines.push_back("quit");
      m_done = true;
    });
  }

  std::deque<std::string> Take() {
    std::deque<std::string> lines;
    std::lock_guard lock(m_mutex);
    lines.swap(m_lines);
    return lines;
  }

  // The reader ends with stdin; a lifetime end leaves it blocked, so the process exits without
  // joining it.
  void Finish() {
    if (!m_thread.joinable()) return;
    if (m_done)
      m_thread.join();
    else
      m_thread.detach();
  }

 private:
  std::thread m_thread;
  std::mutex m_mutex;
  std::deque<std::string> m_lines;
  std::atomic<bool> m_done{false};
};

class Station {
 public:
  explicit Station(Options o) : m_o(std::move(o)), m_random(m_o.seed) {
    for (const auto& [knob, value] : m_o.iap)
      if (!m_iap.Set(knob, value)) Print("IAP? " + knob);
    const CLinkKey def{vexo::GetSystemKeys().defaultLinkKey};
    m_key = m_o.key.value_or(def);
    m_answerKey = m_o.answerKey.value_or(m_key);
    m_self.m_ident = m_o.ident;
    m_console.m_ident = m_o.to;
    if (m_o.peerPort != 0) m_consoleAddr = vexo::SockAddrV4::Loopback(m_o.peerPort);
  }

  bool Open() {
    if (m_socket.Open().Failed() || m_socket.Bind(vexo::SockAddrV4::Loopback(0)).Failed()) return false;
    auto local = m_socket.LocalAddress();
    if (!local) return false;
    Print("PORT " + std::to_string(local->Port()));
    return true;
  }

  void Run() {
    m_input.Start();
    const auto end = Clock::now() + std::chrono::seconds(m_o.lifetime);
    std::array<std::uint8_t, 2048> buffer{};
    while (!m_quit && Clock::now() < end) {
      auto got = m_socket.ReceiveFrom(buffer, std::chrono::milliseconds(10));
      if (got && got->size > 0) OnDatagram(std::span(buffer.data(), got->size), got->from);
      RunCommands();
      Flush(false);
    }
    Flush(true);
    m_quit = true;
    m_input.Finish();
  }

 private:
  struct Outgoing {
    Clock::time_point due;
    Bytes bytes;
  };

  void RunCommands() {
    const std::deque<std::string> commands = m_input.Take();
    for (const auto& line : commands) {
      std::istringstream in(line);
      std::string verb;
      in >> verb;
      if (verb == "quit") {
        m_quit = true;
      } else if (verb == "send") {
        int kind = 0, sub = 0, seq = 0, ack = 0;
        std::uint32_t from = 0;
        std::string data;
        in >> kind >> sub >> seq >> ack >> data >> from;
        SendFrame(kind, sub, seq, ack, FromHex(data == "-" ? "" : data), from);
      } else if (verb == "iap") {
        std::string knob, value;
        in >> knob >> value;
        Print(m_iap.Set(knob, value) ? "IAP " + knob : "IAP? " + knob);
      } else if (verb == "state") {
        std::string knob, value;
        in >> knob >> value;
        Print(vexo::peers::SetParamState(m_states, knob, value) ? "STATE " + knob : "STATE? " + knob);
      } else if (verb == "unit") {
        std::string knob, value;
        in >> knob >> value;
        Print(m_unit.Set(knob, value) ? "UNIT " + knob : "UNIT? " + knob);
      } else if (verb == "ack") {
        int seq = 0;
        in >> seq;
        SendFrame(4, 0, 0, seq, {});
      } else if (verb == "bye") {
        const auto id = static_cast<std::uint32_t>(m_self.m_ident);
        SendFrame(3, 4, 0, 0,
                  {static_cast<std::uint8_t>(m_self.m_sub), static_cast<std::uint8_t>(id),
                   static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id >> 16)});
      }
    }
  }

  void OnDatagram(std::span<const std::uint8_t> bytes, const vexo::SockAddrV4& from) {
    CPackV7 frame;
    if (!frame.Descramble(bytes, m_key)) {
      frame.Clear();
      if (!frame.Decipher(bytes)) {
        Print("BAD " + Hex(bytes));
        return;
      }
    }
    if (m_o.drop > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < m_o.drop) {
      Print(Describe("DROP", frame));
      return;
    }
    if (frame.m_seq > 0) {
      auto it = m_o.dropSeq.find(frame.m_seq);
      if (it != m_o.dropSeq.end() && it->second > 0) {
        --it->second;
        Print(Describe("DROP", frame));
        return;
      }
    }
    m_consoleAddr = from;
    m_console = frame.m_source;
    Print(Describe(frame.m_kind == 3 && frame.m_subkind == 4 ? "BYE" : "RX", frame));
    if (frame.m_seq > 0 && !m_o.noAck) SendFrame(4, 0, 0, frame.m_seq, {});
    if (const auto answer = PacketAnswer(m_unit, frame)) SendFrame(4, 1, 0, 0, *answer);
    if (frame.m_kind == 4 && frame.m_subkind == 3 && frame.m_len > static_cast<std::int32_t>(kHeaderSizeV7) &&
        frame.m_frame[kHeaderSizeV7] == 0x80) {
      if (m_o.identify)
        SendFrame(4, 3, 0, 0, IdentAnswer(m_o));
      else
        AnswerList();
    } else if (m_o.identify && frame.m_kind == 4 && frame.m_subkind == 3) {
      AnswerService(frame);
    } else if (m_o.identify && frame.m_kind == 4 && frame.m_subkind == 8) {
      std::string note;
      vexo::peers::SoundTest(
          m_live, std::span(frame.m_frame.data() + kHeaderSizeV7, frame.m_len - kHeaderSizeV7), &note);
      if (!note.empty()) Print(note);
    }
  }

  // The configurator's commands on the model's parameter memory.
  void AnswerService(const CPackV7& frame) {
    const std::size_t n = static_cast<std::size_t>(frame.m_len) - kHeaderSizeV7;
    if (n >= 1 && (frame.m_frame[kHeaderSizeV7] & 0x80) && (frame.m_frame[kHeaderSizeV7] & 0x7F) == 3) {
      // The IAP module; an activation's answer may come late, as the unit restarts.
      const std::uint8_t* d = frame.m_frame.data() + kHeaderSizeV7 + 1;
      const auto answer = m_iap.AnswerPlain(std::span<const std::uint8_t>(d, n - 1));
      if (!answer) return;
      Bytes out{0x03};
      out.insert(out.end(), answer->begin(), answer->end());
      const int delay = (d[0] & 0x7F) == 5 ? m_iap.activateMs : 0;
      SendFrame(4, 3, 0, 0, out, 0, delay);
      return;
    }
    if (const auto battery = vexo::peers::BatteryV7Answer(m_unit, std::span(frame.m_frame.data() + kHeaderSizeV7, n))) {
      SendFrame(4, 3, 0, 0, *battery);
      return;
    }
    std::string note;
    const auto answer = ServiceAnswer(m_params, m_live, &m_states, std::span(frame.m_frame.data() + kHeaderSizeV7, n),
                                      true, &note);
    if (!note.empty()) Print(note);
    if (answer) SendFrame(4, 3, 0, 0, *answer);
  }

  // Command 0 with flag 0, then frame bytes 14 and 15 the type and subtype, 26 to 28 a version.
  void AnswerList() {
    for (const std::uint32_t sub : m_o.listAnswer) {
      Bytes data(16, 0);
      data[1] = 7;
      data[2] = static_cast<std::uint8_t>(sub == 0 ? 1 : 40 + sub);
      data[13] = 1;
      data[14] = 2;
      data[15] = 3;
      SendFrame(4, 3, 0, 0, data, sub);
    }
  }

  void SendFrame(int kind, int sub, int seq, int ack, const Bytes& data, std::uint32_t fromSub = 0,
                 int extraDelayMs = 0) {
    CEndpointV7 self = m_self;
    self.m_sub = fromSub;
    CPackV7 frame(self, m_console);
    frame.m_kind = kind;
    frame.m_subkind = sub;
    frame.m_seq = seq;
    frame.m_ack = ack;
    frame.PackHeader();
    if (!frame.AppendData(data)) return;
    std::array<std::uint8_t, kFrameSizeV7 + 8> out{};
    const std::size_t n = m_o.encipher ? frame.Encipher(out, m_answerKey) : frame.Scramble(out, m_answerKey);
    if (n == 0) return;
    Print(Describe("TX", frame));
    const Bytes bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    const auto due = Clock::now() + std::chrono::milliseconds(m_o.delayMs + extraDelayMs);
    for (int copy = 0; copy < (m_o.dup ? 2 : 1); ++copy) m_out.push_back({due, bytes});
  }

  void Flush(bool all) {
    const auto now = Clock::now();
    while (!m_out.empty() && (all || m_out.front().due <= now)) {
      if (m_o.reorder && !all && m_out.size() < 2 && now - m_out.front().due < std::chrono::milliseconds(200))
        break;
      if (m_o.reorder && m_out.size() >= 2) {
        std::swap(m_out[0], m_out[1]);
        Send(m_out[0].bytes);
        Send(m_out[1].bytes);
        m_out.erase(m_out.begin(), m_out.begin() + 2);
        continue;
      }
      Send(m_out.front().bytes);
      m_out.pop_front();
    }
  }

  void Send(const Bytes& bytes) {
    if (m_consoleAddr.IsAny()) return;
    m_socket.SendTo(bytes, m_consoleAddr);
  }

  Options m_o;
  std::mt19937 m_random;
  CLinkKey m_key;
  CLinkKey m_answerKey;
  CEndpointV7 m_self;
  CEndpointV7 m_console;
  vexo::SockAddrV4 m_consoleAddr;
  vexo::UdpSocket m_socket;
  std::deque<Outgoing> m_out;
  StdinCommands m_input;
  std::atomic<bool> m_quit{false};
  vexo::peers::IapModule m_iap;
  vexo::peers::ParamStates m_states;
  std::array<std::uint8_t, 2048> m_params = vexo::peers::FreshParams(m_o.identity, static_cast<std::uint32_t>(m_o.ident));
  vexo::peers::UnitModel m_unit{m_o.identity};
  vexo::peers::UnitLive m_live = m_o.live;
};

// The serial voice device: V7 frames scrambled under the serial link key, each behind 0xFF and
// its length (high byte first), on the master side of a pseudo-terminal.
class VoiceDevice {
 public:
  explicit VoiceDevice(const Options& o) : m_o(o), m_key{vexo::SerialLinkKey()} {}

  bool Open() {
    // The pair keeps the slave open too, so that the master does not hang up between the
    // console's opens.
    if (!m_pty.Open()) return false;
    Print("PTY " + m_pty.Name());
    return true;
  }

  void Run() {
    m_input.Start();
    const auto end = Clock::now() + std::chrono::seconds(m_o.lifetime);
    while (!m_quit && Clock::now() < end) {
      std::uint8_t buf[1100];
      const long r = m_pty.ReadSome(buf, 10);
      if (r > 0) Take(std::span(buf, static_cast<std::size_t>(r)));
      RunCommands();
    }
    m_quit = true;
    m_input.Finish();
  }

 private:
  void RunCommands() {
    const std::deque<std::string> commands = m_input.Take();
    for (const auto& line : commands) {
      std::istringstream in(line);
      std::string verb;
      in >> verb;
      if (verb == "quit") {
        m_quit = true;
      } else if (verb == "voice") {
        std::size_t n = 0;
        in >> n;
        Bytes data(n);
        for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i);
        Send(7, 1, data);
      } else if (verb == "send") {
        int kind = 0, sub = 0, seq = 0, ack = 0;
        std::string data;
        in >> kind >> sub >> seq >> ack >> data;
        Send(kind, sub, FromHex(data == "-" ? "" : data));
      }
    }
  }

  // Reassembles frames from the bytes however the line cuts them.
  void Take(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) {
      if (m_line.empty() && b != 0xFF) continue;
      m_line.push_back(b);
      if (m_line.size() < 3) continue;
      const std::size_t n = std::size_t(m_line[1]) * 256 + m_line[2];
      if (n < kMinScrambledV7 || n > kMaxScrambledV7) {
        Print("BAD " + Hex(m_line));
        m_line.clear();
        continue;
      }
      if (m_line.size() < n + 3) continue;
      CPackV7 frame;
      if (frame.Descramble(std::span(m_line).subspan(3), m_key))
        OnFrame(frame);
      else
        Print("BAD " + Hex(m_line));
      m_line.clear();
    }
  }

  void OnFrame(const CPackV7& f) {
    Print(Describe("RX", f));
    const std::uint8_t* data = f.m_frame.data() + kHeaderSizeV7;
    const std::size_t n = static_cast<std::size_t>(f.m_len) - kHeaderSizeV7;
    if (f.m_kind == 4 && f.m_subkind == 3 && n >= 4 && data[0] == 0xC1)
      Print("START a=" + std::to_string(data[2]) + " b=" + std::to_string(data[3]));
    else if (f.m_kind == 4 && f.m_subkind == 3 && n >= 1 && data[0] == 0xC2)
      Print("STOP");
    else if (f.m_kind == 7)
      Send(7, 1, Bytes(data, data + n));  // the echo
    else if (m_o.identify && IsIdentRequest(f))
      Send(4, 3, IdentAnswer(m_o));
    else if (m_o.identify && f.m_kind == 4 && f.m_subkind == 3)
      AnswerService(f);
    else if (m_o.identify && f.m_kind == 4 && f.m_subkind == 8) {
      std::string note;
      vexo::peers::SoundTest(m_live, std::span(data, n), &note);
      if (!note.empty()) Print(note);
    }
  }

  // As on UDP; a unit that answers no writes on the line with --no-write-answer.
  void AnswerService(const CPackV7& f) {
    std::string note;
    const auto answer = ServiceAnswer(
        m_params, m_live, nullptr,
        std::span(f.m_frame.data() + kHeaderSizeV7, static_cast<std::size_t>(f.m_len) - kHeaderSizeV7),
        !m_o.noWriteAnswer, &note);
    if (!note.empty()) Print(note);
    if (answer) Send(4, 3, *answer);
  }

  void Send(int kind, int sub, const Bytes& data) {
    CPackV7 frame;
    frame.m_kind = kind;
    frame.m_subkind = sub;
    frame.PackHeader();
    if (!frame.AppendData(data)) return;
    std::array<std::uint8_t, 3 + kMaxScrambledV7> out{};
    const std::size_t n = frame.Scramble(std::span(out).subspan(3), m_key);
    if (n == 0) return;
    out[0] = 0xFF;
    out[1] = static_cast<std::uint8_t>(n >> 8);
    out[2] = static_cast<std::uint8_t>(n);
    Print(Describe("TX", frame));
    std::size_t done = 0;
    while (done < n + 3) {
      const long w = m_pty.Writes(out.data() + done, n + 3 - done);
      if (w <= 0) return;
      done += static_cast<std::size_t>(w);
    }
  }

  const Options& m_o;
  CLinkKey m_key;
  std::array<std::uint8_t, 2048> m_params = vexo::peers::FreshParams(m_o.identity, static_cast<std::uint32_t>(m_o.ident));
  vexo::peers::UnitLive m_live = m_o.live;
  vexo::test::TestPty m_pty{false};
  Bytes m_line;
  StdinCommands m_input;
  std::atomic<bool> m_quit{false};
};

#include "tests/peers/UnitSimCloud.inc"

std::optional<Options> Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    if (a == "--encipher") {
      o.encipher = true;
    } else if (a == "--no-ack") {
      o.noAck = true;
    } else if (a == "--dup") {
      o.dup = true;
    } else if (a == "--reorder") {
      o.reorder = true;
    } else if (a == "--serial") {
      o.serial = true;
    } else if (a == "--identify") {
      o.identify = true;
    } else if (a == "--no-write-answer") {
      o.noWriteAnswer = true;
    } else if (a == "--no-unit") {
      o.unitPresent = false;
    } else if (a == "--mqtt") {
      o.identity.mqtt = true;
    } else if (!(v = value())) {
      return std::nullopt;
    } else if (a == "--ident") {
      o.ident = std::strtoll(v->c_str(), nullptr, 10);
    } else if (a == "--key") {
      o.key = KeyFromText(*v);
    } else if (a == "--answer-key") {
      o.answerKey = KeyFromText(*v);
    } else if (a == "--drop") {
      o.drop = std::strtod(v->c_str(), nullptr);
    } else if (a == "--drop-seq") {
      const auto colon = v->find(':');
      if (colon == std::string::npos) return std::nullopt;
      o.dropSeq[std::atoi(v->substr(0, colon).c_str())] = std::atoi(v->substr(colon + 1).c_str());
    } else if (a == "--delay") {
      o.delayMs = std::atoi(v->c_str());
    } else if (a == "--seed") {
      o.seed = static_cast<unsigned>(std::strtoul(v->c_str(), nullptr, 10));
    } else if (a == "--peer") {
      o.peerPort = static_cast<std::uint16_t>(std::atoi(v->c_str()));
    } else if (a == "--to") {
      o.to = std::strtoll(v->c_str(), nullptr, 10);
    } else if (a == "--lifetime") {
      o.lifetime = std::atoi(v->c_str());
    } else if (a == "--type") {
      o.identity.type = static_cast<std::uint8_t>(std::atoi(v->c_str()));
    } else if (a == "--layout") {
      o.identity.layout = static_cast<std::uint8_t>(std::atoi(v->c_str()));
    } else if (a == "--features") {
      o.identity.features = static_cast<std::uint8_t>(std::atoi(v->c_str()));
    } else if (a == "--stat-length") {
      o.live.statisticsLength = std::atoi(v->c_str());
    } else if (a == "--wifi-length") {
      o.live.wifiLength = std::atoi(v->c_str());
    } else if (a == "--cloud") {
      o.cloud = *v;
    } else if (a == "--buttons") {
      o.buttons = std::atoi(v->c_str()) != 0;
    } else if (a == "--iap") {
      const auto eq = v->find('=');
      if (eq == std::string::npos) return std::nullopt;
      o.iap.emplace_back(v->substr(0, eq), v->substr(eq + 1));
    } else if (a == "--list-answer") {
      std::istringstream subs(*v);
      for (std::string part; std::getline(subs, part, ',');)
        o.listAnswer.push_back(static_cast<std::uint32_t>(std::strtoul(part.c_str(), nullptr, 10)));
    } else {
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = Parse(argc, argv);
  if (!options) {
    std::cerr << "peer_UnitSim: bad arguments\n";
    return 2;
  }
  try {
    if (!options->cloud.empty()) {
      CloudServer cloud(*options);
      if (!cloud.Open()) return 1;
      cloud.Run();
      std::cout.flush();
      std::_Exit(0);
    }
    if (options->serial) {
      VoiceDevice device(*options);
      if (!device.Open()) return 1;
      device.Run();
      std::cout.flush();
      std::_Exit(0);
    }
    Station station(*options);
    if (!station.Open()) return 1;
    station.Run();
    std::cout.flush();
    std::_Exit(0);  // a stdin reader still blocked must not hold the exit
  } catch (const std::exception& e) {
    std::cerr << "peer_UnitSim: " << e.what() << "\n";
    return 1;
  } catch (...) {
    std::cerr << "peer_UnitSim: installation keys missing\n";
    return 1;
  }
  return 0;
}
