/*
 * Turns the root's stored settings into values for the edit window and back. The constructor
 * copies the root into members, Exchange moves them to or from the controls, and Store writes them
 * back only after the checks pass, so a refused or abandoned edit leaves the root as it was. The
 * free functions convert between stored forms and shown ones: day fractions to hours, an interval
 * pair to a list index, a date to time text.
 */
#include "console/config/RootEditors.h"

#include <cmath>
#include <iterator>
#include <tuple>

#include "console/model/RootB.h"
#include "platform/text/Format.h"
#include "platform/text/Scan.h"
#include "platform/text/Text.h"

namespace vexo {
namespace {

constexpr std::int32_t kMaxDays = 1830;
// With the two hours between the checks this leaves 23 as the latest second hour, so a permitted
// first hour has at least one valid second hour.
constexpr std::int32_t kLastFirstHour = 21;
// The second check comes at least two hours after the first.
constexpr std::int32_t kHoursBetween = 2;

std::int32_t Flag(bool on) { return on ? 1 : 0; }

}  // namespace

// Half a second is added away from zero before truncating, because an hour stored as a day
// fraction may fall just short: 0.12499999 would give 2, with the half second it gives 3. For
// -1.25 the hours are -30 + 24 = -6, returned as 6.
std::int32_t GetOleHour(double value) {
  value += value >= 0 ? 0.5 / 86400 : -0.5 / 86400;
  const double hours = std::trunc(value * 24) - std::trunc(value) * 24;
  const auto hour = static_cast<std::int32_t>(std::fmod(hours, 24.0));
  // Before the epoch the fraction's magnitude is still the time of day.
  return hour < 0 ? -hour : hour;
}

// The positions are the indexes that IntervalIndex returns and IntervalValues takes, so the three
// must change together. The intervals under an hour stand at the end, after the whole hours.
const std::vector<std::wstring>& IntervalItems() {
  static const std::vector<std::wstring> items = {L"Отключен", L"1 час",    L"2 часа",  L"4 часа",
                                                  L"6 часов",  L"12 часов", L"24 часа", L"30 минут",
                                                  L"20 минут", L"15 минут", L"10 минут"};
  return items;
}

// The divider counts only for one hour: 1 with 3 is 60 / 3 = 20 minutes, index 8, while an
// unlisted divider shows as a full hour. Hours between two entries take the next longer one, so 3
// shows as 4 hours and is stored as 4 on saving. Zero, negative and above 24 show as off.
int IntervalIndex(std::int32_t hours, std::int32_t divider) {
  if (hours <= 0) return 0;
  if (hours == 1) {
    switch (divider) {
      case 2:
        return 7;
      case 3:
        return 8;
      case 4:
        return 9;
      case 6:
        return 10;
      default:
        return 1;
    }
  }
  if (hours == 2) return 2;
  if (hours <= 4) return 3;
  if (hours <= 6) return 4;
  if (hours <= 12) return 5;
  if (hours <= 24) return 6;
  return 0;
}

// The inverse of IntervalIndex, as hours and divider. An index outside the table, such as -1 for
// no selection, gives the pair for off.
std::pair<std::int32_t, std::int32_t> IntervalValues(int index) {
  static constexpr std::pair<std::int32_t, std::int32_t> values[] = {
      {0, 0}, {1, 0}, {2, 0}, {4, 0}, {6, 0}, {12, 0}, {24, 0}, {1, 2}, {1, 3}, {1, 4}, {1, 6}};
  if (index < 0 || index >= static_cast<int>(std::size(values))) return {0, 0};
  return values[index];
}

std::wstring TimerText(const OleDate& timer) {
  if (!timer.IsValid()) return {};
  const auto p = timer.ToParts();
  if (!p) return {};
  return Format(L"%02d:%02d:%02d", p->hour, p->minute, p->second);
}

OleDate TimerFromText(const std::wstring& text, const OleDate& old) {
  // "No time" keeps a value that had none; a valid one becomes invalid.
  if (text.empty()) return old.IsValid() ? OleDate::Invalid() : old;
  // Fields the scan does not fill stay zero, so "07:30" means 07:30:00.
  std::int32_t hms[3] = {0, 0, 0};
  ScanInts(text, L':', hms);
  DateTimeParts day{1990, 1, 1};
  // Only the time of day is edited: the old date is kept, and 1 January 1990 stands in when the
  // old value has none.
  if (const auto p = old.ToParts()) day = *p;
  return OleDate::FromParts(day.year, day.month, day.day, hms[0], hms[1], hms[2]);
}

// The cloud is tested first and wins when both flags are set. It is also the only case that leaves
// notifyShown at its default.
RootEditLayout RootLayout(bool useCloud, bool useDomain) {
  RootEditLayout layout;
  if (useCloud) {
    layout.nameEnabled = false;
    layout.periodsEnabled = false;
  } else if (useDomain) {
    layout.nameEnabled = false;
    layout.notifyShown = false;
  } else {
    layout.notifyShown = false;
  }
  return layout;
}

// Flags are stored as integers and any non-zero value counts as on, so a save brings them to 0 or
// 1. AdrLift is narrowed the same way, with everything but 1 taken as 0.
EditRootLogic::EditRootLogic(CRootB& root, bool tune, std::function<void()> resetErrPos)
    : m_root(root),
      m_tune(tune),
      m_resetErrPos(std::move(resetErrPos)),
      m_name(root.Name),
      m_guid(GuidToText(root.GUID)),
      m_timer(TimerText(root.Timer)),
      m_timeGGS(root.TimeGGS),
      m_timeDriv(root.TimeDriv),
      m_onLift(root.OnLift != 0),
      m_lockOut(root.LockOut != 0),
      m_onTimer(root.OnTimer != 0),
      m_avtoOpen(root.AvtoOpenNewErr != 0),
      m_avtoClose(root.AvtoCloseNewErr != 0),
      m_disGrad(root.DisGrad != 0),
      m_disServKey(root.DisServKey != 0),
      m_adrLift(root.AdrLift == 1 ? 1 : 0),
      m_gcm(root.EnableGCM),
      m_push(root.EnablePushNotify),
      m_email(root.EnableEmailNotify),
      m_post(root.EnablePOSTNotify),
      m_telegr(root.EnableTelegrNotify),
      m_interval(IntervalIndex(root.IntervSTAT, root.DivIntSTAT)),
      m_savCheck(root.DaySavCheck),
      m_savEvents(root.DaySavEvents),
      m_savVoice(root.DaySavVoice),
      m_savStat(root.DaySavStat),
      m_firstTest(GetOleHour(root.FirstTestMove.Value())),
      m_secondTest(GetOleHour(root.SecondTestMove.Value())) {}

void EditRootLogic::OnInitDialog(DialogControls& controls) {
  // The guard is built before the exchange and lives until the function returns, so it spans the
  // whole filling.
  EditorClose::Filling fill(m_close);
  DialogExchange dx(controls, false);
  Exchange(dx);
}

// One routine serves both directions, so a control is listed once for filling and reading. Each
// range check comes right after the transfer of its own control, and order matters for the test
// hours at the end.
void EditRootLogic::Exchange(DialogExchange& dx) {
  dx.Text(rt::kName, m_name);
  if (!dx.Saving()) dx.Text(rt::kGuid, m_guid);  // shown only
  dx.Int(rt::kTimeGGS, m_timeGGS);
  dx.MinMax(rt::kTimeGGS, m_timeGGS, 10, 180);
  dx.Int(rt::kTimeDriv, m_timeDriv);
  dx.MinMax(rt::kTimeDriv, m_timeDriv, 0, 240);
  dx.Check(rt::kOnLift, m_onLift);
  dx.Check(rt::kLockOut, m_lockOut);
  dx.Check(rt::kOnTimer, m_onTimer);
  dx.Text(rt::kTimer, m_timer);
  dx.Check(rt::kAvtoOpen, m_avtoOpen);
  dx.Check(rt::kAvtoClose, m_avtoClose);
  dx.Check(rt::kDisGrad, m_disGrad);
  dx.Check(rt::kDisServKey, m_disServKey);
  dx.Index(rt::kAdrLift, m_adrLift);
  // In tune mode the remaining controls are left alone; Store skips the same fields, and the two
  // conditions must stay in step.
  if (m_tune) return;
  dx.Check(rt::kGCM, m_gcm);
  dx.Check(rt::kPush, m_push);
  dx.Check(rt::kEmail, m_email);
  dx.Check(rt::kPost, m_post);
  dx.Check(rt::kTelegr, m_telegr);
  dx.Index(rt::kInterval, m_interval);
  const std::pair<int, std::int32_t*> periods[] = {{rt::kSavCheck, &m_savCheck},
                                                   {rt::kSavEvents, &m_savEvents},
                                                   {rt::kSavVoice, &m_savVoice},
                                                   {rt::kSavStat, &m_savStat}};
  for (const auto& [control, value] : periods) {
    dx.Int(control, *value);
    dx.MinMax(control, *value, 0, kMaxDays);
  }
  dx.Int(rt::kFirstTest, m_firstTest);
  dx.MinMax(rt::kFirstTest, m_firstTest, 0, kLastFirstHour);
  dx.Int(rt::kSecondTest, m_secondTest);
  // The lower bound uses the first hour transferred just above: with 9 there, the second must lie
  // in 11 to 23.
  dx.MinMax(rt::kSecondTest, m_secondTest, m_firstTest + kHoursBetween, 23);
}

// Nothing reaches the root until the exchange and the name check have both passed; a name of
// blanks alone is refused, since it is trimmed first.
bool EditRootLogic::Store(DialogControls& controls, DialogBoxes& boxes) {
  if (!RunExchange(controls, boxes, true, [this](DialogExchange& dx) { Exchange(dx); })) return false;
  m_name = Trim(m_name);
  if (m_name.empty()) {
    boxes.Message(ConfigString(kStrNoPointName), BoxIcon::Stop);
    return false;
  }
  CRootB& r = m_root;
  r.Name = m_name;
  r.TimeGGS = m_timeGGS;
  r.TimeDriv = m_timeDriv;
  r.OnLift = Flag(m_onLift);
  r.LockOut = Flag(m_lockOut);
  r.OnTimer = Flag(m_onTimer);
  // The root's present timer is passed in because its date part must survive the edit.
  r.Timer = TimerFromText(m_timer, r.Timer);
  r.AvtoOpenNewErr = Flag(m_avtoOpen);
  r.AvtoCloseNewErr = Flag(m_avtoClose);
  r.DisGrad = Flag(m_disGrad);
  r.DisServKey = Flag(m_disServKey);
  r.AdrLift = m_adrLift == 1 ? 1 : 0;
  if (!m_tune) {
    r.EnableGCM = m_gcm;
    r.EnablePushNotify = m_push;
    r.EnableEmailNotify = m_email;
    r.EnablePOSTNotify = m_post;
    r.EnableTelegrNotify = m_telegr;
    r.DivIntSTAT = 0;
    std::tie(r.IntervSTAT, r.DivIntSTAT) = IntervalValues(m_interval);
    r.DaySavCheck = m_savCheck;
    r.DaySavEvents = m_savEvents;
    r.DaySavVoice = m_savVoice;
    r.DaySavStat = m_savStat;
    r.FirstTestMove = CRootB::TestMoveSpan(m_firstTest);
    r.SecondTestMove = CRootB::TestMoveSpan(m_secondTest);
  }
  r.m_modified = true;
  // The element is written last, when all fields hold their new values; a root without one is
  // changed in memory only.
  if (r.m_element) r.XMLSave();
  // Called on every successful save with automatic opening off, not just when it was switched off;
  // the callback may be empty.
  if (!m_avtoOpen && m_resetErrPos) m_resetErrPos();
  return true;
}

EditorEnd EditRootLogic::OnOK(DialogControls& controls, DialogBoxes& boxes) {
  return CloseEditor(
      m_close, boxes, [&] { return Store(controls, boxes); }, false);
}

}  // namespace vexo
