// The dispatch-server simulator's own side: the lift park it serves, the stream of lift events
// that peer_DispPeer --script sends from its stdin, and what the console needs to reach it.
//
//   peer_ParkSim park --out FILE [--lifts N] [--streets S] [--ident X] [--with-users] [--keytab]
//                     [--domain 1]
//       writes the park's structure text, each lift in its street's lift group; the point of the
//       group view gets its groups (a group per street, one per house inside) as the console's
//       automatic grouping makes them; with users, the users tables inside "PULT" (the remote
//       road's administrator); prints
//       "LIFTS <n> STREETS <s> IDENT <x>"; the park's alarm clock rings three
//       minutes after it was written. --keytab also writes the earlier console's key table
//       "KeyTab.Txt" beside FILE (three keys), so that FILE named Korvane.XML, of another shape
//       than the served park, is a structure the configuration console can import
//   peer_ParkSim users --out FILE [--lifts N] [--streets S]
//       writes the park's users document ("Protect"); prints "USERS <n> GROUPS <g>"
//   peer_ParkSim events [--lifts N] [--park FILE] [--seed K] [--period-ms M | --rate R] [--ticks T]
//                       [--key-base B] [--journal FILE] [--checkpoints FILE] [--control FILE]
//       prints the command lines tick by tick, one tick every M ms (default 500) on the steady
//       clock, or R ticks a second (an event each, with its lift's state packets; their stamps then
//       carry milliseconds), for T ticks (default: until stdout closes); with a park file, first the command
//       that makes the server's data port serve it as the structure (kind 1); the first tick
//       begins with the server's table of every lift it follows. The events' keys follow B
//       (default: the present second times 1000). --bad garbage,cut,repeat (any of them) adds,
//       every --bad-every ticks (20), a message of noise, an event cut in the middle, an event
//       repeated under its key. --journal appends every event sent (not the noise) to FILE, the
//       server's journal that peer_DispPeer --journal answers selections from. --checkpoints
//       appends to FILE what each alarmed lift's unit recorded at its fault (message 41, the long
//       and the short form in turn), which peer_DispPeer --checkpoints answers selections from.
//       --control FILE: the lines appended to FILE go out after the next tick as they stand,
//       except "console-event <hex>" (peer_DispPeer --console-events), a console's own event,
//       which goes out and into the journal under the next key.
//   peer_ParkSim keys
//       gives the machine profile random installation keys where it has none (a fresh install)
//   peer_ParkSim own --data DIR
//       prints "OWN" when the console's connection list in DIR holds a connection of the user's
//       own (any but the simulator's), else "NONE"
//   peer_ParkSim connect --data DIR --port P --data-port D [--tool-port T] --user U [--name NAME]
//                        [--reconnect S] [--short-dial 0|1] [--domain 1]
//       without connections of the user's own, writes the simulator's (127.0.0.1, the ports, the
//       user, the reconnect countdown of S seconds, default 10, and when given the console's
//       short form of the lift control window; with --domain 1 a domain connection, whose lifts
//       the park made with --domain 1 carry unit numbers) into the list and prints
//       "CONNECTION <name>"; else changes nothing, prints "OWN"
//   peer_ParkSim units [--port P] [--until-eof]
//       plays the park's lift units on the server's port for tool links (127.0.0.1:P, default: a
//       port of the system's choosing); prints "TOOLS <port>", then answers until it is ended:
//       every frame with a number is acknowledged, and a terminal list request (kind 4, subkind 3,
//       byte 0x80) is answered by the unit it names and by its terminal devices 1 and 2 (of the
//       1 to 3 the park lists for a house's first lift), as a unit does. A unit with a number of
//       its own (a domain's lift: its lift number) is instead the lift-unit model of its lift's
//       type (layout 2 on type 12): it answers the configurator's identification and its
//       parameter memory, kept for the run, and prints "WRITE a=<address> n=<count> u=<unit>"
//       and "SAVE u=<unit>"; it answers the firmware loader from the model's IAP module, its
//       pages also kept for the run. Any unit answers the NVRAM tool's packet frames (kind 4, subkind 1)
//       from the lift-unit model of its lift's type, printing "NVWRITE a=<address> v=<value>
//       u=<unit>" for each byte stored. The park's lifts carry
//       no key of their own: frames go under the all-zero key, or the installation's default key
//       when they came under that. --until-eof: it ends when its standard input does
//   peer_ParkSim seed --park FILE [--lifts N] [--days D] [--tick-s S] [--seed K]
//       prints the SQL that fills the journal database with the park and the last D days (3) of its
//       events, a tick every S seconds (60), with idle faults and drive statistics for the
//       reports; see ParkSeed.inc
//   peer_ParkSim image --out PATH
//       writes the firmware image file the units' IAP modules take (hardware part 0x2A, 16 KiB,
//       its "IFD" descriptor matching them), as the firmware loader Flasmo loads it
//   peer_ParkSim key --user U --password-file F --key-file K
//       writes the link key the console derives for the user and password (no team, profile or
//       system key) into the file K, owner-only, for the server's --key
//
// The password comes from a file so that no command line shows it; the key goes to a file for
// the same reason.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <thread>

#include "common/link/crypto/Digest.h"
#include "common/link/crypto/LinkKey.h"
#include "common/link/crypto/SystemKeys.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/v7/PackV7.h"
#include "console/lifttools/voice/MultiGGS.h"
#include "console/model/ListDisp.h"
#include "console/model/ParPultC.h"
#include "console/model/Punct.h"
#include "console/model/LiftB.h"
#include "console/model/Root.h"
#include "console/model/RootB.h"
#include "console/users/LocalPassw.h"
#include "platform/codec/G723Codec.h"
#include "platform/net/Socket.h"
#include "platform/profile/AppProfile.h"
#include "platform/profile/Profile.h"
#include "platform/text/Text.h"
#include "platform/time/LocalTime.h"
#include "platform/time/OleDate.h"
#include "tests/peers/ParkSim.h"
#include "tests/peers/unit/ParamLive.h"
#include "tests/peers/unit/UnitModel.h"
#include "tests/peers/unit/UnitPacketV7.h"

namespace {

using Args = std::map<std::string, std::string>;

bool ParseArgs(int argc, char** argv, Args& out) {
  for (int i = 2; i < argc; i += 2) {
    if (std::strcmp(argv[i], "--with-users") == 0 || std::strcmp(argv[i], "--until-eof") == 0 ||
        std::strcmp(argv[i], "--keytab") == 0) {
      out[argv[i] + 2] = "1";  // a switch without a value
      --i;
      continue;
    }
    if (std::strncmp(argv[i], "--", 2) != 0 || i + 1 >= argc) return false;
    out[argv[i] + 2] = argv[i + 1];
  }
  return true;
}

int Number(const Args& a, const std::string& name, int fallback) {
  const auto it = a.find(name);
  return it == a.end() ? fallback : std::atoi(it->second.c_str());
}

std::string Text(const Args& a, const std::string& name) {
  const auto it = a.find(name);
  return it == a.end() ? std::string() : it->second;
}

std::optional<std::string> WithGroups(const std::string& park);

int Park(const Args& a) {
  vexo::sim::ParkShape shape;
  shape.lifts = Number(a, "lifts", shape.lifts);
  shape.streets = Number(a, "streets", shape.streets);
  shape.ident = static_cast<std::uint32_t>(std::strtoul(Text(a, "ident").c_str(), nullptr, 10));
  // The alarm clock rings a few minutes after the park is made, so that a run shows it.
  if (const auto now = vexo::OleDate::Now().ToParts()) {
    const int at = (now->hour * 3600 + now->minute * 60 + now->second + 3 * 60) % 86400;
    shape.alarmAt =
        std::to_wstring(at / 3600) + L":" + std::to_wstring(at / 60 % 60) + L":" + std::to_wstring(at % 60);
  }
  shape.domain = Number(a, "domain", 0) != 0;
  const std::string out = Text(a, "out");
  if (out.empty() || shape.lifts < 1 || shape.streets < 1 || shape.streets > shape.lifts) return 2;
  const auto text = WithGroups(vexo::sim::ParkText(shape, !Text(a, "with-users").empty()));
  if (!text) return 1;
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file << *text;
  if (!file.flush()) {
    std::cerr << "cannot write " << out << "\n";
    return 1;
  }
  if (!Text(a, "keytab").empty()) {
    // "Number;Owner;Level;Prefix;Comm", one key a line.
    std::ofstream keys(std::filesystem::path(out).parent_path() / "KeyTab.Txt",
                       std::ios::binary | std::ios::trunc);
    keys << "901;Korvane;1;1;service\n902;Korvane;2;1;service\n903;Korvane;3;2;spare\n";
    if (!keys.flush()) return 1;
  }
  // The server counts every device of the structure, the slots' intercom-only devices too.
  std::printf("LIFTS %d STREETS %d IDENT %u DEVICES %d\n", shape.lifts, shape.streets,
              vexo::sim::ParkIdent(shape), shape.lifts + vexo::sim::ParkSlots(shape));
  return 0;
}

int Users(const Args& a) {
  vexo::sim::ParkShape shape;
  shape.lifts = Number(a, "lifts", shape.lifts);
  shape.streets = Number(a, "streets", shape.streets);
  const std::string out = Text(a, "out");
  if (out.empty() || shape.lifts < 1 || shape.streets < 1 || shape.streets > shape.lifts) return 2;
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file << vexo::sim::ParkUsersText(shape);
  if (!file.flush()) {
    std::cerr << "cannot write " << out << "\n";
    return 1;
  }
  std::printf("USERS 4 GROUPS %d\n", std::min(shape.streets, 32));
  return 0;
}

// Lines that a broken server would send, now and then among the good ones: messages of random
// bytes, an event record cut in the middle, an event again under the key it had.
class BadInput {
 public:
  bool Parse(const std::string& kinds, int every) {
    std::istringstream in(kinds);
    for (std::string k; std::getline(in, k, ',');) {
      if (k == "garbage")
        m_garbage = true;
      else if (k == "cut")
        m_cut = true;
      else if (k == "repeat")
        m_repeat = true;
      else
        return false;
    }
    m_every = every;
    return every > 0;
  }

  void Spoil(std::vector<std::string>& lines) {
    if (!(m_garbage || m_cut || m_repeat)) return;
    std::string event;
    for (const auto& l : lines)
      if (l.rfind("raw 07", 0) == 0) event = l;
    if (++m_tick % m_every != 0) return;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (m_garbage) {
      // A message of type 7 or 8 whose body is noise.
      std::string line = std::uniform_int_distribution<int>(0, 1)(m_random) ? "raw 07" : "raw 08";
      const int n = std::uniform_int_distribution<int>(0, 60)(m_random);
      for (int i = 0; i < 2 * n; ++i) line += kDigits[std::uniform_int_distribution<int>(0, 15)(m_random)];
      lines.push_back(line);
    }
    if (m_cut && !event.empty()) {
      // Whole bytes only: the script reads pairs of digits.
      const std::size_t digits = (event.size() - 4) / 4 * 2;
      lines.push_back(event.substr(0, 4 + digits));
    }
    if (m_repeat && !m_last.empty()) lines.push_back(m_last);
    if (!event.empty()) m_last = event;
  }

 private:
  bool m_garbage = false, m_cut = false, m_repeat = false;
  int m_every = 20;
  long long m_tick = 0;
  std::string m_last;
  std::mt19937 m_random{99};
};

constexpr char kConsoleEvent[] = "console-event ";

int Events(const Args& a) {
  const int lifts = Number(a, "lifts", 300);
  const int rate = Number(a, "rate", 0);
  // A rate paces the ticks to the microsecond; without one, the period in milliseconds.
  const std::chrono::microseconds period =
      rate > 0 ? std::chrono::microseconds(std::max(1, 1'000'000 / rate))
               : std::chrono::microseconds(std::chrono::milliseconds(Number(a, "period-ms", 500)));
  const auto step =
      rate > 0 ? std::chrono::nanoseconds(1'000'000'000LL / rate) : std::chrono::nanoseconds(period);
  const long long ticks = Number(a, "ticks", 0);
  if (lifts < 1 || period.count() < 0 || rate < 0) return 2;
  if (const std::string park = Text(a, "park"); !park.empty()) {
    std::ifstream in(park, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return 1;
    // The command takes the rest of its line: the park's line breaks sit only between tags.
    std::erase(text, '\n');
    std::erase(text, '\r');
    std::printf("datatext 1 %s\n", text.c_str());
  }
  // Keys go on from the present second: a restarted server never gives a key it gave before.
  const std::string keyBase = Text(a, "key-base");
  const std::uint64_t base = keyBase.empty() ? static_cast<std::uint64_t>(std::time(nullptr)) * 1000u
                                             : std::strtoull(keyBase.c_str(), nullptr, 10);
  vexo::sim::ParkEvents events(lifts, static_cast<unsigned>(Number(a, "seed", 1)), period, base);
  BadInput bad;
  if (!bad.Parse(Text(a, "bad"), Number(a, "bad-every", 20))) return 2;
  std::ofstream journal, checkPoints;
  if (const std::string file = Text(a, "journal"); !file.empty()) {
    journal.open(file, std::ios::binary | std::ios::app);
    if (!journal) return 1;
  }
  if (const std::string file = Text(a, "checkpoints"); !file.empty()) {
    checkPoints.open(file, std::ios::binary | std::ios::app);
    if (!checkPoints) return 1;
  }
  // Commands for the server (the stop order "close" among them) that scripts/park-sim.sh appends to
  // a file while the stream runs: each whole line goes out after the tick's events.
  std::ifstream control;
  std::string controlRest;
  if (const std::string file = Text(a, "control"); !file.empty()) {
    control.open(file, std::ios::binary);
    if (!control) return 1;
  }
  auto next = std::chrono::steady_clock::now();
  for (long long t = 0; ticks == 0 || t < ticks; ++t) {
    // A paced stream stamps its events to the millisecond, so that a console on this machine can
    // tell how long after its stamp it handled each.
    auto lines = events.Tick(rate > 0 ? vexo::LocalOleDateExact(std::chrono::system_clock::now())
                                      : vexo::OleDate::Now());
    if (journal.is_open()) {
      for (const auto& line : lines)
        if (line.rfind("raw 07", 0) == 0) journal << line << '\n';
      // Whole lines only: the server reads the file while it grows.
      journal.flush();
    }
    for (const auto& line : events.TakeCheckPoints()) {
      if (!checkPoints.is_open()) continue;
      checkPoints << line << '\n';
      checkPoints.flush();
    }
    bad.Spoil(lines);
    if (control.is_open()) {
      control.clear();  // the end of what was there: more may come
      for (char c; control.get(c);) {
        if (c != '\n') {
          controlRest += c;
          continue;
        }
        if (controlRest.rfind(kConsoleEvent, 0) == 0) {
          const std::string event = events.ConsoleEvent(controlRest.substr(sizeof kConsoleEvent - 1));
          if (!event.empty()) lines.push_back(event);
          if (!event.empty() && journal.is_open()) journal << event << '\n' << std::flush;
        } else if (!controlRest.empty()) {
          lines.push_back(controlRest);
        }
        controlRest.clear();
      }
    }
    for (const auto& line : lines) std::printf("%s\n", line.c_str());
    next += step;
    auto now = std::chrono::steady_clock::now();
    // A paced stream writes its lines out before each pause, not after every tick.
    if (rate == 0 || next > now) {
      // A closed pipe (the peer has ended) ends the stream.
      if (std::fflush(stdout) != 0 || std::ferror(stdout)) return 0;
      now = std::chrono::steady_clock::now();
    }
    // After a pause (the process stopped) the ticks missed are not made up in a burst; a paced
    // stream makes up a short lag (a slow write) to keep its rate.
    const auto slack = rate > 0 ? std::chrono::nanoseconds(std::chrono::milliseconds(100)) : step;
    if (next + slack < now) next = now;
    if (next > now) std::this_thread::sleep_until(next);
  }
  if (std::fflush(stdout) != 0) return 0;
  return 0;
}

int Keys() {
  vexo::ProfileStore store = vexo::ProfileStore::Open(vexo::Hive::Machine);
  std::random_device random;
  const auto fresh = [&] {
    vexo::ProfileBytes bytes(16);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
  };
  for (const wchar_t* name :
       {vexo::kSystemCipherKeyValue, vexo::kPhraseKeyValue, vexo::kDeriveStartValue,
        vexo::kConsoleSettingsKeyValue, vexo::kSerialLinkKeyValue, vexo::kCloudGuestValue}) {
    if (store.GetBinary(vexo::kKeysProfileKey, name)) continue;
    if (!store.SetBinary(vexo::kKeysProfileKey, name, fresh())) return 1;
  }
  if (!store.GetText(vexo::kKeysProfileKey, vexo::kDefaultLinkKeyValue)) {
    CLinkKey key;
    const auto bytes = fresh();
    std::copy(bytes.begin(), bytes.end(), key.m_key.begin());
    if (!store.SetText(vexo::kKeysProfileKey, vexo::kDefaultLinkKeyValue, key.ToHex())) return 1;
  }
  return 0;
}

// Reports of the connection list go to stderr.
class StderrShell : public vexo::ConsoleShell {
 public:
  void PutErr(const std::wstring& text, std::uint32_t code, bool) override {
    std::cerr << vexo::ToUtf8(text) << " " << code << "\n";
  }
  void Put(const std::wstring& text) override { std::cerr << vexo::ToUtf8(text) << "\n"; }
  void InfoMsg(const std::wstring& text, bool, int) override { Put(text); }
  std::wstring CloudHost() const override { return {}; }
  void SetServerAddress(const IPv4Bytes&) override {}
  void StopBox(const std::wstring& text) override { Put(text); }
  void DropAlarm(CLift&) override {}
  std::wstring DataFolder() const override { return {}; }
  bool NoShowEventFromDisable() const override { return false; }
};

// The park with the group point's groups laid out by the console's own automatic grouping, in a
// root that goes nowhere; the rest of the text as it was.
std::optional<std::string> WithGroups(const std::string& park) {
  StderrShell shell;
  CRoot root(RootEnv{&shell, nullptr}, nullptr);
  root.XMLCreateDoc();
  root.XMLLoadText(vexo::FromUtf8(park));
  bool any = false;
  for (CNodeB* node : root.m_children) {
    auto* point = dynamic_cast<CPunct*>(node);
    if (!point || point->GetViewKind() != vexo::sim::kGroupViewKind) continue;
    if (!point->AutoBuildGroups(vexo::sim::kParkGroupMapWidth, vexo::sim::kParkGroupMapHeight, false)) {
      std::cerr << "the group point's lifts do not fit its map\n";
      return std::nullopt;
    }
    any = true;
  }
  if (!any) return park;
  return root.m_document.TextUtf8(vexo::XmlLayout::Raw);
}

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

constexpr char kDefaultName[] = "ParkSim";

// Whether the list holds a connection other than the simulator's.
bool HasOwn(const CListDisp& list, const std::wstring& name) {
  for (const auto& pult : list.Pults)
    if (pult->Name != name) return true;
  return false;
}

std::wstring NameArg(const Args& a) {
  return vexo::FromUtf8(Text(a, "name").empty() ? kDefaultName : Text(a, "name"));
}

// The console's default local password, from the first line of an owner-only file, when the user
// hive holds none; the password itself is never printed.
int Passw(const Args& a) {
  const std::string file = Text(a, "file");
  if (file.empty()) return 2;
  vexo::AppProfile profile = vexo::AppProfile::Zarvo();
  if (!profile.GetProfileString(vexo::passw::kSection, vexo::passw::kKeyDefault).empty()) {
    std::printf("KEPT\n");
    return 0;
  }
  std::ifstream in(file);
  std::string line;
  if (!std::getline(in, line) || line.empty()) return 1;
  const auto value = vexo::passw::MakePasswValue(vexo::FromUtf8(line));
  if (!value || !profile.WriteProfileString(vexo::passw::kSection, vexo::passw::kKeyDefault, *value))
    return 1;
  std::printf("SET\n");
  return 0;
}

int Own(const Args& a) {
  if (Text(a, "data").empty()) return 2;
  StderrShell shell;
  CListDisp list(Text(a, "data"), vexo::SettingsEnv{&shell, nullptr});
  list.Open();
  std::printf("%s\n", HasOwn(list, NameArg(a)) ? "OWN" : "NONE");
  return 0;
}

int Connect(const Args& a) {
  const std::string data = Text(a, "data");
  const std::wstring name = NameArg(a), user = vexo::FromUtf8(Text(a, "user"));
  const int port = Number(a, "port", 0), dataPort = Number(a, "data-port", 0),
            toolPort = Number(a, "tool-port", 0);
  if (data.empty() || user.empty() || port <= 0 || port > 65535 || dataPort < 0 || dataPort > 65535 ||
      toolPort < 0 || toolPort > 65535)
    return 2;

  StderrShell shell;
  CListDisp list(data, vexo::SettingsEnv{&shell, nullptr});
  list.Open();
  if (HasOwn(list, name)) {
    std::printf("OWN\n");
    return 0;
  }
  std::unique_ptr<CPult> added;
  CPult* ours = list.Pults.empty() ? nullptr : list.Pults.front().get();
  if (!ours) {
    added = list.NewConnection();
    added->Name = name;
    ours = added.get();
  }
  auto& par = static_cast<CParPultC&>(*ours->Param);
  par.AddrServ = {L"127.0.0.1", L"", L""};
  par.IP = {IPv4Bytes{127, 0, 0, 1}, IPv4Bytes{}, IPv4Bytes{}};
  par.TotalAddr = 1;
  par.PortServ = static_cast<std::uint16_t>(port);
  par.PortData = static_cast<std::uint16_t>(dataPort);
  par.PortLUZovrin = static_cast<std::uint16_t>(toolPort);
  par.User = user;
  par.Remote = true;
  par.UseCloud = false;
  // A domain with unit numbers: the service tools reach the units through the server's tool port.
  par.UseDomain = Number(a, "domain", 0) != 0;
  par.SystemKey.clear();  // the simulator's account has none: no settings key needed
  // Its operators keep their profiles on the server ("Сохранить профиль как...").
  par.EnableProfil = true;
  // A console started with its connection reconnects by itself after a lost server.
  list.Reconnect = Number(a, "reconnect", 10);
  if (a.contains("short-dial")) list.ShortDial = Number(a, "short-dial", 0) != 0;
  list.XMLSave();
  if (added)
    list.AddConnection(std::move(added));
  else
    ours->XMLSave();
  // The report client's road to the simulator's report databases: through the server's relay, in
  // PostgreSQL's dialect. The console never writes these settings itself.
  const vexo::XmlNode& element = vexo::RequireElement(ours->Element, L"Pult");
  vexo::XmlSetFlag(element, L"Pult", L"ViaServer", true);
  vexo::XmlSetFlag(element, L"Pult", L"UsePostgreSQL", true);
  list.Save();
  std::printf("CONNECTION %s\n", vexo::ToUtf8(name).c_str());
  return 0;
}

// A frame from the unit's device sub to the console, scrambled under the key.
std::vector<std::uint8_t> UnitFrame(const CPackV7& request, std::uint32_t sub, int kind, int subkind, int ack,
                                    const std::vector<std::uint8_t>& data, const CLinkKey& key) {
  CEndpointV7 self = request.m_target;
  self.m_sub = sub;
  CPackV7 frame(self, request.m_source);
  frame.m_kind = kind;
  frame.m_subkind = subkind;
  frame.m_ack = ack;
  frame.PackHeader();
  if (!frame.AppendData(data)) return {};
  std::array<std::uint8_t, kFrameSizeV7 + 8> out{};
  const std::size_t n = frame.Scramble(out, key);
  return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)};
}

// What the park's units answer to one datagram; nothing to what no key reads.
// A unit with a number of its own (a domain's lift) is the lift-unit model of its lift's type:
// its identification is the configurator's, and it keeps its parameter memory for the run.
using ParamMemory = std::map<std::int64_t, std::array<std::uint8_t, 2048>>;
// The NVRAM tool's units, by identifier, kept for the run.
using UnitModels = std::map<std::int64_t, vexo::peers::UnitModel>;
// The firmware pages of each such unit, kept for the run as its parameter memory is.
using IapModules = std::map<std::int64_t, vexo::peers::IapModule>;
using LiveMemory = std::map<std::int64_t, vexo::peers::UnitLive>;

vexo::peers::UnitIdentity ParkUnitIdentity(std::int64_t ident) {
  vexo::peers::UnitIdentity id;
  id.type = static_cast<std::uint8_t>(vexo::sim::ParkEvents::UnitType(static_cast<int>(ident)));
  id.layout = id.type == 12 ? 2 : 1;
  // Every twentieth lift's unit (a type-14 one) publishes over MQTT.
  id.mqtt = ident % 20 == 14;
  return id;
}

std::vector<std::vector<std::uint8_t>> UnitAnswers(std::span<const std::uint8_t> bytes,
                                                   const std::vector<CLinkKey>& keys, ParamMemory& memory,
                                                   UnitModels& models, IapModules& iaps, LiveMemory& live) {
  CPackV7 request;
  const CLinkKey* key = nullptr;
  for (const CLinkKey& k : keys) {
    request.Clear();
    if (request.Descramble(bytes, k)) {
      key = &k;
      break;
    }
  }
  std::vector<std::vector<std::uint8_t>> out;
  if (!key) return out;
  if (request.m_seq > 0) out.push_back(UnitFrame(request, 0, 4, 0, request.m_seq, {}, *key));
  const std::int64_t ident = request.m_target.m_ident;
  const auto requestData = std::span(request.m_frame.data() + kHeaderSizeV7,
                                     static_cast<std::size_t>(std::max(0, request.m_len - static_cast<std::int32_t>(kHeaderSizeV7))));
  const auto note = [ident](const std::string& text) {
    if (text.empty()) return;
    std::printf("%s u=%lld\n", text.c_str(), static_cast<long long>(ident));
    std::fflush(stdout);
  };
  const auto unitModel = [&models, ident]() -> vexo::peers::UnitModel& {
    const auto [made, inserted] = models.try_emplace(ident, ParkUnitIdentity(ident));
    // Its NVRAM state names the type the park gives it; a unit of type 0 keeps the model's.
    if (inserted && made->second.identity.type != 0) made->second.nvramTool.unitType = made->second.identity.type;
    return made->second;
  };
  if (request.m_kind == 4 && request.m_subkind == 1 && !requestData.empty()) {
    auto& unit = unitModel();
    std::vector<std::string> writes;
    const auto answer = vexo::peers::UnitPacketAnswer(unit, requestData, writes);
    for (const auto& w : writes) note(w);
    if (answer) out.push_back(UnitFrame(request, 0, 4, 1, 0, *answer, *key));
    return out;
  }
  if (request.m_kind == 4 && request.m_subkind == 8 && ident != 0 && request.m_target.m_sub == 0) {
    std::string text;
    vexo::peers::SoundTest(live[ident], requestData, &text);
    note(text);
    return out;
  }
  if (request.m_kind != 4 || request.m_subkind != 3 || request.m_len <= static_cast<std::int32_t>(kHeaderSizeV7))
    return out;
  if (ident != 0 && request.m_target.m_sub == 0) {
    const auto identity = ParkUnitIdentity(ident);
    auto it = memory.find(ident);
    if (it == memory.end()) it = memory.emplace(ident, vexo::peers::FreshParams(identity, static_cast<std::uint32_t>(ident))).first;
    std::optional<std::vector<std::uint8_t>> answer;
    if (request.m_frame[kHeaderSizeV7] == 0x80) {
      answer = std::vector<std::uint8_t>{0x00};
      const auto id = vexo::peers::V7IdentificationData(identity);
      answer->insert(answer->end(), id.begin(), id.end());
    } else if (request.m_frame[kHeaderSizeV7] == 0x83) {
      // The firmware loader's IAP messages, answered in command 3 as the unit does.
      const auto plain = iaps[ident].AnswerPlain(std::span(request.m_frame.data() + kHeaderSizeV7 + 1,
                                                           static_cast<std::size_t>(request.m_len) - kHeaderSizeV7 - 1));
      if (plain) {
        answer = std::vector<std::uint8_t>{0x03};
        answer->insert(answer->end(), plain->begin(), plain->end());
      }
    } else if (auto battery = vexo::peers::BatteryV7Answer(
                   unitModel(),
                   std::span(request.m_frame.data() + kHeaderSizeV7,
                             static_cast<std::size_t>(request.m_len) - kHeaderSizeV7))) {
      answer = std::move(battery);
    } else {
      std::string text;
      answer = vexo::peers::LiveServiceAnswer(live[ident], requestData, &text);
      if (!answer) answer = vexo::peers::ParamServiceAnswer(it->second, requestData, true, &text);
      note(text);
    }
    if (answer) out.push_back(UnitFrame(request, 0, 4, 3, 0, *answer, *key));
    return out;
  }
  if (request.m_frame[kHeaderSizeV7] != 0x80) return out;
  // Command 0 with flag 0; bytes 14 and 15 the type and model, 26 to 28 the version 1.2.3.
  std::vector<std::uint32_t> subs{0};
  for (const int address : vexo::sim::kParkReportedIntercoms)
    subs.push_back(static_cast<std::uint32_t>(address));
  for (const std::uint32_t sub : subs) {
    std::vector<std::uint8_t> data(16, 0);
    data[1] = 7;
    data[2] = static_cast<std::uint8_t>(sub == 0 ? 1 : 40 + sub);
    data[13] = 1;
    data[14] = 2;
    data[15] = 3;
    out.push_back(UnitFrame(request, sub, 4, 3, 0, data, *key));
  }
  return out;
}

int Units(const Args& a) {
  const int port = Number(a, "port", 0);
  if (port < 0 || port > 65535) return 2;
  std::vector<CLinkKey> keys{CLinkKey{}};
  try {
    keys.push_back(CLinkKey{vexo::GetSystemKeys().defaultLinkKey});
  } catch (...) {
    // An installation without its keys: the park's own key alone.
  }
  vexo::UdpSocket socket;
  if (socket.Open().Failed() ||
      socket.Bind(vexo::SockAddrV4::Loopback(static_cast<std::uint16_t>(port))).Failed())
    return 1;
  const auto local = socket.LocalAddress();
  if (!local) return 1;
  std::printf("TOOLS %u\n", unsigned(local->Port()));
  std::fflush(stdout);
  // A test's units end with its input; the script's live on until they are ended.
  std::atomic<bool> inputEnded{false};
  if (!Text(a, "until-eof").empty())
    std::thread([&inputEnded] {
      for (std::string line; std::getline(std::cin, line);) {
      }
      inputEnded = true;
    }).detach();
  std::array<std::uint8_t, 2048> buffer{};
  ParamMemory memory;
  UnitModels models;
  IapModules iaps;
  LiveMemory live;
  while (!inputEnded) {
    const auto got = socket.ReceiveFrom(buffer, std::chrono::milliseconds(100));
    if (!got || got->size == 0) continue;
    for (const auto& frame : UnitAnswers(std::span(buffer.data(), got->size), keys, memory, models, iaps, live))
      if (!frame.empty()) socket.SendTo(frame, got->from);
  }
  std::fflush(stdout);
  std::_Exit(0);  // the input reader may still be blocked
}

// The firmware image the park's units take: made for their hardware part 0x2A (software 9, text
// "SIM-FW"), 16 KiB with its "IFD" descriptor matching their processors and version 1.2.3.
int Image(const Args& a) {
  const std::string path = Text(a, "out");
  if (path.empty()) return 2;
  const auto image = vexo::peers::IapImageFile(0x2A, 9, "SIM-FW", 16384 - 64, vexo::peers::ImageDescriptor{});
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return out.flush() ? 0 : 1;
}

int Key(const Args& a) {
  const std::string passwordFile = Text(a, "password-file"), keyFile = Text(a, "key-file");
  const std::wstring user = vexo::FromUtf8(Text(a, "user"));
  if (passwordFile.empty() || keyFile.empty() || user.empty()) return 2;
  // What CSendDisp::SetKey derives for a user without team, profile or system key.
  const std::wstring password = vexo::FromUtf8(ReadFirstLine(passwordFile));
  CLinkKey key;
  try {
    DeriveKey2(key.m_key, user, Md5Hex(password));
  } catch (const ErrorXML& e) {
    std::cerr << vexo::ToUtf8(e.Text()) << "\n";
    return 1;
  }
  const mode_t old = ::umask(077);
  std::ofstream out(keyFile, std::ios::trunc);
  ::umask(old);
  out << vexo::ToUtf8(key.ToHex()) << "\n";
  return out.flush() ? 0 : 1;
}

}  // namespace

#include "tests/peers/ParkSeed.inc"

int main(int argc, char** argv) {
  Args args;
  if (argc < 2 || !ParseArgs(argc, argv, args)) {
    std::cerr
        << "usage: peer_ParkSim park|users|events|keys|own|connect|key|passw|units|seed|image [--option value]...\n";
    return 2;
  }
  const std::string command = argv[1];
  int rc = 2;
  if (command == "park")
    rc = Park(args);
  else if (command == "users")
    rc = Users(args);
  else if (command == "events")
    rc = Events(args);
  else if (command == "keys")
    rc = Keys();
  else if (command == "own")
    rc = Own(args);
  else if (command == "passw")
    rc = Passw(args);
  else if (command == "connect")
    rc = Connect(args);
  else if (command == "key")
    rc = Key(args);
  else if (command == "units")
    rc = Units(args);
  else if (command == "seed")
    rc = Seed(args);
  else if (command == "image")
    rc = Image(args);
  if (rc == 2) std::cerr << "usage: see the head of tests/peers/ParkSim.cpp\n";
  return rc;
}
