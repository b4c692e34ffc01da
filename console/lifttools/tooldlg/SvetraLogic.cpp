/*
 * Holds the session with a lift's station terminal as plain state that a dialog draws. Open asks
 * for the unit's identification and starts two timers; OnTimer repeats the question and counts
 * ticks until OnAnswer sets m_connected or the attempt fails. From then on OnKey and the poll
 * timer send transit requests, and display answers replace m_text, after which the host is told to
 * redraw. m_mecs gates the traffic: while it is false, SendKey, Close and display answers do
 * nothing.
 */
#include "console/lifttools/tooldlg/SvetraLogic.h"

#include <algorithm>
#include <array>

#include "console/lifttools/tooldlg/UnitAnswers.h"
#include "console/model/Lift.h"
#include "platform/text/Text.h"

namespace vexo::tooldlg {

namespace {

using transit::kAsk;
using transit::kIdentSub;
constexpr std::uint32_t kMecsSub = transit::kTransitSub;
constexpr std::uint32_t kDisplayAnswerLength = 54;
constexpr std::uint8_t kModule = 0x4D, kEnter = 0x0D;
constexpr int kLastTick = 14;
constexpr std::size_t kLine = 16;

}  // namespace

const std::vector<SvetraLogic::Key>& SvetraLogic::Keys() {
  // SHIFT has zero codes because OnKey handles it before the table is searched, so they are not
  // sent.
  static const std::vector<Key> keys{
      {1001, L"MODULE", L"", L"", 0x4D, 0x4D},
      {1005, L"7", L"DISP", L"STATE", 0x37, 0x58},
      {1006, L"8", L"ENT", L"CALL", 0x38, 0x59},
      {1007, L"9", L"TEST", L"", 0x39, 0x48},
      {1002, L"FUNC", L"", L"", 0x46, 0x46},
      {1008, L"4", L"DISP IN", L"", 0x34, 0x65},
      {1009, L"5", L"SET OUT", L"", 0x35, 0x66},
      {1010, L"6", L"", L"", 0x36, 0x52},
      {1003, L"SET", L"", L"", 0x53, 0x53},
      {1011, L"1", L"ON", L"", 0x31, 0x62},
      {1012, L"2", L"UP", L"", 0x32, 0x63},
      {1013, L"3", L"DOWN", L"", 0x33, 0x64},
      {1004, L"SHIFT", L"", L"", 0, 0},
      {1015, L"0", L"OFF", L"", 0x30, 0x61},
      {1016, L"GO ON", L"GO BACK", L"", 0x3E, 0x3C},
      {1017, L"CLEAR", L"ENTER", L"", 0x7F, kEnter},
  };
  return keys;
}

bool SvetraLogic::TwoFunction(int id) { return id >= 1005 && id != kShiftKey; }

SvetraLogic::SvetraLogic(CLift& lift, IDialogTimers& timers, IHost& host, std::function<bool(int)> hasRight)
    : m_lift(lift), m_timers(timers), m_host(host), m_hasRight(std::move(hasRight)) {}

std::wstring SvetraLogic::Caption() const { return L"Удаленный терминал" + m_lift.GetNameForUser(); }

void SvetraLogic::SendKey(std::uint8_t code) {
  if (!m_mecs) return;
  // The code travels as two six-bit values, low part first: MODULE, 0x4D = 77, becomes 13 and 1,
  // since 13 + 1 * 64 = 77.
  const std::uint8_t payload[] = {static_cast<std::uint8_t>(code & 63), static_cast<std::uint8_t>(code >> 6),
                                  0, 0};
  transit::Send(m_lift, payload);
}

void SvetraLogic::Open() {
  m_text = L"Подключение";
  m_host.ShowDisplay();
  transit::StartConnecting(m_lift, m_timers);
}

void SvetraLogic::Fail(const std::wstring& text) {
  transit::StopConnecting(m_timers);
  m_host.FailAndClose(text);
}

void SvetraLogic::OnTimer(int id) {
  switch (id) {
    case kTimerAsk:
      transit::AskIdentity(m_lift);
      break;
    case kTimerTick:
      if (!m_connected) {
        // Ticks 1 to 13 draw that many dots; the 14th, about 14 seconds after Open, gives up.
        // Return here, as Fail has already stopped both timers and asked for the window to close.
        if (++m_ticks >= kLastTick) return Fail(kNoAnswerText);
        m_text = L"Подключение\r\n" + std::wstring(static_cast<std::size_t>(m_ticks), L'.');
        m_host.ShowDisplay();
        break;
      }
      // The first tick after the identification lands here. Stopping the connection timers makes
      // this branch run once; the poll has a timer id of its own and is not stopped with them.
      transit::StopConnecting(m_timers);
      m_timers.SetTimer(kTimerPoll, kPollMs);
      SendKey(kModule);
      transit::Send(m_lift, {});
      break;
    case kTimerPoll:
      transit::Send(m_lift, {});
      break;
    default:
      break;
  }
}

void SvetraLogic::OnAnswer(const CMesLU& mes) {
  if (mes.Kind() != kAsk - kAnswerOffset) return;
  // A repeated identification after the connection skips this block and is dropped below, because
  // its sub-code is not the transit's.
  if (mes.Subkind() == kIdentSub && !m_connected) {
    if (HasNoAnswerMark(mes)) return Fail(kNoAnswerText);
    m_mecs = (mes.DataAt(1) & 0x04) != 0;
    if (!m_mecs) return Fail(L"Протокол MECS не поддерживается");
    m_connected = true;
    m_text = L"Подключено\r\nПротокол MECS";
    m_host.ShowDisplay();
    return;
  }
  if (mes.Subkind() != kMecsSub || !m_mecs || mes.Length() != kDisplayAnswerLength) return;
  std::array<std::uint8_t, 34> bytes{};
  mes.GetData34(bytes);
  std::string lines[2];
  // Of the 34 bytes fetched, the first 32 are the text: byte 15 ends the first line and byte 16
  // starts the second.
  for (std::size_t i = 0; i < 2 * kLine; ++i) {
    const std::uint8_t b = bytes[i];
    lines[i / kLine] += b < 0x20 || b > 0x7F ? '.' : static_cast<char>(b);
  }
  m_text = FromAnsi(lines[0]) + L"\r\n" + FromAnsi(lines[1]);
  m_host.ShowDisplay();
}

void SvetraLogic::OnKey(int id) {
  if (id == kShiftKey) {
    m_shift = !m_shift;
    m_host.ShowShift(m_shift);
    return;
  }
  const auto& keys = Keys();
  const auto key = std::find_if(keys.begin(), keys.end(), [id](const Key& k) { return k.id == id; });
  if (key == keys.end()) return;
  if (!m_shift) return SendKey(key->code);
  // ENTER changes the station's settings.
  if (id == kClearKey && !(m_hasRight && (m_hasRight(2) || m_hasRight(9)))) return;
  // SHIFT stays on after a key until it is pressed again. Shifted CLEAR gets here with right 2 or
  // 9; an empty m_hasRight counts as having neither.
  SendKey(key->shiftCode);
}

void SvetraLogic::Close() {
  if (m_mecs) transit::End(m_lift);
}

}  // namespace vexo::tooldlg
