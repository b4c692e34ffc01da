// The outside communication component for tests: owns the component's name on the session bus of
// DBUS_SESSION_BUS_ADDRESS and routes every packet a client sends to the simulated lift unit of
// tests/peers/unit, whose answers go back to each advised sink with the packet's tag. Prints
// "ready" once it owns the name, then a line per call: "call Connect <client>", "call SendPack
// <tag> <state> <hex>" (and "call SendPackDirect ..."), "call Advise", "call Unadvise <cookie>", and "NVWRITE a=<address> v=<value>"
// for each NVRAM byte the unit stores. Commands on stdin, each answered by "ok":
//
//   fail <method> <hresult> [count]   the next count (1) calls of the method answer the hresult
//                                     and do nothing else
//   packet <tag> <hex>                calls Packet on every advised sink
//   notice <value>                    calls Notice on every advised sink
//   unit <knob> <value>               how the unit misbehaves (UnitModel::Set)
//
// Hresults are decimal or 0x hex. Ends on end of stdin.
#include <cstdint>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/link/comm/dbus/CommBus.h"
#include "common/link/lu/MesLU.h"
#include "common/link/lu/PackLU.h"
#include "platform/ipc/Bus.h"
#include "tests/peers/unit/UnitPacketV7.h"

namespace {

using vexo::ipc::Value;
using vexo::ipc::Values;
namespace comm = vexo::comm;

constexpr char kCommandPath[] = "/org/vexo/CommPeer";
constexpr char kCommandInterface[] = "org.vexo.CommPeer";

std::mutex g_lock;  // the state below; the dispatch thread and the command loop
vexo::peers::UnitModel g_unit;
std::map<std::string, std::pair<int, std::int32_t>> g_fail;  // method: count, hresult
std::map<std::uint32_t, std::pair<std::string, std::string>> g_sinks;
std::uint32_t g_nextCookie = 0;

void Say(const std::string& line) {
  static std::mutex out;
  std::lock_guard lock(out);
  std::cout << line << std::endl;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (auto b : bytes) s += {kDigits[b >> 4], kDigits[b & 0xF]};
  return s.empty() ? "-" : s;
}

std::vector<std::uint8_t> FromHex(const std::string& t) {
  std::vector<std::uint8_t> b;
  for (std::size_t i = 0; i + 1 < t.size(); i += 2)
    b.push_back(static_cast<std::uint8_t>(std::stoul(t.substr(i, 2), nullptr, 16)));
  return b;
}

// The scripted failure of the method's next call, when one is due.
std::optional<std::int32_t> Failure(const std::string& method) {
  std::lock_guard lock(g_lock);
  auto it = g_fail.find(method);
  if (it == g_fail.end() || it->second.first <= 0) return std::nullopt;
  --it->second.first;
  return it->second.second;
}

void CallSinks(vexo::ipc::Bus& bus, const char* const (&sig)[3], const Values& args) {
  std::vector<std::pair<std::string, std::string>> sinks;
  {
    std::lock_guard lock(g_lock);
    for (const auto& [cookie, sink] : g_sinks) sinks.push_back(sink);
  }
  for (const auto& [name, path] : sinks) {
    const auto r = bus.Call(name, path, comm::kSinkInterface, sig[0], args, sig[2], std::chrono::seconds(5));
    if (r.status != vexo::ipc::CallStatus::Ok) Say(std::string("callback ") + sig[0] + " failed " + r.error);
  }
}

// The unit's answers to the packet's messages, one packet each, as the component hands them back.
std::vector<std::vector<std::uint8_t>> Route(std::span<const std::uint8_t> bytes) {
  CPackLU pack;
  pack.FromBytes(bytes);
  pack.Decode();
  std::vector<std::vector<std::uint8_t>> out;
  std::lock_guard lock(g_lock);
  std::size_t at = pack.ReadPos();
  CMesLU mes;
  while (pack.MesAt(at, mes)) {
    std::vector<std::string> writes;
    const auto answer = vexo::peers::AnswerNotingWrites(g_unit, mes, writes);
    for (const auto& w : writes) Say(w);
    CPackLU back;
    if (answer && back.Append(answer->Raw())) out.emplace_back(back.Raw().begin(), back.Raw().end());
  }
  return out;
}

// SendPack and SendPackDirect alike: both reach the one unit.
vexo::ipc::Method SendMethod(vexo::ipc::Bus& bus, const char* const (&sig)[3]) {
  const std::string name = sig[0];
  return {sig[0], sig[1], sig[2], [&bus, name](const Values& in) {
            const auto tag = std::get<std::uint32_t>(in[0]);
            const auto& bytes = std::get<std::vector<std::uint8_t>>(in[2]);
            Say("call " + name + " " + std::to_string(tag) + " " + std::to_string(std::get<std::uint32_t>(in[1])) +
                " " + Hex(bytes));
            if (const auto failure = Failure(name)) return Values{*failure};
            for (const auto& answer : Route(bytes)) CallSinks(bus, comm::kPacket, {tag, answer});
            return Values{std::int32_t{vexo::S_OK}};
          }};
}

std::vector<vexo::ipc::Method> ServerMethods(vexo::ipc::Bus& bus) {
  auto hr = [](std::int32_t r) { return Values{r}; };
  return {
      {comm::kConnect[0], comm::kConnect[1], comm::kConnect[2],
       [hr](const Values& in) {
         Say("call Connect " + std::get<std::string>(in[0]));
         return hr(Failure("Connect").value_or(vexo::S_OK));
       }},
      SendMethod(bus, comm::kSendPack),
      SendMethod(bus, comm::kSendPackDirect),
      {comm::kAdvise[0], comm::kAdvise[1], comm::kAdvise[2],
       [](const Values& in) {
         Say("call Advise");
         if (const auto failure = Failure("Advise")) return Values{*failure, std::uint32_t{0}};
         std::lock_guard lock(g_lock);
         g_sinks[++g_nextCookie] = {std::get<std::string>(in[0]), std::get<std::string>(in[1])};
         return Values{vexo::S_OK, g_nextCookie};
       }},
      {comm::kUnadvise[0], comm::kUnadvise[1], comm::kUnadvise[2],
       [hr](const Values& in) {
         const auto cookie = std::get<std::uint32_t>(in[0]);
         Say("call Unadvise " + std::to_string(cookie));
         std::lock_guard lock(g_lock);
         g_sinks.erase(cookie);
         return hr(vexo::S_OK);
       }},
  };
}

// One command line; runs on the name's dispatch thread, which alone may call the sinks.
void RunCommand(vexo::ipc::Bus& bus, const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "fail") {
    std::string method, code;
    int count = 1;
    in >> method >> code >> count;
    std::lock_guard lock(g_lock);
    g_fail[method] = {count, static_cast<std::int32_t>(std::stoll(code, nullptr, 0))};
  } else if (verb == "packet") {
    std::uint32_t tag = 0;
    std::string hex;
    in >> tag >> hex;
    CallSinks(bus, comm::kPacket, {tag, FromHex(hex)});
  } else if (verb == "notice") {
    std::uint32_t value = 0;
    in >> value;
    CallSinks(bus, comm::kNotice, {value});
  } else if (verb == "unit") {
    std::string knob, value;
    in >> knob >> value;
    std::lock_guard lock(g_lock);
    g_unit.Set(knob, value);
  }
}

}  // namespace

int main() {
  auto bus = vexo::ipc::Bus::Session(comm::kServiceName);
  auto commands = vexo::ipc::Bus::Session();
  if (!bus || !commands) {
    Say("no bus");
    return 1;
  }
  auto object = bus->Export(comm::kServerPath, comm::kServerInterface, ServerMethods(*bus));
  auto trigger =
      bus->Export(kCommandPath, kCommandInterface, {{"Command", "s", "", [&bus](const Values& in) {
                                                       RunCommand(*bus, std::get<std::string>(in[0]));
                                                       return Values{};
                                                     }}});
  if (!object || !trigger) {
    Say("no object");
    return 1;
  }
  Say("ready");
  const std::string self = bus->UniqueName();
  for (std::string line; std::getline(std::cin, line);) {
    const auto r = commands->Call(self, kCommandPath, kCommandInterface, "Command", {line}, "",
                                  std::chrono::seconds(60));
    Say(r.status == vexo::ipc::CallStatus::Ok ? "ok" : "failed " + r.error);
  }
  return 0;
}
