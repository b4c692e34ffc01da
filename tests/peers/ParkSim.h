#pragma once
// The lift park that the dispatch-server simulator serves, and the lift events it keeps sending.
// The park is a structure text as the console stores and loads it: one dispatch point, the
// streets asked for, houses of up to four lifts; the lifts have the identifiers 1 to N, each its
// own network address. The events are command lines for peer_DispPeer --script: journal events
// (message 7, as "raw" so that they carry the present time and, for an alarm, its fault bit) and
// the alarm state of a lift (message 8, kind 1) raised now and then and cleared some ticks later.
// Plain values; one thread.
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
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
};

inline constexpr int kLiftsPerHome = 4;

inline std::uint32_t ParkIdent(const ParkShape& shape) {
  if (shape.ident != 0) return shape.ident;
  return 0x5A000000u + static_cast<std::uint32_t>(shape.lifts) * 16u +
         static_cast<std::uint32_t>(shape.streets);
}

inline std::wstring ParkLiftName(int id) { return Format(L"Л-%05d", id); }

// The park as UTF-8 text with its declaration.
inline std::string ParkText(const ParkShape& shape) {
  static const wchar_t* const kStreets[] = {L"Садовая", L"Лесная", L"Заводская", L"Школьная",
                                            L"Речная",  L"Мира",   L"Победы",    L"Строителей"};
  std::wstring x = L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  x += Format(
      L"<PULT Name=\"Симулятор парка\" GUID=\"A5A5000000004000800000000000FFFF\" CRC=\"%u\" IdDB=\"1\">\n",
      ParkIdent(shape));
  x += L"<DISP Name=\"Диспетчерская\" IdDB=\"100000\" SpeakGDP=\"1\" TypViewLift=\"6\" AskLift=\"1\">\n";
  int id = 1;
  for (int s = 0; s < shape.streets; ++s) {
    // The first lifts % streets streets take one lift more.
    const int onStreet = shape.lifts / shape.streets + (s < shape.lifts % shape.streets ? 1 : 0);
    x += Format(L"<STREET Name=\"улица %s %d\" IdDB=\"%d\">\n", kStreets[s % 8], s / 8 + 1, 200000 + s);
    for (int home = 0, left = onStreet; left > 0; ++home) {
      x += Format(L"<HOME Name=\"дом %d\" IdDB=\"%d\">\n", home + 1, 300000 + s * 1000 + home);
      for (int entrance = 1; entrance <= kLiftsPerHome && left > 0; ++entrance, --left, ++id) {
        // Thirty addresses a slot, sixteen slots a line, then the next subnet: no two alike.
        const int i = id - 1;
        x += Format(
            L"<LIFT Name=\"подъезд %d\" ID=\"%s\" GUID=\"5A5A%04X00004000800000%010d\" SubNet=\"%d\" "
            L"UM=\"0\" "
            L"Slot=\"%d\" Addr=\"%d\" IDPro=\"0\" InsContr=\"1\" Typ=\"0\" NameFloor=\"1;2;3;4;5;6;7;8;9\" "
            L"IdDB=\"%d\"/>\n",
            entrance, ParkLiftName(id), s, id, 1 + i / 480, (i / 30) % 16, i % 30 + 1, id);
      }
      x += L"</HOME>\n";
    }
    x += L"</STREET>\n";
  }
  x += L"</DISP>\n</PULT>\n";
  return ToUtf8(x);
}

// The command lines of the event stream, one tick at a time.
class ParkEvents {
 public:
  ParkEvents(int lifts, unsigned seed) : m_lifts(lifts), m_random(seed) {}

  std::vector<std::string> Tick(OleDate now) {
    std::vector<std::string> out;
    ++m_tick;
    for (auto it = m_alarms.begin(); it != m_alarms.end();) {
      if (it->second > m_tick) {
        ++it;
        continue;
      }
      out.push_back(AlarmState(it->first, 0));
      out.push_back(Event(it->first, now, L"Авария устранена", -1));
      it = m_alarms.erase(it);
    }
    const int lift = Pick(1, m_lifts);
    if (Pick(1, kAlarmEvery) == 1 && !m_alarms.contains(lift)) {
      static const int kFaults[] = {1, 3, 7, 10, 15, 23};
      const int fault = kFaults[Pick(0, 5)];
      // Alarm kinds 1 (a call) to 8 (faults); the state goes first so that the event finds it.
      out.push_back(AlarmState(lift, static_cast<std::uint8_t>(Pick(1, 8))));
      out.push_back(Event(lift, now, CFaultBits::GetText(fault), fault));
      m_alarms[lift] = m_tick + Pick(20, 60);
    } else {
      static const wchar_t* const kTexts[] = {L"Двери открыты", L"Двери закрыты",   L"Движение вверх",
                                              L"Движение вниз", L"Кабина на этаже", L"Вызов на этаж"};
      std::wstring text = kTexts[Pick(0, 5)];
      if (text.back() == L'ж') text += Format(L" %d", Pick(1, 9));
      out.push_back(Event(lift, now, text, -1));
    }
    return out;
  }

  // Lifts whose alarm is up now.
  std::size_t Alarms() const { return m_alarms.size(); }

 private:
  static constexpr int kAlarmEvery = 15;

  int Pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(m_random); }

  static std::string AlarmState(int lift, std::uint8_t kind) {
    char line[48];
    std::snprintf(line, sizeof line, "packet 1 %d %02X00", lift, unsigned(kind));
    return line;
  }

  // Message 7 under the next key; a fault of -1 is a plain event.
  std::string Event(int lift, OleDate now, const std::wstring& text, int fault) {
    CDispMsg::Event e;
    e.key = ++m_key;
    e.lift = static_cast<std::uint32_t>(lift);
    e.time = now;
    e.b2 = 1;  // the event's class
    if (fault >= 0) {
      e.faults.m_count = 4;  // the short wire form: four flag bytes and both extra bytes
      e.faults.m_extraCount = 2;
      e.faults.m_flags[fault / 6] = static_cast<std::uint8_t>(1u << (fault % 6));
      // The top bit marks a fault event; then the fault's byte and bit.
      e.b3 = static_cast<std::uint8_t>(0x80 | ((fault / 6) << 4) | (fault % 6));
    }
    e.text = text;
    CDispMsg m;
    if (!m.MakeEventRecord(e)) return {};
    const auto bytes = m.Bytes();
    std::string line = "raw ";
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 2; i < bytes.size(); ++i) line += {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 0xF]};
    return line;
  }

  int m_lifts;
  std::mt19937 m_random;
  std::uint64_t m_key = 1000000;
  std::uint64_t m_tick = 0;
  std::map<int, std::uint64_t> m_alarms;  // lift -> the tick that clears it
};

}  // namespace vexo::sim
