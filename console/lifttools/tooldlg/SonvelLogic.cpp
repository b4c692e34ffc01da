/*
 * Drives the quality test as a chain of answers: identification, capability, measured values, then
 * NVRAM word 8, each accepted answer triggering the next request. The spinner timer is also the
 * deadline for the first two steps. Word 8 and the criterion together decide m_enabled, which
 * gates the Measure button and the save plan. PlanSave only lists the bytes to write; once the
 * unit has acknowledged them, Saved must be called to bring the held state in line.
 */
#include "console/lifttools/tooldlg/SonvelLogic.h"

#include <array>
#include <span>

#include "common/link/lu/NvramRequest.h"
#include "console/lifttools/tooldlg/UnitAnswers.h"
#include "console/model/Lift.h"

namespace vexo::tooldlg {

namespace {

constexpr std::uint32_t kIdentKind = 58, kIdentSub = 0, kQualityKind = 58, kQualitySub = 18;
constexpr std::uint8_t kCapability = 0x3F, kValues = 8;
constexpr std::uint8_t kSelfCheckBit = 0x04, kQualityBit = 0x10;  // of the third value
constexpr std::uint32_t kWord8 = 8;
constexpr const wchar_t* kNoAnswer = L"Устройство не отвечает";
constexpr const wchar_t* kNoSelfCheck = L"Лифтовой блок не поддерживает самопроверку тракта ГГС";
constexpr const wchar_t* kSpinner[4] = {L" -", L" \\", L" |", L" /"};

bool IsSixthGeneration(std::uint8_t type) { return type == 11 || type == 12 || type == 14; }

}  // namespace

SonvelLogic::SonvelLogic(CLift& lift, IDialogTimers& timers, IHost& host, std::function<bool()> mayTune, Send send)
    : m_lift(lift), m_timers(timers), m_host(host), m_mayTune(std::move(mayTune)), m_send(std::move(send)) {
  // The default sender captures this object, so it must stay in place while requests can be sent.
  if (!m_send)
    m_send = [this](std::uint8_t header, const UnitRequest& r) { return SendToUnit(m_lift, header, std::span(&r, 1)); };
}

std::wstring SonvelLogic::Caption() const { return L"Sonvel" + m_lift.GetNameForUser(); }

bool SonvelLogic::Ask(std::uint8_t header, const UnitRequest& request) { return m_send(header, request); }

void SonvelLogic::AskIdentification() { Ask(kHeader, {kIdentKind, kIdentSub}); }

void SonvelLogic::AskQuality(std::uint8_t command, std::optional<std::uint8_t> data) {
  // The command and its data go three bytes to four 6-bit values, as the unit unpacks them.
  CMesLU packed;
  // The optional tells a missing data byte from a zero one: OnReadValues sends the command alone,
  // OnMeasure adds a 1.
  std::array<std::uint8_t, 1> bytes{data.value_or(0)};
  if (!packed.MakePacked(0, 0, 0, 0, 0, command, std::span(bytes).first(data ? 1 : 0))) return;
  std::vector<std::uint8_t> values;
  // The message length counts eight more than the data values, so the loop stops eight short. If
  // packing fails, nothing is sent.
  for (std::size_t i = 0; i + 8 < packed.Length(); ++i) values.push_back(packed.DataAt(i));
  Ask(kHeader, {kQualityKind, kQualitySub, values});
}

// The buttons stay disabled until the answers have shown what the unit and the operator may do.
void SonvelLogic::Open() {
  for (const int control : {kReadButton, kMeasureButton, kSaveButton}) m_host.EnableButton(control, false);
  m_timers.SetTimer(kTimerSpin, kSpinMs);
  AskIdentification();
  m_timers.SetTimer(kTimerIdent, kAskMs);
}

void SonvelLogic::StopTimers() {
  for (const int id : {kTimerSpin, kTimerIdent, kTimerCapability}) m_timers.KillTimer(id);
}

void SonvelLogic::Fail(const std::wstring& text) {
  StopTimers();
  // Set before the host is called, so timers and answers that arrive while the message is up are
  // ignored.
  m_closed = true;
  m_host.FailAndClose(text);
}

void SonvelLogic::OnTimer(int id) {
  if (m_closed) return;
  if (id != kTimerSpin) {
    AskIdentification();
    return;
  }
  if (m_capabilityHandled) return;
  // Ticks 1 to 25 turn the spinner and the 26th fails, 13 seconds after Open at 500 ms each. The
  // count is not restarted after the identification, so both steps share this time.
  if (++m_spinner < kSpinTicks) {
    m_host.SetCaption(Caption() + kSpinner[m_spinner % 4]);
    return;
  }
  Fail(m_identified ? kNoSelfCheck : kNoAnswer);
}

void SonvelLogic::ApplyEnabledRule() {
  // The criterion must lie in 1 to 100 and word 8 must be known, so the first values answer leaves
  // this false until word 8 arrives. With the table inactive, a box the operator has already
  // ticked stays ticked; it is not switched on by itself.
  m_enabled = m_criterion >= 1 && m_criterion <= 100 && m_word8Known &&
              (m_word8High == NvramRequest::kActive || m_enabled);
}

void SonvelLogic::OnAnswer(const CMesLU& mes) {
  if (m_closed || mes.Kind() != kAnswer58) return;
  const bool marked = HasNoAnswerMark(mes);
  if (mes.Subkind() == kIdentSub) {
    // The identification may have been asked several times; later answers must not restart the
    // capability step.
    if (m_identified) return;
    if (marked) return Fail(kNoAnswer);
    if (!IsSixthGeneration(mes.DataAt(0))) return Fail(L"Устройство должно быть лифтовым блоком v6");
    m_selfCheck = (mes.DataAt(2) & kSelfCheckBit) != 0;
    if (!m_selfCheck) return Fail(kNoSelfCheck);
    m_identified = true;
    m_timers.KillTimer(kTimerIdent);
    AskQuality(kCapability);
    m_timers.SetTimer(kTimerCapability, kAskMs);
    return;
  }
  if (mes.Subkind() == kQualitySub) {
    const std::uint8_t first = mes.DataAt(0);
    if (first == kCapability) {
      if (m_capabilityHandled) return;
      // Set before the outcome is judged, so a repeated capability answer is ignored and the
      // spinner can no longer time out.
      m_capabilityHandled = true;
      m_supported = (mes.DataAt(2) & kQualityBit) != 0;
      m_timers.KillTimer(kTimerSpin);
      m_timers.KillTimer(kTimerCapability);
      m_host.SetCaption(Caption());
      if (!m_supported) return Fail(kNoSelfCheck);
      AskQuality(kValues);
      return;
    }
    if (first == kValues) {
      std::array<std::uint8_t, 34> bytes{};
      mes.GetData34(bytes);
      // A new values answer replaces a criterion that was changed but not yet saved.
      m_criterion = bytes[1];
      m_measured = bytes[2];
      m_average = bytes[3];
      m_attempts = bytes[4];
      ApplyEnabledRule();
      m_host.ShowValues();
      m_host.Beep();
      if (!m_word8Known) {
        const auto read = NvramRequest::ReadWord(kWord8);
        Ask(kNvramHeader, {NvramRequest::kKind, NvramRequest::kSubkind, read});
      }
    }
    return;
  }
  if (mes.Subkind() == NvramRequest::kSubkind && !marked) {
    const auto reply = NvramRequest::Decode(mes);
    if (!reply || !reply->read || reply->address != kWord8) return;
    m_word8Known = true;
    // Word 8 covers bytes 16 and 17, and the table's switch is byte 17, the high one: 0x5501 gives
    // 0x55.
    m_word8High = static_cast<std::uint8_t>((reply->value >> 8) & 0xFF);
    ApplyEnabledRule();
    m_host.ShowValues();
    // Measuring needs the right and an enabled criterion; reading the values needs neither.
    m_host.EnableButton(kMeasureButton, m_mayTune() && m_enabled);
    m_host.EnableButton(kReadButton, true);
  }
}

void SonvelLogic::AllowSave() {
  // Without the right the Save button stays disabled, whatever is changed. The flag avoids
  // enabling it again until Saved clears it.
  if (m_saveAllowed || !m_mayTune()) return;
  m_saveAllowed = true;
  m_host.EnableButton(kSaveButton, true);
}

void SonvelLogic::OnEnabledClicked(bool ticked) {
  m_enabled = ticked;
  // Zero is the stored form of "switched off", so unticking sets it and ticking starts from 50.
  m_criterion = ticked ? kDefaultCriterion : 0;
  m_host.ShowValues();
  m_host.EnableButton(kMeasureButton, m_mayTune() && m_enabled);
  AllowSave();
}

void SonvelLogic::OnCriterionDragged(int value) {
  m_criterion = value;
  m_host.ShowValues();
  OnMarkerMoved();
}

void SonvelLogic::OnMarkerMoved() { AllowSave(); }

void SonvelLogic::OnReadValues() { AskQuality(kValues); }

void SonvelLogic::OnMeasure() { AskQuality(kValues, 1); }

std::optional<SonvelLogic::SavePlan> SonvelLogic::PlanSave(
    const std::function<bool(const std::wstring&)>& ask) const {
  SavePlan plan;
  // Switching off writes only the zero criterion and leaves the table's switch alone, so no
  // question is needed.
  if (!m_enabled) {
    plan.writes.emplace_back(kCriterionByte, 0);
    plan.done = L"Измерения качества канал ГГС запрещены";
    return plan;
  }
  if (m_word8High != NvramRequest::kActive) {
    if (!ask(L"Для записи разрешения измерения качества ГГС нужно активировать NVRAM.\r\n Aктивировать NVRAM и "
             L"записать критерий принятия решения ?"))
      return std::nullopt;
    // The switch is listed before the criterion. With an inactive table and criterion 50 the plan
    // holds two writes, kActive to the switch byte and 50 to byte 10; with an active table only
    // the second.
    plan.writes.emplace_back(NvramRequest::kActiveByte, NvramRequest::kActive);
  }
  plan.writes.emplace_back(kCriterionByte, static_cast<std::uint8_t>(m_criterion));
  plan.done = L"Разрешены измерения качества канал ГГС и сохранена граница принятия решения";
  return plan;
}

void SonvelLogic::Saved(const SavePlan& plan) {
  // Taking over the written switch keeps the next PlanSave from asking about activation again.
  for (const auto& [address, value] : plan.writes)
    if (address == NvramRequest::kActiveByte) m_word8High = value;
  m_saveAllowed = false;
  m_host.EnableButton(kSaveButton, false);
}

}  // namespace vexo::tooldlg
