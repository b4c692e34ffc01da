/*
 * Polls one lift unit: it has the unit identify itself, then keeps asking for its inputs and turns
 * the stored record into check marks and label texts. Open sends both requests and starts a repeat
 * timer and a time-out. The first unmarked identification in OnAnswer stops both timers, then
 * either starts the periodic inputs request or has the host report the wrong model and close. An
 * inputs answer goes into the lift object itself, and Checks and CyrillicLabels decode it from
 * there on each call.
 */
#include "console/lifttools/tooldlg/KontrixLogic.h"

#include "console/lifttools/tooldlg/UnitAnswers.h"
#include "console/lifttools/tooldlg/UnitRequests.h"
#include "console/model/Lift.h"
#include "platform/text/Format.h"

namespace vexo::tooldlg {

namespace {

// Request kinds with their sub-codes. OnAnswer recognises a reply by the request's kind less
// kAnswerOffset and the same sub-code.
constexpr std::uint32_t kAskIdent = 58, kIdentSub = 0, kAskInputs = 60, kInputsSub = 2;
constexpr std::size_t kPayload = 8;  // an answer's payload starts behind its header
// D26 is indicator 25, and Checks reads indicator k at bit 8 + k, hence 33.
constexpr int kD26 = 33;             // record bit of input D26, which tells the label set

// Controls 1179 to 1210: the Д set, the D set.
constexpr const wchar_t* kLabels[32][2] = {
    {L"Фаза1 Г.П - Д1", L"Фаза 1 (После главного автомата) - D1"},
    {L"Фаза2 Г.П - Д2", L"Фаза 2 (После главного автомата) - D2"},
    {L"Фаза3 Г.П - Д3", L"Фаза 3 (После главного автомата) - D3"},
    {L"Малая скорость лифта - Д4", L"Фаза 1 (После авт. привода дверей) - D4"},
    {L"Датчик Резерв1 - Д5", L"Фаза 2 (После авт. привода дверей) - D5"},
    {L"Датчик резерв2 - Д6", L"Фаза 3 (После авт. привода дверей) - D6"},
    {L"Напряжение СИГНАЛИЗАЦИИ - Д7", L"После Пр4 (аварийное освещение) - D7"},
    {L"Напряжение УПРАВЛЕНИЯ - Д8", L"После Пр3 (питание цепей управл.) - D8"},
    {L"Ревизия лифта - Д9", L"Ревизия (кнопка на ПБ) - D9"},
    {L"После ВК - Д10", L"После ВК (переспуск/переподьем) - D10"},
    {L"После ВНУ и В2 - Д11", L"После ВНУ и В2 - D11"},
    {L"После кнопки СТОП - Д12", L"После кнопки Стоп в кабине лифта - D12"},
    {L"После ВЛ - Д13", L"После ВЛ (Выкл. Ловителей) - D13"},
    {L"После СПК - Д14", L"После СПК (контакт СПК) - D14"},
    {L"Датчик ДВЕРЕЙ КАБИНЫ - Д15", L"После ДК (контакт двери кабины) - D15"},
    {L"Датчик ДВЕРЕЙ ШАХТЫ - Д16", L"После ДШ (Контакт двери шахт) - D16"},
    {L"Охрана ШАХТЫ ЛИФТА - Д17", L"Двери шахт (охрана шахты) - D17"},
    {L"Реле ЗАКРЫТИЯ ДВЕРЕЙ - Д18", L"Привод ДК (Реле закрытия дверей) - D18"},
    {L"Д19 - Реле ОТКРЫТИЯ ДВЕРЕЙ", L"D19 - Привод ДК (Реле открытия дверей)"},
    {L"Д20 - Реле ДВИЖЕНИЯ", L"D20 - Главный привод (Реле движения)"},
    {L"Д21 - Реле ТОЧНОЙ ОСТАНОВКИ", L"D21 - Цепь безопасности (РТО)"},
    {L"Д22 - Питание ЭМТ 220В 50 Гц", L"D22 - Питание ЭМТ (220В 50Гц)"},
    {L"Д23 - Питание ЭМТ +220В", L"D23 - Питание ЭМТ (+220В)"},
    {L"Д24 - Двери МАШИННОГО ПОМЕЩ.", L"D24 - Двери МП (машинное помещение)"},
    {L"Д25 - Переброс Б.Л.", L"D25"},
    {L"Д26 - Тип блока лифтового 30", L"D26"},
    {L"Д27 - Питание Б.Л. от БИПа", L"D27"},
    {L"Д28 - Нажата кн. Стоп", L"D28"},
    {L"Д29 - Длительная работа ПД", L"D29 - Неисправность по D18, D19 (РЗД и РД)"},
    {L"Д30 - Кабина не на этаже", L"D30 - Неисправность по D21, D20 (РТО и РД)"},
    {L"Д31 - Ошибка цепи безопасности", L"D31 - Неисправность по D15, D16 (ДК и ДШ)"},
    {L"Д32 - Ошибка движения Г.П.", L"D32 - Неисправность по D21 (РТО)"},
};
// These three texts have no second set, so Label ignores its cyrillic argument for them.
constexpr const wchar_t* kFixed[3] = {L"Д33 - Лифт неисправен", L"Д34 - Вызов диспетчера на связь",
                                      L"Д35 - Лифт отключен"};

// The record holds six flags in a byte, lowest bit first: bit 33 is in byte 5 (33 / 6) at position
// 3 (33 % 6). A bit past the last flag byte reads as clear instead of running off the array. n
// must not be negative.
bool RecordBit(const CFaultBits& record, int n) {
  const int byte = n / 6;
  if (byte >= static_cast<int>(CFaultBits::kMaxFlags)) return false;
  return (record.m_flags[byte] >> (n % 6)) & 1;
}

}  // namespace

KontrixLogic::KontrixLogic(CLift& lift, IDialogTimers& timers, IHost& host, std::function<std::wstring()> now)
    : m_lift(lift), m_timers(timers), m_host(host), m_now(std::move(now)) {}

std::wstring KontrixLogic::Caption() const {
  return L"Kontrix - " + m_lift.GetAddress() +
         Format(L" (%d:%d:%d:%d)", m_lift.SubNet, m_lift.UM, m_lift.CLiftB::Slot, m_lift.Addr);
}

void KontrixLogic::Ask(bool withIdentification) {
  // The identification has to stay first: subspan(1) drops it and leaves the inputs request alone.
  const UnitRequest both[] = {{kAskIdent, kIdentSub}, {kAskInputs, kInputsSub}};
  const std::span<const UnitRequest> requests(both);
  SendToUnit(m_lift, kHeader, withIdentification ? requests : requests.subspan(1));
}

void KontrixLogic::Open() {
  Ask(true);
  m_timers.SetTimer(kTimerAsk, kAskMs);
  m_timers.SetTimer(kTimerNoAnswer, kNoAnswerMs);
}

void KontrixLogic::OnTimer(int id) {
  switch (id) {
    case kTimerAsk:
      // The inputs are asked for again too, so their answer can come before the identification;
      // OnAnswer takes it in either order.
      Ask(true);
      break;
    case kTimerNoAnswer:
      // Both timers stop before the host is called, because its message box keeps messages flowing
      // and a live timer could fire again behind it.
      m_timers.KillTimer(kTimerAsk);
      m_timers.KillTimer(kTimerNoAnswer);
      m_host.FailAndClose(L"Лифтовой блок не отвечает");
      break;
    case kTimerInputs:
      Ask(false);
      break;
    default:
      break;
  }
}

void KontrixLogic::OnAnswer(const CMesLU& mes) {
  if (mes.Kind() == kAskIdent - kAnswerOffset && mes.Subkind() == kIdentSub) {
    if (HasNoAnswerMark(mes)) return;
    // An answer with nothing behind its header gives type 0, which ends below as a wrong model,
    // not as a further wait. The type is stored before it is checked, so the lift keeps it even
    // when the dialog closes.
    m_lift.Type = mes.Length() > kPayload ? mes.DataAt(0) : 0;
    m_timers.KillTimer(kTimerAsk);
    m_timers.KillTimer(kTimerNoAnswer);
    if (m_lift.Type == kUnitType)
      m_timers.SetTimer(kTimerInputs, kInputsMs);
    else
      m_host.FailAndClose(L"Лифтовой блок не ДВТ");
    return;
  }
  if (mes.Kind() == kAskInputs - kAnswerOffset && mes.Subkind() == kInputsSub) {
    // A reference into the lift, so the whole record is replaced in place and nothing of the
    // previous answer remains. The counts are set to their maximum whatever the answer's length.
    CFaultBits& record = m_lift.m_inputs;
    record = CFaultBits();
    record.m_count = CFaultBits::kMaxFlags;
    for (std::size_t i = 0; i < CFaultBits::kMaxFlags; ++i) record.m_flags[i] = mes.DataAt(i);
    record.m_extraCount = CFaultBits::kMaxExtra;
    for (std::size_t i = 0; i < CFaultBits::kMaxExtra; ++i) record.m_extra[i] = mes.DataAt(8 + i);
    // Record and time are both set before ShowInputs, which draws from them. Without a clock
    // function the time text is empty.
    m_time = m_now ? m_now() : std::wstring();
    m_host.ShowInputs();
  }
}

// The first 32 indicators start at bit 8 and the last three use bits 5 to 7 in front of them.
// Control 1179 (k = 0) is therefore byte 1, position 2, and control 1211 (k = 32) is byte 0,
// position 5.
std::array<bool, KontrixLogic::kInputs> KontrixLogic::Checks() const {
  std::array<bool, kInputs> checks{};
  for (int k = 0; k < 32; ++k) checks[static_cast<std::size_t>(k)] = RecordBit(m_lift.m_inputs, 8 + k);
  for (int k = 0; k < 3; ++k) checks[static_cast<std::size_t>(32 + k)] = RecordBit(m_lift.m_inputs, 5 + k);
  return checks;
}

bool KontrixLogic::CyrillicLabels() const { return RecordBit(m_lift.m_inputs, kD26); }

std::wstring KontrixLogic::Label(int control, bool cyrillic) {
  const int k = control - kFirstControl;
  // A control outside 1179 to 1213 gets an empty text, which also keeps the table lookups below in
  // range.
  if (k < 0 || k > kLastControl - kFirstControl) return {};
  if (k >= 32) return kFixed[k - 32];
  return kLabels[k][cyrillic ? 0 : 1];
}

std::wstring KontrixLogic::TemplateText(int control) {
  // Control 1203 is row 24 of the table, whose Д text is spelled differently from the template's.
  if (control == 1203) return L"Д25 - Пересброс Б.Л.";
  return Label(control, true);
}

}  // namespace vexo::tooldlg
