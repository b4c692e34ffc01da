// The dispatch server on this computer for tests: owns the server's name on the session bus of
// DBUS_SESSION_BUS_ADDRESS and answers every method of the server's interface. Prints "ready"
// once it owns the name, then a line per call: "call <method> <arguments>", the passwords of
// ChangeUser and Connect2 masked as "***" ("-" when empty). Commands on stdin (each answered by
// "ok"; the callbacks first by "callback <method> <result>" per advised sink):
//
//   result <method> <hresult> [<output>...]   what the method answers from now on
//   indexed <method> <hresult> [<output>...]  adds the answer to a call whose first argument is
//                                             the next index (1, 2, ...); other calls get result
//   hang <method> <ms>                        the method answers only after ms (at most 10000)
//   packet <kind> <id> <bytes>                calls Packet on every advised sink
//   event <key> <lift> <date> <bytes> <f1> <f2> <f3> <f4> <f5> <text> <value>
//   tooldata <unit> <bytes>
//   password <method> <text>                  "password same" when the method's last password
//                                             was the text, else "password differs"
//   unit <lift> <knob> <value>                how the lift's unit misbehaves (tests/peers/unit)
//
// The lift units (type 6 each) answer the tools: a SendMsg that no "result" scripts is answered
// by ToolData callbacks with the unit's answers, after the unit's delay.
//
// The callbacks come from the connection that owns the server's name, as a real server's do: the
// console's sinks take no call from anyone else.
//
// Values are written as decimal numbers (hresults also as 0x...), texts without blanks ("-" is
// empty), bytes as hex digits and arrays of numbers as "1,2,3" ("-" is empty for both). Methods
// without a result answer S_OK with zero values. Ends on end of stdin.
//
// Options give Connect2 and ReConnect their answer until a "result" command replaces it:
//   --struct FILE (the structure text, UTF-8), --lifts N, --ident X, --mode M, --rights a,b,...
// (numbers decimal or 0x hex). --users FILE: GetUsers answers the file's text (UTF-8, blanks and
// all) until a "result" replaces it. --saved DIR: each SetStructAndUsers also writes its two
// texts to DIR/structure.xml and DIR/users.xml (an empty text, "unchanged", writes nothing) and
// prints "saved".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/link/dsp/dbus/DspBus.h"
#include "platform/ipc/Bus.h"
#include "tests/peers/unit/UnitPark.h"

namespace {

using vexo::ipc::Value;
using vexo::ipc::Values;
namespace dsp = vexo::dsp;

constexpr char kCallbackPath[] = "/org/vexo/VEXODspPeer";
constexpr char kCallbackInterface[] = "org.vexo.VEXODspPeer";

std::mutex g_out;

void Say(const std::string& line) {
  std::lock_guard lock(g_out);
  std::cout << line << std::endl;
}

std::string Token(const Value& v) {
  std::ostringstream s;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::string>) {
          s << (x.empty() ? "-" : x);
        } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
          if (x.empty()) s << "-";
          static constexpr char kDigits[] = "0123456789ABCDEF";
          for (auto b : x) s << kDigits[b >> 4] << kDigits[b & 0xF];
        } else if constexpr (std::is_same_v<T, std::vector<std::uint32_t>>) {
          if (x.empty()) s << "-";
          for (std::size_t i = 0; i < x.size(); ++i) s << (i ? "," : "") << x[i];
        } else {
          s << x;
        }
      },
      v);
  return s.str();
}

// One value of the type from its token; false when it does not read.
bool Parse(const std::string& type, const std::string& t, Value& out) {
  try {
    if (type == "i") {
      out = static_cast<std::int32_t>(std::stoll(t, nullptr, 0));
    } else if (type == "u") {
      out = static_cast<std::uint32_t>(std::stoull(t, nullptr, 0));
    } else if (type == "x") {
      out = static_cast<std::int64_t>(std::stoll(t, nullptr, 0));
    } else if (type == "d") {
      out = std::stod(t);
    } else if (type == "s") {
      out = t == "-" ? std::string() : t;
    } else if (type == "ay") {
      std::vector<std::uint8_t> b;
      if (t != "-") {
        if (t.size() % 2) return false;
        for (std::size_t i = 0; i < t.size(); i += 2)
          b.push_back(static_cast<std::uint8_t>(std::stoul(t.substr(i, 2), nullptr, 16)));
      }
      out = b;
    } else {
      std::vector<std::uint32_t> a;
      if (t != "-") {
        std::istringstream in(t);
        std::string part;
        while (std::getline(in, part, ',')) a.push_back(static_cast<std::uint32_t>(std::stoul(part)));
      }
      out = a;
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// The values of the signature from the tokens; missing or unreadable ones are zero or empty.
Values ParseAll(const std::string& signature, const std::vector<std::string>& tokens) {
  bool ok = false;
  const auto types = vexo::ipc::SplitSignature(signature, ok);
  Values out;
  for (std::size_t i = 0; i < types.size(); ++i) {
    Value v;
    const bool empty = types[i] == "s" || types[i][0] == 'a';
    if (i >= tokens.size() || !Parse(types[i], tokens[i], v)) Parse(types[i], empty ? "-" : "0", v);
    out.push_back(v);
  }
  return out;
}

struct Script {
  std::vector<std::string> result;  // the hresult and the outputs
  std::vector<std::vector<std::string>> indexed;  // by the first argument, from 1
  int delayMs = 0;
};

// Where ChangeUser and Connect2 carry a password; it is never printed.
int PasswordIndex(std::string_view method) {
  if (method == "ChangeUser") return 1;
  if (method == "Connect2") return 2;
  return -1;
}

std::mutex g_lock;
std::map<std::string, Script> g_scripts;
std::map<std::string, std::string> g_passwords;  // the last one each method got
std::map<std::uint32_t, std::pair<std::string, std::string>> g_sinks;
std::uint32_t g_nextCookie = 0;

// The connect's answer from the command line.
struct ConnectAnswer {
  std::string structure;
  std::optional<std::string> users;
  std::string savedDir;
  std::vector<std::uint32_t> rights;
  std::uint32_t mode = 0, lifts = 0, ident = 0;
};
ConnectAnswer g_connect;
vexo::peers::UnitPark g_units;
// Asks for a callback on the server's own connection (set once the bus is up); any thread.
std::function<void(const std::string&, const std::string&)> g_callBack;

std::string HexOf(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (const auto b : bytes) s += {kDigits[b >> 4], kDigits[b & 15]};
  return s;
}

// The unit's answers to a tool's request, each a ToolData callback once the method has returned.
void AnswerUnit(const Values& in) {
  const auto lift = std::get<std::uint32_t>(in[0]);
  const auto& bytes = std::get<std::vector<std::uint8_t>>(in[2]);
  for (const auto& reply : g_units.Answer(lift, bytes))
    std::thread([lift, reply] {
      std::this_thread::sleep_for(reply.delay);
      g_callBack("ToolData", std::to_string(lift) + " " + HexOf(reply.bytes));
    }).detach();
}

bool ParseOptions(int argc, char** argv) {
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc) return false;
    const std::string k = argv[i], v = argv[i + 1];
    const auto number = [&] { return static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 0)); };
    const auto whole = [&](std::string& out) {
      std::ifstream in(v, std::ios::binary);
      if (!in) return false;
      std::ostringstream all;
      all << in.rdbuf();
      out = all.str();
      return true;
    };
    if (k == "--struct") {
      if (!whole(g_connect.structure)) return false;
    } else if (k == "--users") {
      std::string text;
      if (!whole(text)) return false;
      g_connect.users = text;
    } else if (k == "--saved") {
      g_connect.savedDir = v;
    } else if (k == "--lifts") {
      g_connect.lifts = number();
    } else if (k == "--ident") {
      g_connect.ident = number();
    } else if (k == "--mode") {
      g_connect.mode = number();
    } else if (k == "--rights") {
      Value a;
      if (!Parse("au", v, a)) return false;
      g_connect.rights = std::get<std::vector<std::uint32_t>>(a);
    } else {
      return false;
    }
  }
  return true;
}

// Connect2 ("iusauuuu") and ReConnect ("isauuuu") from the command line's answer.
Values ConnectValues(std::string_view method) {
  const ConnectAnswer& c = g_connect;
  if (method == "Connect2")
    return {std::int32_t{0}, std::uint32_t{0}, c.structure, c.rights, c.mode, c.lifts, c.ident};
  return {std::int32_t{0}, c.structure, c.rights, c.mode, std::uint32_t{0}, c.ident};
}

// The text into the folder under the name, through a temporary file and a rename.
void SaveText(const std::string& name, const std::string& text) {
  if (text.empty()) return;
  const std::string path = g_connect.savedDir + "/" + name;
  {
    std::ofstream out(path + ".tmp", std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::rename((path + ".tmp").c_str(), path.c_str());
}

Values Answer(const dsp::MethodSig& m, const Values& in) {
  const int secret = PasswordIndex(m.name);
  std::string line = "call " + std::string(m.name);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const bool masked = int(i) == secret && !std::get<std::string>(in[i]).empty();
    line += " " + (masked ? std::string("***") : Token(in[i]));
  }
  Say(line);
  Script script;
  {
    std::lock_guard lock(g_lock);
    if (secret >= 0 && std::size_t(secret) < in.size())
      g_passwords[std::string(m.name)] = std::get<std::string>(in[std::size_t(secret)]);
    if (m.name == "Advise") {
      g_sinks[++g_nextCookie] = {std::get<std::string>(in[0]), std::get<std::string>(in[1])};
      return {std::int32_t{0}, g_nextCookie};
    }
    if (m.name == "Unadvise") g_sinks.erase(std::get<std::uint32_t>(in[0]));
    const auto it = g_scripts.find(std::string(m.name));
    if (it != g_scripts.end()) {
      script = it->second;
    } else if (m.name == "Connect2" || m.name == "ReConnect") {
      return ConnectValues(m.name);
    } else if (m.name == "GetUsers" && g_connect.users) {
      return {std::int32_t{0}, *g_connect.users};
    }
    if (m.name == "SendMsg" && it == g_scripts.end() && g_callBack) AnswerUnit(in);
    if (m.name == "SetStructAndUsers" && !g_connect.savedDir.empty()) {
      SaveText("structure.xml", std::get<std::string>(in[0]));
      SaveText("users.xml", std::get<std::string>(in[1]));
      Say("saved");
    }
  }
  if (script.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(script.delayMs));
  const auto* index = in.empty() ? nullptr : std::get_if<std::uint32_t>(&in[0]);
  if (index && *index >= 1 && *index <= script.indexed.size())
    return ParseAll(std::string(m.out), script.indexed[*index - 1]);
  return ParseAll(std::string(m.out), script.result);
}

void CallSinks(vexo::ipc::Bus& bus, const std::string& method, const std::vector<std::string>& tokens) {
  const auto* m = dsp::FindMethod(dsp::kSinkMethods, method);
  const Values args = ParseAll(std::string(m->in), tokens);
  std::vector<std::pair<std::string, std::string>> sinks;
  {
    std::lock_guard lock(g_lock);
    for (const auto& [cookie, sink] : g_sinks) sinks.push_back(sink);
  }
  for (const auto& [name, path] : sinks) {
    const auto r = bus.Call(name, path, dsp::kSinkInterface, method, args, "i", std::chrono::seconds(5));
    Say("callback " + method + " " +
        (r.status == vexo::ipc::CallStatus::Ok ? Token(r.values[0]) : "failed " + r.error));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!ParseOptions(argc, argv)) {
    Say("usage: peer_DispServer [--struct FILE] [--lifts N] [--ident X] [--mode M] [--rights a,b,...] "
        "[--users FILE] [--saved DIR]");
    return 2;
  }
  auto bus = vexo::ipc::Bus::Session(dsp::kServiceName);
  auto calls = vexo::ipc::Bus::Session();  // the command loop's, which asks for the callbacks
  if (!bus || !calls) {
    Say("no bus");
    return 1;
  }
  std::vector<vexo::ipc::Method> methods;
  for (const auto& m : dsp::kServerMethods)
    methods.push_back({std::string(m.name), std::string(m.in), std::string(m.out),
                       [&m](const Values& in) { return Answer(m, in); }});
  auto object = bus->Export(dsp::kServerPath, dsp::kServerInterface, std::move(methods));
  // The callbacks are made on the name's own connection, from its dispatch thread (the one thread
  // that may use it while it dispatches): the command loop asks for them through this method.
  auto trigger = bus->Export(kCallbackPath, kCallbackInterface,
                             {{"Callback", "ss", "", [&bus](const Values& in) {
                                 std::istringstream tokensIn(std::get<std::string>(in[1]));
                                 std::vector<std::string> tokens;
                                 for (std::string t; tokensIn >> t;) tokens.push_back(t);
                                 CallSinks(*bus, std::get<std::string>(in[0]), tokens);
                                 return Values{};
                               }}});
  if (!object || !trigger) {
    Say("no object");
    return 1;
  }
  const std::string self = bus->UniqueName();
  std::mutex callsMutex;  // the command loop and the units' answers share the connection
  const auto callBack = [&](const std::string& method, const std::string& rest) {
    std::lock_guard lock(callsMutex);
    const auto r = calls->Call(self, kCallbackPath, kCallbackInterface, "Callback", {method, rest}, "",
                               std::chrono::seconds(60));
    if (r.status != vexo::ipc::CallStatus::Ok) Say("callback " + method + " failed " + r.error);
  };
  g_callBack = callBack;
  Say("ready");

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) tokens.push_back(t);
    if (command == "result" && !tokens.empty()) {
      std::lock_guard lock(g_lock);
      g_scripts[tokens[0]].result.assign(tokens.begin() + 1, tokens.end());
    } else if (command == "indexed" && !tokens.empty()) {
      std::lock_guard lock(g_lock);
      g_scripts[tokens[0]].indexed.emplace_back(tokens.begin() + 1, tokens.end());
    } else if (command == "hang" && tokens.size() == 2) {
      std::lock_guard lock(g_lock);
      g_scripts[tokens[0]].delayMs = std::min(std::atoi(tokens[1].c_str()), 10000);
    } else if (command == "packet" || command == "event" || command == "tooldata") {
      const std::string method = command == "packet" ? "Packet" : command == "event" ? "Event" : "ToolData";
      std::string rest;
      for (const auto& t : tokens) rest += t + " ";
      callBack(method, rest);
    } else if (command == "unit") {
      std::string rest;
      for (const auto& t : tokens) rest += t + " ";
      if (!g_units.Command(rest)) Say("no such unit knob");
    } else if (command == "password" && tokens.size() == 2) {
      std::lock_guard lock(g_lock);
      const auto it = g_passwords.find(tokens[0]);
      Say(it != g_passwords.end() && it->second == (tokens[1] == "-" ? "" : tokens[1]) ? "password same"
                                                                                       : "password differs");
    }
    Say("ok");
  }
  std::fflush(stdout);
  std::_Exit(0);  // a hanging answer may still sleep on the dispatch thread
}
