#pragma once
// The lift park that the dispatch-server simulator serves, and the lift events it keeps sending.
// The park is a structure text as the console stores and loads it: up to four dispatch points, the
// streets asked for spread over them, houses of up to four lifts; the lifts have the identifiers
// 1 to N, each its own network address, and each slot one intercom-only device. The events are command lines
// for peer_DispPeer --script: the server's table of lift states ("lift", which its status text and its
// refresh answers carry), journal events (message 7, as "raw" so that they carry the present time and, for an
// alarm, its fault bit and alarm kind) and the alarm state of a lift (message 8, kind 1), raised now and then
// and cleared by its unit 20 to 60 seconds later. Plain values; one thread.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/link/disp/DispMsg.h"
#include "common/link/lu/FaultBits.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "platform/time/OleDate.h"

namespace vexo::sim {

struct ParkShape {
  int lifts = 300;
  int streets = 4;
  std::uint32_t ident = 0;  // the structure identifier ("CRC"); 0: derived from the shape
  std::wstring alarmAt;     // the operator's alarm clock "H:M:S", armed; empty: none
  bool domain = false;      // the lifts carry unit numbers (their lift number), as in a domain
};

inline constexpr int kLiftsPerHome = 4;

// The high byte changes with the park's layout, so that a console holding a copy of an older
// layout fetches the new one.
inline std::uint32_t ParkIdent(const ParkShape& shape) {
  if (shape.ident != 0) return shape.ident;
  return 0x5C000000u + static_cast<std::uint32_t>(shape.lifts) * 16u +
         static_cast<std::uint32_t>(shape.streets);
}

inline std::wstring ParkLiftName(int id) { return Format(L"Л-%05d", id); }

// What the server knows of a lift when the stream begins. A few lifts are not monitored (the
// park says so, and the server follows them not), a few have lost their unit's link (their
// state says so), and a few the server has not heard from yet: it learns their state when the
// console asks it to refresh them.
enum class LiftRole { Active, Unmonitored, NoLink, Late };

inline LiftRole ParkLiftRole(int id) {
  if (id % 50 == 17) return LiftRole::Unmonitored;
  if (id % 97 == 41) return LiftRole::NoLink;
  if (id % 61 == 7) return LiftRole::Late;
  return LiftRole::Active;
}

// The identifier that the park gives the lift and that its events and states name.
inline std::uint32_t ParkLiftIdDB(int id) { return static_cast<std::uint32_t>(id); }

inline constexpr std::uint8_t kAlarmNoLink = 10;  // the alarm kind of a unit out of reach

// Where a lift's unit is reached: thirty addresses a slot, sixteen slots a line controller (one per
// subnet), then the next subnet, so that no two lifts share one.
struct ParkAddress {
  int subNet, um, slot, addr;
};
inline ParkAddress ParkLiftAddress(int id) {
  const int i = id - 1;
  return {1 + i / 480, 0, (i / 30) % 16, i % 30 + 1};
}

inline std::wstring ParkStreetName(int s) {
  static const wchar_t* const kStreets[] = {L"Садовая", L"Лесная", L"Заводская", L"Школьная",
                                            L"Речная",  L"Мира",   L"Победы",    L"Строителей"};
  return Format(L"улица %s %d", kStreets[s % 8], s / 8 + 1);
}

// Each street's lifts form the lift group numbered after it (street s, group s + 1); past the 32
// groups a mask holds, a street's lifts are in no group.
inline std::uint32_t ParkStreetMask(int s) { return s < 32 ? 1u << s : 0u; }
inline std::uint32_t ParkAllStreets(const ParkShape& shape) {
  std::uint32_t mask = 0;
  for (int s = 0; s < shape.streets; ++s) mask |= ParkStreetMask(s);
  return mask;
}
inline std::wstring ParkLiftGuid(int s, int id) { return Format(L"5A5A%04X00004000800000%010d", s, id); }
inline constexpr std::int32_t kParkPointIdDB = 100000;

// The users tables of the park: a group per street; an administrator; a dispatcher with access
// on every street and control on the first two; a second dispatcher, an heir of the first, who
// may also switch lifts off on the first street and hears of the first lift's alarms; a blocked
// user; a common profile that places the first lift.
inline std::wstring ParkUsersTables(const ParkShape& shape) {
  const std::uint32_t all = ParkAllStreets(shape);
  const std::uint32_t control = ParkStreetMask(0) | (shape.streets > 1 ? ParkStreetMask(1) : 0u);
  const auto access = [](std::initializer_list<std::uint32_t> masks) {
    std::wstring t;
    std::size_t i = 0;
    for (const std::uint32_t m : masks)
      t += (i++ ? L"," : L"") + std::to_wstring(static_cast<std::int32_t>(m));
    for (; i < 23; ++i) t += L",0";
    return t;
  };
  std::wstring x = L"<TabUserDisp>\n";
  x += L"<User IdDB=\"1\" IdDBSrc=\"0\" Name=\"admin\" PassWd=\"\" Comment=\"Администратор\" Profil=\"\" "
       L"Token=\"\" TypCliGCM=\"0\" Flags=\"2\" Access=\"" +
       access({all, all, all, all, all, all, all}) + L"\"/>\n";
  x += L"<User IdDB=\"2\" IdDBSrc=\"0\" Name=\"disp1\" PassWd=\"\" Comment=\"Диспетчер смены\" "
       L"Profil=\"Общий\" Token=\"\" TypCliGCM=\"0\" Flags=\"0\" Access=\"" +
       access({all, control}) + L"\" BegNotify=\"08:00:00\" EndNotify=\"20:00:00\"/>\n";
  x += L"<User IdDB=\"3\" IdDBSrc=\"2\" Name=\"disp2\" PassWd=\"\" Comment=\"Диспетчер-стажёр\" "
       L"Profil=\"\" Token=\"\" TypCliGCM=\"0\" Flags=\"16777216\" Access=\"" +
       access({0, 0, 0, 0, 0, 0, ParkStreetMask(0)}) + L"\" Phone=\"+70000000000\">\n";
  x += Format(
      L"<TabAlertMsg><AlertMsg CodAlertMsg=\"1\" NumMsg=\"8\" Comment=\"Авария\" Flags=\"1\" "
      L"GroupMask=\"0\" Test=\"0\" DelayNext=\"5\"><AlertLift CodAlertLift=\"1\" CodLift=\"%u\"/>"
      L"</AlertMsg></TabAlertMsg>\n</User>\n",
      ParkLiftIdDB(1));
  x += L"<User IdDB=\"4\" IdDBSrc=\"0\" Name=\"blocked\" PassWd=\"\" Comment=\"Уволен\" Profil=\"\" "
       L"Token=\"\" TypCliGCM=\"0\" Flags=\"1\" Access=\"" +
       access({all}) + L"\"/>\n";
  x += L"</TabUserDisp>\n<TabGroupDisp>\n";
  for (int s = 0; s < shape.streets && s < 32; ++s)
    x += Format(L"<Group IdDB=\"%d\" Number=\"%d\" Name=\"%s\" Comm=\"\" Flags=\"0\"/>\n", 500 + s, s + 1,
                ParkStreetName(s));
  x += L"</TabGroupDisp>\n";
  x += Format(
      L"<PROFILES IdDB=\"1\"><PULT Name=\"Общий\"><DISP Name=\"Диспетчерская\" IdPunct=\"%d\">"
      L"<GROUP Name=\"%s\" Number=\"1\" Rect=\"0,0,400,300\"><LIFT GUID=\"%s\" Point=\"10,10\"/></GROUP>"
      L"</DISP></PULT></PROFILES>\n",
      kParkPointIdDB, ParkStreetName(0), ParkLiftGuid(0, 1));
  return x;
}

// The users document the server keeps for the park, as UTF-8 text with its declaration.
inline std::string ParkUsersText(const ParkShape& shape) {
  return ToUtf8(L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Protect>\n" + ParkUsersTables(shape) +
                L"</Protect>\n");
}

// The park as UTF-8 text with its declaration; with users, the users tables inside "PULT", as the
// server sends them to an administrator over the remote link.
// The dispatch points of the park, one per view kind a point can have: streets, the state grid,
// the line controllers' blocks, the connections, the lift groups. A park of fewer streets has
// fewer points. The group point's groups are not in this text: peer_ParkSim park lays them out
// as the console's automatic grouping does, on a map of the size below.
struct ParkPoint {
  int viewKind;
  const wchar_t* name;
};
inline constexpr int kGroupViewKind = 5;
inline constexpr ParkPoint kParkPoints[] = {{6, L"Диспетчерская"},
                                            {3, L"Диспетчерская (таблица)"},
                                            {2, L"Диспетчерская (блоки)"},
                                            {7, L"Диспетчерская (связь)"},
                                            {kGroupViewKind, L"Диспетчерская (группы)"}};
inline constexpr int kParkGroupMapWidth = 900, kParkGroupMapHeight = 520;
inline int ParkPoints(const ParkShape& shape) { return std::min<int>(shape.streets, std::size(kParkPoints)); }

// Every slot of the park's lifts holds one intercom-only device at the slot's last address, with
// an identifier of its own above the lifts'.
inline constexpr int kIntercomAddr = 32;
inline int ParkSlots(const ParkShape& shape) { return (shape.lifts + 29) / 30; }
inline std::uint32_t ParkIntercomIdDB(int slotIndex) {
  return 900000u + static_cast<std::uint32_t>(slotIndex);
}

// The intercoms of the first lift of each house, ending its element. The park's units report the
// first two (peer_ParkSim units), so that the third stands as one its unit did not report.
inline constexpr int kParkIntercoms[] = {1, 2, 3};
inline constexpr int kParkReportedIntercoms[] = {1, 2};
inline std::wstring ParkIntercoms() {
  std::wstring x = L"><TabDev>";
  for (const int address : kParkIntercoms)
    x += Format(L"<Dev Address=\"%d\" Short=\"ПУ%d\" Full=\"Переговорное устройство %d\"/>", address, address,
                address);
  return x + L"</TabDev></LIFT>";
}

// The park as UTF-8 text with its declaration. Street s lies in point s % points; the intercom-only
// device of a slot lies in the house of the slot's first lift.
inline std::string ParkText(const ParkShape& shape, bool withUsers = false) {
  const int points = ParkPoints(shape);
  // The first lift of each street, as the streets are numbered.
  std::vector<int> firstLift(static_cast<std::size_t>(shape.streets) + 1, 1);
  for (int s = 0; s < shape.streets; ++s)
    firstLift[static_cast<std::size_t>(s) + 1] = firstLift[static_cast<std::size_t>(s)] +
                                                 shape.lifts / shape.streets +
                                                 (s < shape.lifts % shape.streets ? 1 : 0);
  std::wstring x = L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  x += Format(
      L"<PULT Name=\"Симулятор парка\" GUID=\"A5A5000000004000800000000000FFFF\" CRC=\"%u\" IdDB=\"1\" "
      L"AvtoOpenNewErr=\"1\" TypProfil=\"1\"%s>\n",
      ParkIdent(shape),
      shape.alarmAt.empty() ? std::wstring() : L" OnTimer=\"1\" Timer=\"" + shape.alarmAt + L"\"");
  for (int p = 0; p < points; ++p) {
    x += Format(L"<DISP Name=\"%s\" IdDB=\"%d\" SpeakGDP=\"1\" TypViewLift=\"%d\" AskLift=\"1\">\n",
                kParkPoints[p].name, kParkPointIdDB + p, kParkPoints[p].viewKind);
    for (int s = p; s < shape.streets; s += points) {
      int id = firstLift[static_cast<std::size_t>(s)];
      const int end = firstLift[static_cast<std::size_t>(s) + 1];
      const auto access = static_cast<std::int32_t>(ParkStreetMask(s));
      x += Format(L"<STREET Name=\"%s\" IdDB=\"%d\">\n", ParkStreetName(s), 200000 + s);
      for (int home = 0; id < end; ++home) {
        x += Format(L"<HOME Name=\"дом %d\" IdDB=\"%d\">\n", home + 1, 300000 + s * 1000 + home);
        for (int entrance = 1; entrance <= kLiftsPerHome && id < end; ++entrance, ++id) {
          const ParkAddress a = ParkLiftAddress(id);
          x += Format(
              L"<LIFT Name=\"подъезд %d\" ID=\"%s\" GUID=\"%s\" SubNet=\"%d\" UM=\"%d\" Slot=\"%d\" "
              L"Addr=\"%d\" IDPro=\"0\" InsContr=\"%d\" Typ=\"0\" NameFloor=\"1;2;3;4;5;6;7;8;9\" "
              L"Owner=\"ЖЭК №%d\" Model=\"ПП-0411\"%s%s IdDB=\"%u\" Access=\"%d\"%s\n",
              entrance, ParkLiftName(id), ParkLiftGuid(s, id), a.subNet, a.um, a.slot, a.addr,
              ParkLiftRole(id) == LiftRole::Unmonitored ? 0 : 1, s + 1,
              // A comment of two lines, its break as the structure carries it.
              entrance == 1 ? L" Comment=\"ключ у консьержа\\r\\nзвонить заранее\"" : L"",
              shape.domain ? Format(L" Ident=\"%d\"", id) : std::wstring(), ParkLiftIdDB(id),
              access, entrance == 1 ? ParkIntercoms() : std::wstring(L"/>"));
          if (a.addr != 1) continue;
          const int slotIndex = (id - 1) / 30;
          x += Format(
              L"<LIFT Name=\"КЛШ %d:%d:%d\" GUID=\"5A5B000000004000800000%010d\" SubNet=\"%d\" UM=\"%d\" "
              L"Slot=\"%d\" Addr=\"%d\" InsContr=\"1\" Typ=\"0\" IdDB=\"%u\" Access=\"%d\"/>\n",
              a.subNet, a.um, a.slot, slotIndex, a.subNet, a.um, a.slot, kIntercomAddr,
              ParkIntercomIdDB(slotIndex), access);
        }
        x += L"</HOME>\n";
      }
      x += L"</STREET>\n";
    }
    x += L"</DISP>\n";
  }
  if (withUsers) x += ParkUsersTables(shape);
  x += L"</PULT>\n";
  return ToUtf8(x);
}

// The command lines of the event stream, one tick at a time. Every change of a lift's state goes
// twice: to the server's table ("lift", what the status text and a refresh answer carry) and to
// the consoles (a kind-1 packet: alarm kind and sub-state).
class ParkEvents {
 public:
  // period: the time of one tick (0: a tick counts as a second); keyBase: the first key less one,
  // so that a restarted server goes on above the keys it gave before.
  ParkEvents(int lifts, unsigned seed, std::chrono::microseconds period = std::chrono::microseconds(0),
             std::uint64_t keyBase = 1000000)
      : m_lifts(lifts), m_random(seed), m_period(period), m_key(keyBase) {
    m_state.resize(static_cast<std::size_t>(lifts) + 1);
    for (int id = 1; id <= lifts; ++id) {
      Lift& l = m_state[static_cast<std::size_t>(id)];
      l.role = ParkLiftRole(id);
      if (l.role == LiftRole::NoLink) l.kind = kAlarmNoLink;
      if (l.role != LiftRole::NoLink) l.sub = kSubStates[Pick(0, 19)];
      if (l.role == LiftRole::Active) m_active.push_back(id);
    }
  }

  // The server's table of every lift it follows, for the first tick.
  std::vector<std::string> Table() const {
    std::vector<std::string> out;
    for (int id = 1; id <= m_lifts; ++id)
      if (m_state[static_cast<std::size_t>(id)].role != LiftRole::Unmonitored) out.push_back(TableLine(id));
    return out;
  }

  std::vector<std::string> Tick(OleDate now) {
    std::vector<std::string> out;
    ++m_tick;
    if (m_tick == 1) out = Table();
    // Alarms in the order they clear, lift by lift within a tick: a tick looks only at those due.
    while (!m_clears.empty() && m_clears.begin()->first <= m_tick) {
      const int lift = m_clears.begin()->second;
      m_clears.erase(m_clears.begin());
      Lift& l = m_state[static_cast<std::size_t>(lift)];
      const int fault = l.fault;
      l.kind = 0;
      l.fault = -1;
      Changed(lift, out);
      // The unit's own word that its fault is gone: the fault's event with no fault bits left.
      out.push_back(Event(lift, now, L"Авария устранена", fault, 0));
      m_alarmed.erase(lift);
    }
    if (m_active.empty()) return out;
    SlotTick(now, out);
    const int lift = m_active[static_cast<std::size_t>(Pick(0, static_cast<int>(m_active.size()) - 1))];
    Lift& l = m_state[static_cast<std::size_t>(lift)];
    if (Pick(1, kAlarmEvery) == 1 && !m_alarmed.contains(lift)) {
      static const int kFaults[] = {1, 3, 7, 10, 15, 23};
      l.fault = kFaults[Pick(0, 5)];
      // Alarm kinds 1 (a call) to 8 (faults); the state goes first so that the event finds it.
      l.kind = static_cast<std::uint8_t>(Pick(1, 8));
      Changed(lift, out);
      out.push_back(Event(lift, now, CFaultBits::GetText(l.fault), l.fault, l.kind));
      m_checkPoints.push_back(CheckPoint(lift, now, l.fault));
      m_alarmed.insert(lift);
      m_clears.emplace(m_tick + Ticks(Pick(20, 60)), lift);
    } else {
      struct Move {
        const wchar_t* text;
        int sub;  // the sub-state it leaves, -1: unchanged
      };
      static const Move kMoves[] = {{L"Двери открыты", -1}, {L"Двери закрыты", -1},  {L"Движение вверх", 5},
                                    {L"Движение вниз", 2},  {L"Кабина на этаже", 0}, {L"Вызов на этаж", -1}};
      const Move& move = kMoves[Pick(0, 5)];
      std::wstring text = move.text;
      if (text.back() == L'ж') text += Format(L" %d", Pick(1, 9));
      if (move.sub >= 0 && l.sub != move.sub) {
        l.sub = static_cast<std::uint8_t>(move.sub);
        Changed(lift, out);
      }
      out.push_back(Event(lift, now, text, -1, 0));
      if (Car(l, move.text)) CarLines(lift, out);
    }
    return out;
  }

  // Lifts whose alarm is up now.
  std::size_t Alarms() const { return m_alarmed.size(); }

  // Every tenth lift has a unit of type 14, whose pit has a voice link.
  static bool HasPitUnit(int id) { return id % 10 == 4; }
  // The others by fives: type 6 (the one with inputs to check), 11, 12, 0, and in the fifth place
  // types 16 and 10 by turns, so that the NVRAM tool sees its longest and its shortest unit.
  static int UnitType(int id) {
    constexpr int kByFive[5] = {0, 6, 11, 12, 0};
    if (HasPitUnit(id)) return 14;
    if (id % 5 == 4) return id % 20 == 9 ? 16 : 10;
    return kByFive[id % 5];
  }
  // Every third lift's unit can be switched off smoothly (the units of type 14 all can).
  static bool CanSmoothOff(int id) { return id % 3 == 0 || HasPitUnit(id); }
  static constexpr int kTopFloor = 9;

  // A console's own event as the server takes it in (message 7 as hex, as in the raw lines),
  // journalled under the next key so that it stands among the park's in time; none for bytes that
  // are no event.
  std::string ConsoleEvent(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      bytes.push_back(static_cast<std::uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    if (bytes.empty()) return {};
    CDispMsg m;
    m.Begin(bytes[0]);
    m.PutBytes(std::span(bytes).subspan(1));
    CDispMsg::Event e;
    if (!m.ParseEvent(e)) return {};
    e.key = ++m_key;
    e.faultBytes.clear();
    return Raw(e);
  }

  // The check points the lift units recorded at the alarms of the ticks since the last call, as
  // "raw" lines of message 41 for the server's store (never sent to the consoles unasked).
  std::vector<std::string> TakeCheckPoints() { return std::exchange(m_checkPoints, {}); }

 private:
  static constexpr int kAlarmEvery = 15;
  // Sub-states a lift starts with: mostly standing, some on the way, now and then one stopped.
  static constexpr std::uint8_t kSubStates[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 2, 5, 2, 5, 2, 0, 1};

  struct Lift {
    LiftRole role = LiftRole::Active;
    std::uint8_t kind = 0, sub = 0;
    int fault = -1;  // the fault whose alarm is up
    // The car as its unit's sensors tell it: the floor, the doors, the motion (1 up, 2 down,
    // 0 standing) and the load 0 to 3.
    int floor = 1;
    bool open = false;
    int motion = 0;
    int load = 0;
  };

  // The car after an event of the move; false when the event tells nothing of the car.
  bool Car(Lift& l, std::wstring_view move) {
    if (move == L"Двери открыты") {
      l.open = true;
      l.motion = 0;
      l.load = Pick(0, 3);
    } else if (move == L"Двери закрыты") {
      l.open = false;
    } else if (move == L"Движение вверх") {
      l.open = false;
      l.motion = 1;
      l.floor = std::min(kTopFloor, l.floor + 1);
    } else if (move == L"Движение вниз") {
      l.open = false;
      l.motion = 2;
      l.floor = std::max(1, l.floor - 1);
    } else if (move == L"Кабина на этаже") {
      l.motion = 0;
    } else {
      return false;
    }
    return true;
  }

  // The unit's car-state block (message 8 of kind 7, the long form that tells the floor), then its
  // floor data (kind 6) with the top floor.
  void CarLines(int id, std::vector<std::string>& out) const {
    const Lift& l = m_state[static_cast<std::size_t>(id)];
    std::uint8_t block[12] = {};
    block[0] = 0x01;  // powered
    if (l.motion != 0) block[1] |= 0x04;
    if (l.open) block[4] |= 0x01;
    if (l.motion == 1) block[4] |= 0x02;
    if (l.motion == 2) block[4] |= 0x04;
    if (l.load > 0) block[4] |= static_cast<std::uint8_t>(0x04 << l.load);
    block[6] = static_cast<std::uint8_t>(l.floor);
    char head[32];
    std::snprintf(head, sizeof head, "packet 7 %u ", unsigned(ParkLiftIdDB(id)));
    out.push_back(head + Hex(block, sizeof block));
    const std::uint8_t floor[2] = {static_cast<std::uint8_t>(l.floor << 1), std::uint8_t{kTopFloor << 1}};
    std::snprintf(head, sizeof head, "packet 6 %u ", unsigned(ParkLiftIdDB(id)));
    out.push_back(head + Hex(floor, sizeof floor));
  }

  int Pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(m_random); }

  std::uint64_t Ticks(int seconds) const {
    if (m_period.count() <= 0) return static_cast<std::uint64_t>(seconds);
    return static_cast<std::uint64_t>((seconds * 1'000'000LL + m_period.count() - 1) / m_period.count());
  }

  static std::string Hex(const std::uint8_t* p, std::size_t n) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += {kDigits[p[i] >> 4], kDigits[p[i] & 0xF]};
    return s;
  }

  // The short form of a fault-bit record: four flag bytes and both extra bytes.
  static CFaultBits Faults(int fault) {
    CFaultBits f;
    f.m_count = 4;
    f.m_extraCount = 2;
    if (fault >= 0) f.m_flags[fault / 6] = static_cast<std::uint8_t>(1u << (fault % 6));
    return f;
  }

  std::string TableLine(int id) const {
    const Lift& l = m_state[static_cast<std::size_t>(id)];
    std::uint8_t bytes[CFaultBits::kMaxFlags + CFaultBits::kMaxExtra + 2] = {};
    const std::size_t n = Faults(l.fault).Export(bytes, sizeof bytes);
    char head[64];
    std::snprintf(head, sizeof head, "lift %u %u %u sost=", unsigned(ParkLiftIdDB(id)), unsigned(l.kind),
                  unsigned(l.sub));
    std::string line = head + Hex(bytes, n);
    // The unit's type, model 1, mode 1; firmware 1.2. The server's units answer the same.
    char typ[32];
    std::snprintf(typ, sizeof typ, " typ=%02X01010201", static_cast<unsigned>(UnitType(id)));
    line += typ;
    // The server's outputs record: its second byte tells the unit can switch off smoothly.
    if (CanSmoothOff(id) && !HasPitUnit(id)) line += " srv=0002";
    if (l.role == LiftRole::Late) line += " late";
    return line;
  }

  void Changed(int id, std::vector<std::string>& out) const {
    const Lift& l = m_state[static_cast<std::size_t>(id)];
    out.push_back(TableLine(id));
    char line[48];
    std::snprintf(line, sizeof line, "packet 1 %u %02X%02X", unsigned(ParkLiftIdDB(id)), unsigned(l.kind),
                  unsigned(l.sub));
    out.push_back(line);
  }

  // A line controller reports a fault in the slot of some lift's unit, first after ten seconds
  // (so that a console just started meets one), then at a real line's pace, five to fifteen
  // minutes after the last one cleared, and clears it 30 to 90 seconds later: journal events that
  // name the slot as subnet, line controller and slot, with flag bit 1 telling set from cleared.
  void SlotTick(OleDate now, std::vector<std::string>& out) {
    struct Code {
      std::uint8_t code;
      const wchar_t* text;
    };
    static const Code kCodes[] = {{33, L"Неисправность ЛШ КЛШ в слоте %d:%d:%d"},
                                  {35, L"Аварийное питание в слоте %d:%d:%d"},
                                  {42, L"Неисправен аккумулятор в слоте %d:%d:%d"}};
    if (m_slotCode != 0) {
      if (m_tick < m_slotClear) return;
      out.push_back(SlotEvent(now, m_slotCode, m_slotText, false));
      m_slotCode = 0;
      m_slotNext = m_tick + Ticks(Pick(5 * 60, 15 * 60));
      return;
    }
    if (m_tick < (m_slotNext ? m_slotNext : Ticks(10))) return;
    const Code& c = kCodes[Pick(0, 2)];
    const ParkAddress a =
        ParkLiftAddress(m_active[static_cast<std::size_t>(Pick(0, static_cast<int>(m_active.size()) - 1))]);
    m_slotCode = c.code;
    m_slotText = Format(c.text, a.subNet, a.um, a.slot);
    m_slotClear = m_tick + Ticks(Pick(30, 90));
    out.push_back(SlotEvent(now, m_slotCode, m_slotText, true));
  }

  // The script line that sends the event as message 7.
  static std::string Raw(const CDispMsg::Event& e) {
    CDispMsg m;
    if (!m.MakeEventRecord(e)) return {};
    const auto bytes = m.Bytes();
    return "raw " + Hex(bytes.data() + 2, bytes.size() - 2);
  }

  // What the unit recorded at the fault, in turn in the long form (the fault as the code, five
  // samples of its state bits with their times in tenths of a second) and in the short form (eight
  // bytes of raw state and the flag word with the fault's bit, in 6-bit groups).
  std::string CheckPoint(int lift, OleDate now, int fault) {
    CDispMsg::ErrRecord r;
    r.lift = ParkLiftIdDB(lift);
    r.time = now;
    if (m_checkPointsMade++ % 2 == 0) {
      r.bytes.push_back(static_cast<std::uint8_t>(fault));
      int tenths = 0;
      for (int k = 0; k < 5; ++k) {
        const auto signal = static_cast<std::uint16_t>(Pick(0, 0xFFFF));
        tenths += Pick(1, 40);
        r.bytes.insert(r.bytes.end(),
                       {static_cast<std::uint8_t>(signal & 0xFF), static_cast<std::uint8_t>(signal >> 8),
                        static_cast<std::uint8_t>(tenths)});
      }
    } else {
      r.bytes.push_back(static_cast<std::uint8_t>(Pick(0, 31)));
      for (int i = 1; i < 8; ++i) r.bytes.push_back(static_cast<std::uint8_t>(Pick(0, 63)));
      for (int g = 0; g < 4; ++g)
        r.bytes.push_back(g == fault / 6 ? static_cast<std::uint8_t>(1u << (fault % 6)) : 0);
    }
    CDispMsg m;
    if (!m.MakeErr(r)) return {};
    const auto bytes = m.Bytes();
    return "raw " + Hex(bytes.data() + 2, bytes.size() - 2);
  }

  std::string SlotEvent(OleDate now, std::uint8_t code, const std::wstring& text, bool set) {
    CDispMsg::Event e;
    e.key = ++m_key;
    e.time = now;
    e.b2 = 1;
    e.b3 = code;
    e.n1 = set ? 0x02 : 0;
    e.text = text;
    return Raw(e);
  }

  // Message 7 under the next key; a fault of -1 is a plain event, else a fault event whose origin
  // byte is the lift's alarm kind: 0 with no fault bits clears it.
  std::string Event(int lift, OleDate now, const std::wstring& text, int fault, std::uint8_t origin) {
    CDispMsg::Event e;
    e.key = ++m_key;
    e.lift = ParkLiftIdDB(lift);
    e.time = now;
    e.b2 = 1;  // the event's class
    if (fault >= 0) {
      e.faults = Faults(origin ? fault : -1);
      e.b1 = origin;
      // The top bit marks a fault event; then the fault's byte and bit.
      e.b3 = static_cast<std::uint8_t>(0x80 | ((fault / 6) << 4) | (fault % 6));
    }
    e.text = text;
    return Raw(e);
  }

  int m_lifts;
  std::mt19937 m_random;
  std::chrono::microseconds m_period;
  std::uint64_t m_key;
  std::uint64_t m_tick = 0;
  std::vector<Lift> m_state;                         // by lift number, 1 to N
  std::vector<int> m_active;                         // the lifts whose units speak
  std::set<int> m_alarmed;                           // the lifts whose alarm is up
  std::set<std::pair<std::uint64_t, int>> m_clears;  // (the tick that clears it, lift)
  std::vector<std::string> m_checkPoints;            // made since the last TakeCheckPoints
  int m_checkPointsMade = 0;
  // The slot fault that is up (code 0: none), its text, the tick that clears it and the tick of
  // the next one.
  std::uint8_t m_slotCode = 0;
  std::wstring m_slotText;
  std::uint64_t m_slotClear = 0, m_slotNext = 0;
};

}  // namespace vexo::sim
