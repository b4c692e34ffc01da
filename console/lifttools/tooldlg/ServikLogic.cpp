/*
 * Turns key presses into packed requests to the lift's unit, and the unit's answers into display
 * state that the host is told to show. Open starts the connection attempts; an identification
 * answer with the RMEM bit sets m_connected, and the next connection tick starts the regular
 * timers and sends the first request. After that an RMEM answer goes to ShowChart or ShowLine,
 * depending on the top bit of its first byte. Those two set or clear m_chartEntry, which decides
 * whether digit keys pick a chart bit or send a request.
 */
#include "console/lifttools/tooldlg/ServikLogic.h"

#include <algorithm>

#include "console/lifttools/tooldlg/UnitAnswers.h"
#include "console/model/Lift.h"
#include "platform/text/Format.h"

namespace vexo::tooldlg {

namespace {

using transit::kAsk;
using transit::kIdentSub;
constexpr std::uint32_t kRmemSub = transit::kTransitSub;
constexpr std::uint32_t kRmemAnswerLength = 18;
constexpr int kDeviceType16 = 16;
constexpr int kMaxAttempts = 12;

// Who may use a shifted function.
enum class Allow { Always, Never, Service, ServiceAndOn, ServiceAndOff };

struct KeyAction {
  int id;
  int code, qualifier;  // the normal request
  int digit;            // in chart entry: a digit, -1 none (the normal request), -2 and -3 the arrows
  int shiftCode, shiftQualifier;
  Allow allow;
};
constexpr int kBack = -2, kForward = -3;
// Under Allow::Never the shifted pair is a filler that OnKey does not send. Codes and qualifiers
// must fit a byte, since OnKey narrows them.
constexpr KeyAction kActions[] = {
    {2001, 255, 240, -1, 240, 240, Allow::Always},
    {2005, 7, 240, 7, 248, 248, Allow::Always},
    {2006, 8, 240, 8, 253, 253, Allow::Always},
    {2007, 9, 240, 9, 121, 248, Allow::Service},
    {2002, 124, 124, -1, 0, 0, Allow::Never},
    {2008, 4, 240, 4, 247, 247, Allow::Always},
    {2009, 5, 240, 5, 254, 254, Allow::Always},
    {2010, 6, 240, 6, 243, 243, Allow::Always},
    {2003, 241, 240, -1, 0, 0, Allow::Never},
    {2011, 1, 240, 1, 202, 248, Allow::ServiceAndOn},
    {2012, 2, 240, 2, 227, 240, Allow::Service},
    {2013, 3, 240, 3, 118, 240, Allow::Service},
    {2014, 0, 240, 0, 203, 248, Allow::ServiceAndOff},
    {2015, 245, 240, kBack, 0, 0, Allow::Never},
    {2016, 244, 240, kForward, 242, 242, Allow::Always},
};

}  // namespace

ServikLogic::ServikLogic(CLift& lift, IDialogTimers& timers, IHost& host, std::function<bool(int)> hasRight)
    : m_lift(lift), m_timers(timers), m_host(host), m_hasRight(std::move(hasRight)) {}

std::wstring ServikLogic::Caption() const { return L"Tulvix" + m_lift.GetNameForUser(); }

// One of the listed rights is enough; without a rights callback the answer is no.
bool ServikLogic::Right(std::initializer_list<int> any) const {
  return m_hasRight && std::any_of(any.begin(), any.end(), [this](int r) { return m_hasRight(r); });
}

std::vector<ServikLogic::KeyTexts> ServikLogic::Keys() const {
  // The same sets guard ServiceAndOn and ServiceAndOff in OnKey, so the two places must change
  // together or a key would offer a function it refuses.
  const bool on = Right({1, 2, 7}), off = Right({1, 2, 6});
  return {
      {2001, L"Запрос", L"версии", L"Сброс", L"Tulvix", false},
      {2005, L"7", L"", L"Состояние", L"", false},
      {2006, L"8", L"", L"Этажи", L"", false},
      {2007, L"9", L"", L"Сброс", L"блока", true},
      {2002, L"", L"", L"", L"", false},
      {2008, L"4", L"", L"Контр.", L"точки", false},
      {2009, L"5", L"", L"Датчики", L"УБ", false},
      {2010, L"6", L"", L"Чтение", L"NVRAM", false},
      {2003, L"Ввод", L"адреса", L"", L"", false},
      {2011, L"1", L"", on ? L"Включить" : L"", on ? L"Лифт" : L"", true},
      {2012, L"2", L"", L"Default", L"NVRAM", true},
      {2013, L"3", L"", L"Запись", L"NVRAM", true},
      {2014, L"0", L"", off ? L"Выключить" : L"", off ? L"Лифт" : L"", true},
      {2015, L"<<", L"", L"", L"", false},
      {2016, L">>", L"", L"Чтение", L"RAM", false},
  };
}

// The masks and shifts keep each value below 64. Key 2005 with code 7 and qualifier 240 gives (7
// << 2) + 3 = 31, then 0, then 240 >> 2 = 60 after the fixed first value.
std::array<std::uint8_t, 4> ServikLogic::Payload(std::uint8_t code, std::uint8_t qualifier) {
  return {0x2D, static_cast<std::uint8_t>(((code & 15) << 2) + 3),
          static_cast<std::uint8_t>(((qualifier & 3) << 4) | (code >> 4)),
          static_cast<std::uint8_t>(qualifier >> 2)};
}

void ServikLogic::SendRead(std::uint8_t code, std::uint8_t qualifier) {
  // Keys pressed before the identification succeeded are dropped, not queued.
  if (!m_connected) return;
  transit::Send(m_lift, Payload(code, qualifier));
}

void ServikLogic::Open() {
  m_display.line1 = L"ПОДКЛЮЧЕНИЕ";
  m_host.ShowDisplay();
  transit::StartConnecting(m_lift, m_timers);
}

// Reached only before the connection stands, so the keep-alive and chart timers are not yet
// running and need no stopping here.
void ServikLogic::Fail(const std::wstring& text) {
  transit::StopConnecting(m_timers);
  m_host.FailAndClose(text);
}

void ServikLogic::OnTimer(int id) {
  switch (id) {
    case kTimerAsk:
      transit::AskIdentity(m_lift);
      break;
    case kTimerTick:
      if (!m_connected) {
        // The counter reaches 13 while dots are added, one a tick; the fourteenth tick without a
        // connection gives up.
        if (m_attempts > kMaxAttempts) return Fail(kNoAnswerText);
        ++m_attempts;
        m_display.line1 = L"ПОДКЛЮЧЕНИЕ";
        m_display.line2.assign(static_cast<std::size_t>(m_attempts), L'.');
        m_host.ShowDisplay();
        break;
      }
      // First tick after the identification: the connection timers give way to the regular ones.
      // The first key goes through OnKey like a press, which needs m_connected already set, and
      // the fall-through sends the first keep-alive at once.
      transit::StopConnecting(m_timers);
      m_timers.SetTimer(kTimerAlive, kAliveMs);
      m_timers.SetTimer(kTimerChart, kChartMs);
      OnKey(kFirstKey);
      [[fallthrough]];
    case kTimerAlive:
      transit::Send(m_lift, {});
      break;
    case kTimerChart:
      if (!m_connected || !m_chartEntry) break;
      // The chart scrolls by four rows a tick, so 32 rows hold eight samples, or 4 seconds. The
      // copy runs backward because the ranges overlap. Without a new answer the last sample is
      // drawn again.
      std::copy_backward(m_display.rows.begin(), m_display.rows.end() - 4, m_display.rows.end());
      std::fill_n(m_display.rows.begin(), 4, m_sample);
      m_host.ShowDisplay();
      break;
    default:
      break;
  }
}

void ServikLogic::OnAnswer(const CMesLU& mes) {
  if (mes.Kind() != kAsk - kAnswerOffset) return;
  if (mes.Subkind() == kIdentSub && !m_connected) {
    if (HasNoAnswerMark(mes)) return Fail(kNoAnswerText);
    // An answer shorter than 10 counts as a unit without RMEM, and the dialog then closes.
    m_rmem = mes.Length() >= 10 && (mes.DataAt(1) & 0x08) != 0;
    if (!m_rmem) return Fail(L"Протокол RMEM не поддерживается");
    m_connected = true;
    m_deviceType = mes.Length() > 8 ? mes.DataAt(0) : 0;
    // Only the texts change for this type; the keys keep sending the requests listed in kActions.
    if (m_deviceType == kDeviceType16) {
      for (const KeyTexts& k : std::initializer_list<KeyTexts>{
               {2006, L"8", L"", L"Выходы", L"", false},
               {2007, L"9", L"", L"Сброс", L"ИТ", true},
               {2009, L"5", L"", L"Датчики", L"DZ", false},
               {2011, L"1", L"", L"Включить", L"выход", true},
               {2014, L"0", L"", L"Выключить", L"выход", true},
           })
        m_host.Relabel(k);
    }
    m_display.line1 = L"Подключено";
    m_display.line2 = L"Протокол RMEM";
    m_host.ShowDisplay();
    return;
  }
  if (mes.Subkind() != kRmemSub || !m_rmem || mes.Length() != kRmemAnswerLength) return;
  std::uint8_t c[8];
  for (std::size_t i = 0; i < 8; ++i) c[i] = mes.DataAt(i);
  std::uint8_t d[6];
  // Each half turns four 6-bit values into three bytes, low bits first, and the casts drop the
  // bits that belong to the next byte. Values 1, 5, 0, 0 become 65, 1, 0, which ShowLine prints as
  // "A: 1".
  for (int half = 0; half < 2; ++half) {
    const std::uint8_t* in = c + 4 * half;
    std::uint8_t* out = d + 3 * half;
    out[0] = static_cast<std::uint8_t>(in[0] | (in[1] << 6));
    out[1] = static_cast<std::uint8_t>((in[1] >> 2) | (in[2] << 4));
    out[2] = static_cast<std::uint8_t>((in[2] >> 4) | (in[3] << 2));
  }
  if (d[0] & 0x80)
    ShowChart(d);
  else
    ShowLine(d);
}

// A text answer ends chart entry, so digit keys send requests again. The second line is cleared
// first because only some letters fill it.
void ServikLogic::ShowLine(const std::uint8_t (&d)[6]) {
  m_chartEntry = false;
  m_display.chart = false;
  m_display.line2.clear();
  std::wstring& line = m_display.line1;
  switch (d[0]) {
    case 'A':
    case 'E':
      line = std::wstring(1, static_cast<wchar_t>(d[0])) + Format(L": %d", d[1]);
      break;
    case 'L':
      line = Format(L"L: %d", d[1] >> 1);
      m_display.line2 = Format(L"   %d %d %d", d[2] >> 1, d[3], d[4]);
      break;
    case 'R':
    case 'S':
      line = std::wstring(1, static_cast<wchar_t>(d[0])) + Format(L": %d %d", d[1], d[2]);
      break;
    case 'V':
      line = Format(L"V: %d %d %d", d[1], d[2], d[3]);
      break;
    case 'W':
      // The top bit selects the break prompt and is masked off the number: 0x85 shows 5 with the
      // prompt, 0x05 shows 5%.
      if (d[1] & 0x80) {
        line = Format(L"W: %d", d[1] & 0x7F);
        m_display.line2 = L"Press \"V\"->BREAK!";
      } else if (d[2] == 0x45) {
        line = Format(L"W: %d%% E %d", d[1] & 0x7F, d[3]);
      } else {
        line = Format(L"W: %d%%", d[1] & 0x7F);
      }
      break;
    default:
      // A first byte above the space character is shown as a letter; anything lower is dumped as
      // hex together with the next four bytes.
      if (d[0] > 0x20)
        line = std::wstring(1, static_cast<wchar_t>(d[0])) + Format(L": %d %d %d %d", d[1], d[2], d[3], d[4]);
      else
        line = Format(L"%02X %02X %02X %02X %02X", d[0], d[1], d[2], d[3], d[4]);
      break;
  }
  m_host.ShowDisplay();
}

void ServikLogic::ShowChart(const std::uint8_t (&d)[6]) {
  // The sample is little-endian: bytes 0x10, 0x27, 0, 0 give 10000. It is only stored here; the
  // chart timer moves it into the rows, so the scroll speed does not depend on how often the unit
  // answers.
  m_sample = d[1] | (std::uint32_t{d[2]} << 8) | (std::uint32_t{d[3]} << 16) | (std::uint32_t{d[4]} << 24);
  m_chartEntry = true;
  const auto letter = static_cast<wchar_t>(d[0] & 0x7F);
  // Another letter means another value, so its chart must not continue the old rows.
  if (letter != m_display.letter) {
    m_display.letter = letter;
    m_display.rows.fill(0);
  }
  if (!m_display.chart) {
    m_display.chart = true;
    m_display.rows.fill(0);
    m_display.line2.clear();
  }
  m_host.ShowDisplay();
}

// Digits append while the number stays below 33, otherwise the new digit starts over: 1 then 2
// gives 12, and a following 5 would make 125, so 5 is selected. The arrows wrap between 1 and 32,
// and from 0 they go to 32 or 1.
void ServikLogic::Digit(int d) {
  int& n = m_display.selected;
  if (d == kBack)
    n = n <= 1 ? 32 : n - 1;
  else if (d == kForward)
    n = n >= 32 ? 1 : n + 1;
  else
    n = n * 10 + d < 33 ? n * 10 + d : d;
  m_host.ShowDisplay();
}

void ServikLogic::OnKey(int id) {
  if (id == kShiftKey) {
    m_shift = !m_shift;
    m_host.ShowShift(m_shift);
    return;
  }
  const auto* action =
      std::find_if(std::begin(kActions), std::end(kActions), [id](const KeyAction& a) { return a.id == id; });
  if (action == std::end(kActions)) return;
  // Shift is tested before chart entry, so shifted functions still work while a chart runs.
  if (m_shift) {
    bool allowed = false;
    switch (action->allow) {
      case Allow::Always:
        allowed = true;
        break;
      case Allow::Never:
        break;
      case Allow::Service:
        allowed = Right({2, 11});
        break;
      case Allow::ServiceAndOn:
        // Both groups must be met: right 2 alone satisfies both, while right 11 also needs 1 or 7.
        allowed = Right({2, 11}) && Right({1, 2, 7});
        break;
      case Allow::ServiceAndOff:
        allowed = Right({2, 11}) && Right({1, 2, 6});
        break;
    }
    if (allowed)
      SendRead(static_cast<std::uint8_t>(action->shiftCode),
               static_cast<std::uint8_t>(action->shiftQualifier));
    // Shift lasts for one key and is dropped even when the function was refused.
    m_shift = false;
    m_host.ShowShift(false);
    return;
  }
  // Keys marked -1 still send their request during chart entry, which is how the operator can
  // leave a chart.
  if (m_chartEntry && action->digit != -1) return Digit(action->digit);
  SendRead(static_cast<std::uint8_t>(action->code), static_cast<std::uint8_t>(action->qualifier));
}

void ServikLogic::Close() {
  if (m_rmem) transit::End(m_lift);
}

}  // namespace vexo::tooldlg
