/*
 * Moves the fields of configuration nodes between working copies, dialog controls and the nodes
 * themselves. Except for the single name, one Exchange per editor serves both directions: it fills
 * the controls at the opening and, through RunExchange, reads and checks them on the way out. The
 * output, extra input and node editors hand their store step to CloseEditor, which lets the
 * operator's answer decide whether it runs, while the key and name editors store straight from
 * OnOK. A store step goes from exchange to checks to write, and a refusal before the write leaves
 * the node untouched. A new node owned by its editor passes to its parent only at the end of
 * Write, after XMLCreate.
 */
#include "console/config/StructEditors.h"

#include "console/config/EntryLists.h"
#include "console/model/RootB.h"
#include "platform/text/Text.h"

namespace vexo {
namespace {

// The extra inputs are the states from 32 on; their list counts from 1.
constexpr std::int32_t kSostOffset = kFirstExtraInput - 1;
constexpr std::int32_t kLevelOffset = 2;

// The nodes keep switches as integers and the constructors take any nonzero value as on, so a
// stored 2 becomes 1 after a save.
std::int32_t Flag(bool on) { return on ? 1 : 0; }

// The number the list shows, or none for an empty or foreign text.
std::optional<std::int32_t> ListNumber(const std::wstring& text) {
  // A new entry starts with an empty number text, so a store without a chosen number ends here and
  // the caller shows its message instead of writing.
  if (text.empty()) return std::nullopt;
  return DialogExchange::ParseInt(text);
}

// Both first and last are included and are the table's own numbers; shown is subtracted only for
// the text. With 32, 35 and 31, and 33 already defined, the items are "1", "3" and "4". When every
// number is taken the list is empty.
template <typename Table>
std::vector<std::wstring> FreeNumbers(const Table& table, std::int32_t first, std::int32_t last,
                                      std::int32_t shown) {
  std::vector<std::wstring> items;
  for (std::int32_t n = first; n <= last; ++n)
    if (!table.IsDefined(n)) items.push_back(std::to_wstring(n - shown));
  return items;
}

// A new entry becomes defined with its element in the table's; a changed one rewrites its own.
template <typename Entry>
void WriteEntry(Entry& entry, EntryEdit mode) {
  // In change mode an entry that has no element is only marked here, as there is nothing to
  // rewrite.
  entry.m_modified = true;
  if (mode == EntryEdit::New)
    entry.XMLCreate();
  else if (entry.m_element)
    entry.XMLSave();
}

}  // namespace

const std::vector<std::wstring>& AlarmLevelItems() {
  // The position in this list is what gets stored, shifted by kLevelOffset, so inserting or
  // reordering items would change the meaning of levels already saved. New items belong at the
  // end.
  static const std::vector<std::wstring> items = {
      L"Пожарная опасность", L"Машинное помещение",   L"Проникновение в шахту",
      L"Зажата кнопка Стоп", L"Открыты двери кабины", L"Лифт отключен",
      L"Простой лифта",      L"Неисправность ЛБ",     L"Нет связи",
      L"Информация"};
  return items;
}

EditorEnd CloseEditor(const EditorClose& close, DialogBoxes& boxes, const std::function<bool()>& store,
                      bool askUnchanged) {
  const auto ask = [&boxes](const std::wstring& text) {
    switch (boxes.AskYesNoCancel(text)) {
      case BoxAnswer::Yes:
        return CloseAnswer::kYes;
      case BoxAnswer::No:
        return CloseAnswer::kNo;
      // Cancel leaves the switch for the common return below, so any answer other than Yes or No
      // keeps the dialog open.
      case BoxAnswer::Cancel:
        break;
    }
    return CloseAnswer::kCancel;
  };
  switch (close.Close(ask, store, askUnchanged)) {
    case EditorClose::Outcome::kStored:
      return EditorEnd::Ok;
    case EditorClose::Outcome::kDiscarded:
      return EditorEnd::Cancel;
    case EditorClose::Outcome::kStay:
      break;
  }
  return EditorEnd::Stay;
}

bool RunExchange(DialogControls& controls, DialogBoxes& boxes, bool saving,
                 const std::function<void(DialogExchange&)>& exchange) {
  DialogExchange dx(controls, saving);
  // The whole exchange runs before the failure is looked at. It works on the editor's copies, so a
  // failed read may change those but not the node.
  exchange(dx);
  if (!dx.Failed()) return true;
  boxes.Message(dx.Failure()->text, BoxIcon::Exclamation);
  controls.Focus(dx.Failure()->control);
  return false;
}

// ---- one output

CustomOutLogic::CustomOutLogic(COutB& entry, CTabOutB& table, EntryEdit mode)
    : m_entry(entry),
      m_table(table),
      m_mode(mode),
      m_shortOn(entry.ShortOn),
      m_longOn(entry.LongOn),
      m_shortOff(entry.ShortOff),
      m_longOff(entry.LongOff),
      m_disabl(entry.Disabl != 0),
      m_insLog(entry.InsLog != 0) {
  if (mode == EntryEdit::Change) m_number = std::to_wstring(entry.Number);
}

std::vector<std::wstring> CustomOutLogic::NumberItems() const {
  // FreeNumbers leaves out defined numbers and so would drop the entry's own; in change mode that
  // number is therefore the single item, and OnInitDialog disables the list.
  if (m_mode == EntryEdit::Change) return {m_number};
  return FreeNumbers(m_table, 1, 2, 0);
}

void CustomOutLogic::OnInitDialog(DialogControls& controls) {
  // Declared before the exchange so that it outlives it. A notification arriving without this
  // guard would count as a change and bring up the save question on an untouched dialog.
  EditorClose::Filling fill(m_close);
  controls.Enable(ed::kNumber, m_mode == EntryEdit::New);
  DialogExchange dx(controls, false);
  Exchange(dx);
}

void CustomOutLogic::Exchange(DialogExchange& dx) {
  dx.Text(ed::kNumber, m_number);
  dx.Text(ed::kOutShortOn, m_shortOn);
  // The limit comes after the Text of the same control because it checks the text just read. The
  // long texts have no limit here.
  dx.MaxChars(ed::kOutShortOn, m_shortOn, 20);
  dx.Text(ed::kOutLongOn, m_longOn);
  dx.Text(ed::kOutShortOff, m_shortOff);
  dx.MaxChars(ed::kOutShortOff, m_shortOff, 20);
  dx.Text(ed::kOutLongOff, m_longOff);
  dx.Check(ed::kOutDisabl, m_disabl);
  dx.Check(ed::kOutInsLog, m_insLog);
}

bool CustomOutLogic::Store(DialogControls& controls, DialogBoxes& boxes) {
  if (!RunExchange(controls, boxes, true, [this](DialogExchange& dx) { Exchange(dx); })) return false;
  const auto number = ListNumber(m_number);
  if (!number) {
    boxes.Message(ConfigString(kStrNoOutNumber), BoxIcon::None);
    return false;
  }
  // No check follows this point, so a refused store has not changed any field of the entry.
  m_entry.Number = *number;
  m_entry.ShortOn = m_shortOn;
  m_entry.LongOn = m_longOn;
  m_entry.ShortOff = m_shortOff;
  m_entry.LongOff = m_longOff;
  m_entry.Disabl = Flag(m_disabl);
  m_entry.InsLog = Flag(m_insLog);
  WriteEntry(m_entry, m_mode);
  return true;
}

EditorEnd CustomOutLogic::SaveAndClose(DialogControls& controls, DialogBoxes& boxes) {
  // A new entry is asked about even when nothing was touched; without the last argument it would
  // close as Cancel with no question.
  return CloseEditor(
      m_close, boxes, [&] { return Store(controls, boxes); }, m_mode == EntryEdit::New);
}

// ---- one extra input

CustomSostLogic::CustomSostLogic(CStateB& entry, CTabStateB& table, EntryEdit mode)
    : m_entry(entry),
      m_table(table),
      m_mode(mode),
      m_short(entry.ShortName),
      m_mes(entry.MesForLog),
      m_insLog(entry.InsLog != 0),
      m_pulsar(entry.Pulsar != 0),
      m_disabl(entry.Disabl != 0) {
  // State 34 is shown as "3"; Store adds the same 31 back before writing.
  if (mode == EntryEdit::Change) m_number = std::to_wstring(entry.Number - kSostOffset);
  // A GroupSost of 2 gives index 0 and 11 gives index 9. Values such as 1 or 12 fall outside the
  // ten items, and m_level keeps its -1.
  const std::int32_t level = entry.GroupSost - kLevelOffset;
  if (level >= 0 && level < static_cast<std::int32_t>(AlarmLevelItems().size())) m_level = level;
}

std::vector<std::wstring> CustomSostLogic::NumberItems() const {
  if (m_mode == EntryEdit::Change) return {m_number};
  return FreeNumbers(m_table, kFirstExtraInput, kFirstExtraInput + 3, kSostOffset);
}

void CustomSostLogic::OnInitDialog(DialogControls& controls) {
  EditorClose::Filling fill(m_close);
  controls.Enable(ed::kNumber, m_mode == EntryEdit::New);
  DialogExchange dx(controls, false);
  Exchange(dx);
}

void CustomSostLogic::Exchange(DialogExchange& dx) {
  dx.Text(ed::kNumber, m_number);
  dx.Text(ed::kSostShort, m_short);
  dx.MaxChars(ed::kSostShort, m_short, 8);
  dx.Text(ed::kSostMes, m_mes);
  dx.MaxChars(ed::kSostMes, m_mes, 41);
  dx.Check(ed::kSostInsLog, m_insLog);
  dx.Check(ed::kSostPulsar, m_pulsar);
  dx.Index(ed::kSostLevel, m_level);
  dx.Check(ed::kSostDisabl, m_disabl);
}

bool CustomSostLogic::Store(DialogControls& controls, DialogBoxes& boxes) {
  if (!RunExchange(controls, boxes, true, [this](DialogExchange& dx) { Exchange(dx); })) return false;
  const auto number = ListNumber(m_number);
  if (!number) {
    boxes.Message(ConfigString(kStrNoSostNumber), BoxIcon::None);
    return false;
  }
  m_entry.Number = *number + kSostOffset;
  m_entry.ShortName = m_short;
  m_entry.MesForLog = m_mes;
  m_entry.InsLog = Flag(m_insLog);
  m_entry.Pulsar = Flag(m_pulsar);
  // No level chosen (a stored level outside the list): the stored one stays.
  if (m_level >= 0) m_entry.GroupSost = m_level + kLevelOffset;
  m_entry.Disabl = Flag(m_disabl);
  WriteEntry(m_entry, m_mode);
  return true;
}

EditorEnd CustomSostLogic::SaveAndClose(DialogControls& controls, DialogBoxes& boxes) {
  return CloseEditor(
      m_close, boxes, [&] { return Store(controls, boxes); }, m_mode == EntryEdit::New);
}

// ---- the node editors' closing scheme

void NodeEditorLogic::Fill(DialogControls& controls) {
  EditorClose::Filling fill(m_close);
  DialogExchange dx(controls, false);
  Exchange(dx);
}

EditorEnd NodeEditorLogic::OnOK(DialogControls& controls, DialogBoxes& boxes) {
  // The order matters: Check judges the values that the exchange has just read and may tidy them,
  // as the point's name is trimmed there, and Write then takes them without testing.
  const auto store = [&] {
    if (!RunExchange(controls, boxes, true, [this](DialogExchange& dx) { Exchange(dx); })) return false;
    if (!Check(boxes)) return false;
    Write();
    return true;
  };
  return CloseEditor(m_close, boxes, store, IsNew());
}

// ---- dispatch point

EditPultLogic::EditPultLogic(CPunctB& point, int consoleMode)
    : NodeEditorLogic(EntryEdit::Change),
      m_point(point),
      m_consoleMode(consoleMode),
      m_name(point.Name),
      m_testMove(point.TestMoveLift != 0),
      m_askLift(point.AskLift != 0),
      m_speak(point.SpeakGDP != 0),
      m_avtoGGS(point.AvtoGGS != 0) {}

// The delegated constructor binds m_point to the object while the argument still owns it. Only
// then does the body move the pointer into m_owned; the object keeps its address, so the reference
// stays good. The mode has to be switched here because the delegate sets Change.
EditPultLogic::EditPultLogic(std::unique_ptr<CPunctB> point, int consoleMode)
    : EditPultLogic(*point, consoleMode) {
  m_mode = EntryEdit::New;
  m_owned = std::move(point);
}

// A new point that was not stored goes with the dialog.
EditPultLogic::~EditPultLogic() = default;

void EditPultLogic::OnInitDialog(DialogControls& controls) {
  Fill(controls);
  // Any mode other than 1 and 2 allows full editing. Disabled controls keep what Fill put into
  // them and are still read by Exchange, so Write puts the same settings back. This is why the
  // locking needs no counterpart in Write.
  const bool config = m_consoleMode != 1 && m_consoleMode != 2;
  for (const int c : {ed::kPultName, ed::kPultTestMove, ed::kPultAskLift}) controls.Enable(c, config);
  controls.Enable(ed::kPultAvtoGGS, m_consoleMode != 2);
}

void EditPultLogic::Exchange(DialogExchange& dx) {
  dx.Text(ed::kPultName, m_name);
  dx.Check(ed::kPultTestMove, m_testMove);
  dx.Check(ed::kPultAskLift, m_askLift);
  dx.Check(ed::kPultSpeak, m_speak);
  dx.Check(ed::kPultAvtoGGS, m_avtoGGS);
}

bool EditPultLogic::Check(DialogBoxes& boxes) {
  // Trimming comes first, so a name of blanks counts as empty, and the comparison below and Write
  // both use the trimmed text.
  m_name = Trim(m_name);
  if (m_name.empty()) {
    boxes.Message(ConfigString(kStrNoPointName), BoxIcon::Stop);
    return false;
  }
  if (const auto* root = static_cast<const CNodeTreeB*>(m_point.m_parent)) {
    for (const CNodeB* other : root->m_children) {
      // An existing point is among its parent's children and must not clash with itself. Only
      // nodes of the same type compete for a name, and the comparison is exact, so case counts.
      if (other == &m_point || other->GetType() != kTypePunct || other->Name != m_name) continue;
      boxes.Message(ConfigString(kStrPointNameUsed), BoxIcon::Stop);
      return false;
    }
  }
  return true;
}

void EditPultLogic::Write() {
  m_point.Name = m_name;
  m_point.TestMoveLift = Flag(m_testMove);
  m_point.AskLift = Flag(m_askLift);
  m_point.SpeakGDP = Flag(m_speak);
  m_point.AvtoGGS = Flag(m_avtoGGS);
  m_point.m_modified = true;
  // m_owned is set only for a new point; an existing one already has its place under the parent
  // and is not added again.
  if (!m_owned) {
    if (m_point.m_element) m_point.XMLSave();
    return;
  }
  m_point.XMLCreate();
  // The release gives up the dialog's ownership as the parent receives the point, so the
  // destructor no longer deletes it. A new point must come with m_parent already set.
  static_cast<CNodeTreeB*>(m_point.m_parent)->AddChild(m_owned.release());
}

// ---- house

EditHouseLogic::EditHouseLogic(CHomeB& house)
    : NodeEditorLogic(EntryEdit::Change),
      m_house(house),
      m_name(house.Name),
      m_lat(house.Lat),
      m_long(house.Long) {}

EditHouseLogic::EditHouseLogic(std::unique_ptr<CHomeB> house) : EditHouseLogic(*house) {
  m_mode = EntryEdit::New;
  m_owned = std::move(house);
}

EditHouseLogic::~EditHouseLogic() = default;

void EditHouseLogic::Exchange(DialogExchange& dx) {
  dx.Text(ed::kHomeName, m_name);
  // An empty name is refused within the exchange, so Check has no test of its own for it, unlike
  // the dispatch point's.
  dx.Required(ed::kHomeName, m_name);
  // The poles and the 180th meridian themselves are out of range: 90 is above 89.999999 and is
  // refused.
  dx.Double(ed::kHomeLat, m_lat, -kMaxLat, kMaxLat);
  dx.Double(ed::kHomeLong, m_long, -kMaxLong, kMaxLong);
}

bool EditHouseLogic::Check(DialogBoxes& boxes) {
  // An existing house may keep its own name even when a sibling shares it.
  if (!IsNew() && m_name == m_house.Name) return true;
  if (const auto* street = static_cast<const CNodeTreeB*>(m_house.m_parent)) {
    // Reached only by a new house or a changed name. A child of another type with the same name is
    // no clash.
    for (const CNodeB* other : street->m_children) {
      if (other == &m_house || other->GetType() != kTypeHome || other->Name != m_name) continue;
      boxes.Message(ConfigString(kStrNameRepeats), BoxIcon::Stop);
      return false;
    }
  }
  return true;
}

void EditHouseLogic::Write() {
  m_house.Name = m_name;
  m_house.Lat = m_lat;
  m_house.Long = m_long;
  m_house.m_modified = true;
  if (!m_owned) {
    if (m_house.m_element) m_house.XMLSave();
    return;
  }
  m_house.XMLCreate();
  static_cast<CNodeTreeB*>(m_house.m_parent)->AddChild(m_owned.release());
}

// ---- lift group

EditGroupLogic::EditGroupLogic(CGroupB& group)
    : NodeEditorLogic(EntryEdit::Change),
      m_group(group),
      m_name(group.Name),
      m_noNewError(group.NoNewError != 0),
      m_noBorder(group.NoBorder != 0),
      m_transparent(group.Trasparent != 0),
      m_decor(group.Decor != 0) {}

EditGroupLogic::EditGroupLogic(std::unique_ptr<CGroupB> group) : EditGroupLogic(*group) {
  m_mode = EntryEdit::New;
  m_owned = std::move(group);
}

EditGroupLogic::~EditGroupLogic() = default;

// Clearing a box also counts as a change but leaves the other box alone, so both may be off. Any
// control other than kGroupNoBorder is treated as the transparent one.
void EditGroupLogic::OnBorderClicked(DialogControls& controls, int control) {
  Changed();
  const int other = control == ed::kGroupNoBorder ? ed::kGroupTransparent : ed::kGroupNoBorder;
  if (controls.GetCheck(control)) controls.SetCheck(other, false);
}

void EditGroupLogic::Exchange(DialogExchange& dx) {
  dx.Text(ed::kGroupName, m_name);
  dx.Check(ed::kGroupNoNewError, m_noNewError);
  dx.Check(ed::kGroupNoBorder, m_noBorder);
  dx.Check(ed::kGroupTransparent, m_transparent);
  dx.Check(ed::kGroupDecor, m_decor);
}

void EditGroupLogic::Write() {
  // Trimmed only at the write. A group may have an empty name, since neither its exchange nor its
  // Check refuses one.
  m_group.Name = Trim(m_name);
  m_group.NoNewError = Flag(m_noNewError);
  m_group.NoBorder = Flag(m_noBorder);
  m_group.Trasparent = Flag(m_transparent);
  m_group.Decor = Flag(m_decor);
  m_group.m_modified = true;
  if (!m_owned) {
    if (m_group.m_element) m_group.XMLSave();
    return;
  }
  m_group.XMLCreate();
  // SubGroups owns its groups, so moving m_owned in hands the group over; points and houses go
  // through AddChild instead.
  if (auto* parent = dynamic_cast<CGroupB*>(m_group.m_parent))
    parent->SubGroups.push_back(std::move(m_owned));
}

// ---- service key

EditKeyLogic::EditKeyLogic(CKeyB& key)
    : m_key(key),
      m_level(key.Level),
      m_number(key.Number),
      m_prefix(key.Prefix),
      m_owner(key.Owner),
      m_comm(key.Comm) {}

void EditKeyLogic::OnInitDialog(DialogControls& controls) {
  EditorClose::Filling fill(m_close);
  DialogExchange dx(controls, false);
  Exchange(dx);
}

void EditKeyLogic::Exchange(DialogExchange& dx) {
  dx.Int(ed::kKeyLevel, m_level);
  dx.MinMax(ed::kKeyLevel, m_level, 0, 255);
  dx.Int(ed::kKeyNumber, m_number);
  // Number 0 is refused here, while the level and the prefix accept it.
  dx.MinMax(ed::kKeyNumber, m_number, 1, 32000);
  dx.Text(ed::kKeyOwner, m_owner);
  dx.Int(ed::kKeyPrefix, m_prefix);
  dx.MinMax(ed::kKeyPrefix, m_prefix, 0, 255);
  dx.Text(ed::kKeyComm, m_comm);
}

EditorEnd EditKeyLogic::OnOK(DialogControls& controls, DialogBoxes& boxes) {
  // An unchanged dialog ends before anything is read or checked, and the caller gets Cancel.
  if (!m_close.IsChanged()) return EditorEnd::Cancel;
  if (!RunExchange(controls, boxes, true, [this](DialogExchange& dx) { Exchange(dx); }))
    return EditorEnd::Stay;
  // The repeat test runs only for a key whose parent is a key table, and before the first field is
  // written, so a used number leaves the key as it was.
  if (const auto* table = dynamic_cast<const CTabKeyB*>(m_key.m_parent);
      table && KeyNumberUsed(*table, m_key, m_number)) {
    boxes.Message(ConfigString(kStrKeyNumberUsed), BoxIcon::None);
    return EditorEnd::Stay;
  }
  m_key.Level = m_level;
  m_key.Number = m_number;
  m_key.Owner = m_owner;
  m_key.Prefix = m_prefix;
  m_key.Comm = m_comm;
  return EditorEnd::Ok;
}

// ---- one name

void EditNodeLogic::OnInitDialog(DialogControls& controls) { controls.SetText(ed::kNodeText, m_value); }

EditorEnd EditNodeLogic::OnOK(DialogControls& controls, DialogBoxes& boxes) {
  // The exchange reads into a copy, so a refused text leaves Value() as it was.
  std::wstring text = m_value;
  const bool read = RunExchange(controls, boxes, true, [&text](DialogExchange& dx) {
    dx.Text(ed::kNodeText, text);
    dx.Required(ed::kNodeText, text);
  });
  if (!read) return EditorEnd::Stay;
  m_value = text;
  return EditorEnd::Ok;
}

}  // namespace vexo
