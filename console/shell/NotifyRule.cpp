/*
 * Builds the list of events a notification rule can name and carries one rule through its editing.
 * NotifyEventList writes each item as code and text, and ParseNotifyEvent takes such an item apart
 * again. NotifyRuleEdit works on its own copy of the record: Choose and Validate change that copy,
 * and only a successful Validate copies it back into the store's record, which SaveRule then
 * writes.
 */
#include "console/shell/NotifyRule.h"

#include <array>

#include "common/link/errors/ErrorXML.h"
#include "common/link/lu/FaultBits.h"
#include "console/model/LiftB.h"
#include "console/model/RootB.h"
#include "platform/text/Format.h"
#include "platform/text/Scan.h"

namespace vexo {

namespace {

constexpr std::uint32_t kStrNoEvent = 34241;
constexpr int kLastConsoleEvent = 46;
constexpr int kLastRuleFault = 42;
constexpr int kSipEvent = 148;

// Console events that only intercom-only devices raise, and those no rule may name.
constexpr std::array kUnnumberedEvents{5,  6,  9,  10, 11, 24, 25, 26, 27, 28,
                                       29, 31, 32, 33, 34, 35, 42, 43, 46};
constexpr std::array kNeverEvents{7, 20, 21, 37, 38};

template <typename Array>
bool Holds(const Array& a, int code) {
  for (int c : a)
    if (c == code) return true;
  return false;
}

std::wstring Item(int code, const std::wstring& text) { return Format(L"%3d ", code) + text; }

}  // namespace

// Faults 0 to 23 lie six to a byte: 23 is byte 3, bit 5, so 128 + 48 + 5 = 181. Faults 24 to 39
// fill byte 6 as codes 224 to 239. The last three go into gaps of bytes 4 and 5: 40 gives 192, 41
// gives 212 and 42 gives 213.
int FaultBitEventCode(int fault) {
  int byte = 0, bit = 0;
  if (fault >= 0 && fault <= 23) {
    byte = fault / 6;
    bit = fault % 6;
  } else if (fault >= 24 && fault <= 39) {
    byte = 6;
    bit = fault - 24;
  } else if (fault == 40) {
    byte = 4;
  } else if (fault == 41 || fault == 42) {
    byte = 5;
    bit = fault - 37;
  } else {
    return -1;
  }
  return 128 + 16 * byte + bit;
}

std::vector<NotifyEvent> NotifyEventList(const EventTextTable& texts, bool anyLiftNotAddressedByNumber) {
  std::vector<NotifyEvent> list;
  for (int code = 1; code <= kLastConsoleEvent; ++code) {
    if (Holds(kNeverEvents, code)) continue;
    if (Holds(kUnnumberedEvents, code) && !anyLiftNotAddressedByNumber) continue;
    list.push_back({code, Item(code, texts[static_cast<std::size_t>(code)])});
  }
  for (int fault = 0; fault <= kLastRuleFault; ++fault) {
    const int code = FaultBitEventCode(fault);
    list.push_back({code, Item(code, CFaultBits::GetText(fault))});
  }
  return list;
}

bool AnyLiftNotAddressedByNumber(const CRootB& root) {
  for (const CNodeB* node : root.LiftIndex) {
    // The index holds general nodes, so the cast passes over those that are not a CLiftB.
    const auto* lift = dynamic_cast<const CLiftB*>(node);
    if (lift && !lift->IsAddressedByNumber()) return true;
  }
  return false;
}

std::optional<std::pair<int, std::wstring>> ParseNotifyEvent(std::wstring_view item) {
  // The "%3d " prefix takes four characters for codes up to 999, so five means at least one
  // character of text and keeps substr(4) within the item.
  if (item.size() < 5) return std::nullopt;
  std::array<std::int32_t, 1> code{};
  if (ScanInts(item, L' ', code) == 0) return std::nullopt;
  return std::make_pair(static_cast<int>(code[0]), std::wstring(item.substr(4)));
}

NotifyEnables NotifyEnablesFor(const CEventMsg& record, bool excludesSmsAndSip) {
  NotifyEnables e;
  e.alarmBoxes = record.IsAlarmCode();
  e.sip = !excludesSmsAndSip && record.IsAlarmCode() && record.NumMsg == kSipEvent;
  e.sms = !excludesSmsAndSip;
  return e;
}

NotifyRuleEdit::NotifyRuleEdit(IAlertRuleStore& store, bool existing, bool readOnly)
    : m_store(store), m_work(store.Rule()), m_existing(existing), m_readOnly(readOnly) {}

NotifyForm NotifyRuleEdit::Form() const {
  NotifyForm form;
  form.filter = m_work.Filter;
  form.annot = m_work.Annot;
  form.delay = Format(L"%d ", m_work.DelayNext);
  for (const NotifyFlagBox& b : kNotifyFlagBoxes)
    form.boxes.emplace_back(b.control, (m_work.Flags & b.bit) != 0);
  form.boxes.emplace_back(kBoxTest, m_work.Test != 0);
  return form;
}

void NotifyRuleEdit::Choose(int code, std::wstring text) {
  m_work.NumMsg = code;
  m_work.Comment = std::move(text);
  m_changed = true;
}

bool NotifyRuleEdit::Validate(const NotifyForm& form, const std::function<void(const std::wstring&)>& warn) {
  m_work.Filter = form.filter;
  m_work.Annot = form.annot;
  // Starts at zero so that DelayNext gets a defined value even if the scan stores nothing.
  std::array<std::int32_t, 1> minutes{};
  ScanInts(form.delay, L' ', minutes);
  m_work.DelayNext = minutes[0];
  for (const auto& [control, checked] : form.boxes) {
    if (control == kBoxTest) {
      m_work.Test = checked ? 1 : 0;
      continue;
    }
    // Only the bit of the matching box is set or cleared; flag bits without a box keep their
    // value, and an unknown control changes nothing.
    for (const NotifyFlagBox& b : kNotifyFlagBoxes)
      if (b.control == control) m_work.Flags = checked ? (m_work.Flags | b.bit) : (m_work.Flags & ~b.bit);
  }
  // Tested after the boxes are taken over, because a server errors box just checked lets a rule
  // without an event pass. On refusal the form's values stay in the working copy and the store's
  // record is untouched.
  if (!(m_work.Flags & CEventMsg::kFlagServerErrors) && m_work.NumMsg == 0) {
    if (warn) warn(StrFromRes(kStrNoEvent));
    return false;
  }
  m_store.Rule().Copy(m_work);
  return true;
}

std::optional<int> NotifyRuleEdit::Ok(const NotifyForm& form, const std::function<SaveAnswer()>& ask,
                                      const std::function<void(const std::wstring&)>& warn) {
  // The form is not compared with the record: for an existing rule, an edited field or box counts
  // only once MarkChanged or Choose has set the flag. A new rule is asked about even when
  // unchanged.
  if (m_existing && !m_changed) return 2;
  // Without an ask function the answer counts as cancel, so the dialog stays open and nothing is
  // written.
  switch (ask ? ask() : SaveAnswer::kCancel) {
    case SaveAnswer::kCancel:
      return std::nullopt;
    case SaveAnswer::kNo:
      return 2;
    case SaveAnswer::kYes:
      break;
  }
  if (!Validate(form, warn)) return std::nullopt;
  // Must follow Validate, which has just put the edited values into the store's record.
  m_store.SaveRule(m_existing);
  return 1;
}

}  // namespace vexo
