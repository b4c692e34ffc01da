#pragma once
// The editing of a user's notification rule without its widgets: the events a rule may name (the
// console's events and the lifts' fault bits under their 8-bit codes), the option boxes and their
// flag bits, which boxes the rule allows, and what OK does. The rule itself and where it is saved
// are the users' administration's, reached through IAlertRuleStore. Qt-free; GUI thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/model/EventMsg.h"
#include "console/model/EventTexts.h"

class CRootB;

namespace vexo {

// A rule of a user, as the users' administration keeps it.
class IAlertRuleStore {
 public:
  virtual ~IAlertRuleStore() = default;
  // The rule's own event record.
  virtual CEventMsg& Rule() = 0;
  // Marks the rule modified and writes it: an existing rule its element again, a new one a new
  // element under its user's list of rules.
  virtual void SaveRule(bool existing) = 0;
  // The connection in use sends neither SMS nor SIP calls.
  virtual bool ExcludesSmsAndSip() const = 0;
};

// The rule's option boxes and the Flags bit each holds.
struct NotifyFlagBox {
  int control;
  std::uint32_t bit;
};
inline constexpr int kBoxServerErrors = 1071;
inline constexpr int kBoxSms = 1067;
inline constexpr int kBoxSip = 1109;
inline constexpr int kBoxAddPointName = 1072;
inline constexpr int kBoxNotInService = 1074;
inline constexpr int kBoxTest = 1070;  // holds the Test number, not a flag
inline constexpr NotifyFlagBox kNotifyFlagBoxes[] = {{1041, 1u << 3},
                                                     {1066, 1u << 5},
                                                     {kBoxNotInService, 1u << 7},
                                                     {kBoxAddPointName, 1u << 6},
                                                     {kBoxSms, 1u << 0},
                                                     {1068, 1u << 1},
                                                     {1069, 1u << 2},
                                                     {kBoxSip, 1u << 8},
                                                     {1126, 1u << 9},
                                                     {1127, 1u << 10},
                                                     {kBoxServerErrors, CEventMsg::kFlagServerErrors}};

// The event code of a fault bit (0 to 42): 128 + 16 x byte + bit, by where the bit lies in the
// lifts' fault record; -1 for any other number.
int FaultBitEventCode(int fault);

struct NotifyEvent {
  int code;
  std::wstring item;  // "%3d " and the text
};
// The events a rule may name: the console's events 1 to 46 (those of intercom-only devices only
// when the park has a lift not addressed by number; a few never), then the fault bits 0 to 42.
std::vector<NotifyEvent> NotifyEventList(const EventTextTable& texts, bool anyLiftNotAddressedByNumber);
// Whether the park has a lift that is not addressed by number.
bool AnyLiftNotAddressedByNumber(const CRootB& root);
// A chosen item's code and text: from an item of at least 5 characters, the number it starts
// with and the text from its fifth character on.
std::optional<std::pair<int, std::wstring>> ParseNotifyEvent(std::wstring_view item);

// Which boxes are usable for the working record.
struct NotifyEnables {
  bool alarmBoxes = false;  // 1072, 1074: the rule is about a lift's event
  bool sip = false;         // 1109: a lift's event 148, and SIP calls allowed
  bool sms = true;          // 1067
};
NotifyEnables NotifyEnablesFor(const CEventMsg& record, bool excludesSmsAndSip);

// What the dialog shows and the operator changed.
struct NotifyForm {
  std::wstring filter;
  std::wstring annot;
  std::wstring delay;                       // minutes, decimal
  std::vector<std::pair<int, bool>> boxes;  // control and whether it is checked, 1070 included
};

enum class SaveAnswer { kYes, kNo, kCancel };

// The rule being edited: a working copy of its record, whether it changed, whether it exists.
class NotifyRuleEdit {
 public:
  NotifyRuleEdit(IAlertRuleStore& store, bool existing, bool readOnly);

  CEventMsg& Work() { return m_work; }
  const CEventMsg& Work() const { return m_work; }
  bool Existing() const { return m_existing; }
  bool ReadOnly() const { return m_readOnly; }
  bool Changed() const { return m_changed; }
  void MarkChanged() { m_changed = true; }
  // After the dialog filled itself: an existing rule starts unchanged.
  void Loaded() {
    if (m_existing) m_changed = false;
  }
  // The form as the working record fills it.
  NotifyForm Form() const;
  // An event chosen from the list.
  void Choose(int code, std::wstring text);

  // OK: the dialog's end code (1 saved, 2 not), or none to stay open. The question is asked only
  // when there is something to save; the warning when the rule names no event.
  std::optional<int> Ok(const NotifyForm& form, const std::function<SaveAnswer()>& ask,
                        const std::function<void(const std::wstring&)>& warn);

 private:
  bool Validate(const NotifyForm& form, const std::function<void(const std::wstring&)>& warn);

  IAlertRuleStore& m_store;
  CEventMsg m_work;
  bool m_changed = false;
  bool m_existing;
  bool m_readOnly;
};

}  // namespace vexo
