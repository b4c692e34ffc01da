/*
 * Edits one lift through a working copy: the constructor copies the lift's fields into members,
 * Exchange moves them to and from the controls, and OnOK leads through Store and SaveToLift back
 * to the lift. The address, the chosen source and the last texts sit in the environment's memory,
 * which Exchange and the checks use directly. The source's provider kind decides which fields are
 * shown, read back and checked for duplicates. SaveToLift finishes its checks before it assigns
 * anything to the lift, so a refusal leaves the lift unchanged. Outside console mode 3 OnOK ends
 * as a cancel.
 */
#include "console/config/EditLift.h"

#include <set>

#include "console/model/Guid.h"
#include "console/model/Lift.h"
#include "console/model/PunctB.h"
#include "console/model/Root.h"
#include "platform/text/Text.h"

namespace vexo {

namespace {

// The lift fields behind the reference combo boxes, in el::kReferences' order.
using Refs = CLiftB::References;
// Gives the field for writing. The lift is not const here, so Refs() may create the reference
// block; read through RefValue when nothing is to be written. The default case serves index 14.
Utf8Text& RefField(CLiftB& lift, std::size_t i) {
  switch (i) {
    case 0:
      return lift.Owner;
    case 1:
      return lift.Refs().ServBrig;
    case 2:
      return lift.Refs().Mehan;
    case 3:
      return lift.Model;
    case 4:
      return lift.Wight;
    case 5:
      return lift.Refs().Speed;
    case 6:
      return lift.Refs().TotlStop;
    case 7:
      return lift.Refs().JobYear;
    case 8:
      return lift.Refs().DatTO;
    case 9:
      return lift.Refs().Manuf;
    case 10:
      return lift.Refs().Reduct;
    case 11:
      return lift.Refs().ElDriver;
    case 12:
      return lift.Refs().Kanat;
    case 13:
      return lift.Refs().SkafManag;
    default:
      return lift.SignalMan;
  }
}
std::wstring RefValue(const CLiftB& lift, std::size_t i) {
  // The const reference block of a lift without one reads empty; copy before it could be made.
  const Refs& r = lift.Refs();
  // Must keep the order of RefField's cases and of el::kReferences, or a combo box would show one
  // field and save another. The index is not checked and has to stay below 15.
  const Utf8Text* fields[] = {&lift.Owner, &r.ServBrig, &r.Mehan,   &lift.Model,  &lift.Wight,
                              &r.Speed,    &r.TotlStop, &r.JobYear, &r.DatTO,     &r.Manuf,
                              &r.Reduct,   &r.ElDriver, &r.Kanat,   &r.SkafManag, &lift.SignalMan};
  return *fields[i];
}

// Walks the tree depth first and visits each lift in child order. A lift ends its branch, and a
// node that is neither lift nor tree is passed over. The visitor gets the lift writable although
// the tree comes in const.
template <typename Visit>
void ForEachLift(const CNodeB& node, Visit& visit) {
  if (auto* lift = dynamic_cast<const CLift*>(&node)) {
    visit(*const_cast<CLift*>(lift));
    return;
  }
  if (auto* tree = dynamic_cast<const CNodeTreeB*>(&node))
    for (const CNodeB* c : tree->m_children) ForEachLift(*c, visit);
}

// The first lift other than the edited one that matches.
template <typename Match>
CLift* FindOther(const CNodeB& root, const CLift& self, Match match) {
  CLift* found = nullptr;
  auto visit = [&](CLift& l) {
    // The walk cannot be cut short, so once a lift is found the first test keeps later ones from
    // replacing it. Comparing addresses leaves out the edited lift, which would otherwise clash
    // with itself.
    if (!found && &l != &self && match(l)) found = &l;
  };
  ForEachLift(root, visit);
  return found;
}

// Letters of the alphabets the consoles' operators type keys in, whatever the process locale.
bool IsLetter(wchar_t c) {
  if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')) return true;
  // 0xD7 and 0xF7 are the multiplication and division signs, which lie among the Latin-1 letters.
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;   // Latin-1 and Latin Extended
  if (c >= 0x386 && c <= 0x3FF) return c != 0x387;              // Greek
  if (c >= 0x400 && c <= 0x52F) return c < 0x482 || c > 0x489;  // Cyrillic, signs left out
  return false;
}

// Controls that OnInitDialog disables when the console is not in mode 3, where SaveToLift would
// write none of their values. A new editable field belongs in this list as well.
constexpr int kDisabledOutsideMode3[] = {el::kName,
                                         el::kShortName,
                                         el::kAddr,
                                         el::kUM,
                                         el::kSlot,
                                         el::kInsContr,
                                         el::kNameLock,
                                         el::kLevelsUnder,
                                         1093,
                                         1095,
                                         1097,
                                         el::kRegNum,
                                         1101,
                                         1103,
                                         1105,
                                         1107,
                                         1109,
                                         1111,
                                         1113,
                                         1115,
                                         1117,
                                         1119,
                                         1121,
                                         1122,
                                         el::kFactoryNum,
                                         el::kTyp,
                                         el::kComment,
                                         el::kVideoCmd,
                                         el::kSubNet,
                                         el::kIDPro,
                                         el::kSource,
                                         el::kIdent,
                                         el::kKey,
                                         el::kLat,
                                         el::kLong,
                                         el::kFloorNames,
                                         el::kIntercoms};

// An empty coordinate means 0; anything else must be a number in range.
void Coordinate(DialogExchange& dx, DialogControls& controls, int control, double& value, double max) {
  // Blanks count as empty. The test applies only while reading and before any failure; otherwise
  // Double takes over, which fills the control or skips.
  if (dx.Saving() && !dx.Failed() && Trim(controls.GetText(control)).empty()) {
    value = 0;
    return;
  }
  dx.Double(control, value, -max, max);
}

}  // namespace

// Asks for at least eight characters, a letter, a digit and no character three times in a row.
// "aab1bb2c" passes; "abc11123" fails at the third 1. Upper and lower case differ, so "aAa" is no
// run.
bool IsValidUnitKey(const std::wstring& key) {
  if (key.size() < 8) return false;
  bool letter = false, digit = false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const wchar_t c = key[i];
    letter = letter || IsLetter(c);
    digit = digit || (c >= L'0' && c <= L'9');
    if (i >= 2 && key[i - 1] == c && key[i - 2] == c) return false;
  }
  return letter && digit;
}

// Reads the reference texts through a const lift, so that opening the editor does not create a
// reference block. Changing a lift overwrites the remembered address and source with the lift's
// own; a new lift starts from what the memory already holds.
EditLiftLogic::EditLiftLogic(CLift& lift, EntryEdit mode, Env env)
    : m_lift(lift),
      m_mode(mode),
      m_env(std::move(env)),
      m_name(lift.Name),
      m_id(lift.ID),
      m_guid(GuidToRegistryText(lift.GUID)),
      m_nameLock(lift.NameLock),
      m_nameFloor(lift.NameFloor),
      m_comment(lift.Comment),
      m_videoCmd(std::as_const(lift).Refs().VideoCmd),
      m_regNum(std::as_const(lift).Refs().RegNum),
      m_factoryNum(lift.FactoryNumLU),
      m_typ(lift.Typ),
      m_levelsUnder(lift.TotLvlUnder),
      m_idPro(lift.IDPro),
      m_ident(lift.IdentNumber()),
      m_insContr(lift.InsContr != 0),
      m_lat(lift.Lat),
      m_long(lift.Long) {
  for (std::size_t i = 0; i < m_refs.size(); ++i) m_refs[i] = RefValue(lift, i);
  EditLiftMemory& mem = m_env.memory;
  if (mode == EntryEdit::Change) {
    mem.subNet = lift.SubNet;
    mem.um = lift.UM;
    mem.slot = lift.Slot;
    mem.addr = lift.Addr;
    // The identification number wins over the index: a lift with number 500 and index 7 is of kind
    // 3. With neither it is of kind 1, the network.
    const int kind = lift.IdentNumber() != 0 ? 3 : lift.IDPro >= 1 ? 2 : 1;
    // A negative result, with no matching provider, becomes the first entry.
    mem.source = std::max(0, m_env.root.IndexOfProvider(kind));
  } else if (mem.addr >= 1 && mem.addr <= 30) {
    // The next lift on the same line.
    ++mem.addr;
  }
}

// Adds exactly one text for each provider, in the root's order, because the selected list index is
// later used as the provider index. Leaving one out would shift the choices after it.
std::vector<std::wstring> EditLiftLogic::SourceItems() const {
  std::vector<std::wstring> items;
  for (int i = 0; i < m_env.root.ProviderCount(); ++i) {
    switch (m_env.root.ProviderKind(i)) {
      case 1:
        items.push_back(ConfigString(kStrSourceNetwork));
        break;
      case 2:
        items.push_back(ConfigString(kStrSourceService));
        break;
      default:
        items.push_back(ConfigString(kStrSourceDirect));
        break;
    }
  }
  return items;
}

// Collects the suggestions for the combo boxes, keyed by control number, from the lifts in the
// root's index. Values keep the order in which they first appear, each once, and empty ones are
// dropped; the years alone are sorted.
std::map<int, std::vector<std::wstring>> EditLiftLogic::ReferenceItems() const {
  std::map<int, std::vector<std::wstring>> items;
  if (m_env.consoleMode != 3) return items;
  std::array<std::set<std::wstring>, 15> seen;
  std::set<std::wstring> years;
  for (const CNodeB* node : m_env.root.LiftIndex) {
    const auto* lift = dynamic_cast<const CLiftB*>(node);
    if (!lift) continue;
    for (std::size_t i = 0; i < el::kReferences.size(); ++i) {
      const std::wstring value = RefValue(*lift, i);
      if (el::kReferences[i] == el::kJobYear) {
        years.insert(value);  // an empty year too
        continue;
      }
      // The insert reports whether the value is new for this field; the same text may still appear
      // under another control.
      if (!value.empty() && seen[i].insert(value).second) items[el::kReferences[i]].push_back(value);
    }
  }
  // Assigned after the loop, as the set is complete only then. The entry exists even when there
  // are no lifts.
  items[el::kJobYear].assign(years.begin(), years.end());
  return items;
}

std::wstring EditLiftLogic::Caption() const { return m_lift.GetNameWithNumber(); }

int EditLiftLogic::TimerMs() const {
  // TimeDriv counts seconds: 5 gives 5000. Zero is returned in other console modes or when no
  // positive time is set.
  return m_env.consoleMode == 2 && m_env.root.TimeDriv > 0 ? m_env.root.TimeDriv * 1000 : 0;
}

LiftSource EditLiftLogic::Source() const {
  // Follows the remembered index, not the lift's stored fields, so the kind changes as soon as
  // OnSourceChange stores a new selection.
  return static_cast<LiftSource>(m_env.root.ProviderKind(m_env.memory.source));
}

void EditLiftLogic::OnInitDialog(DialogControls& controls) {
  {
    EditorClose::Filling fill(m_close);
    DialogExchange dx(controls, false);
    Exchange(dx, controls);
    if (m_mode == EntryEdit::New) controls.Enable(el::kIntercoms, false);
    // The source list is not part of Exchange, so its selection is set separately.
    controls.SetIndex(el::kSource, m_env.memory.source);
  }
  if (m_env.consoleMode != 3)
    for (const int c : kDisabledOutsideMode3) controls.Enable(c, false);
  ShowSourceFields();
}

void EditLiftLogic::ShowSourceFields() {
  const LiftSource kind = Source();
  const bool net = kind == LiftSource::Network, service = kind == LiftSource::Service;
  const bool direct = kind == LiftSource::Direct;
  // Without a callback nothing can be shown or hidden, and the method ends before touching the
  // index below.
  if (!m_env.show) return;
  for (const int c : {el::kNetGroup, el::kAddr, el::kUM, el::kSlot, el::kSubNet}) m_env.show(c, net);
  for (const int c : el::kNetLabels) m_env.show(c, net);
  for (const int c : {el::kServiceGroup, el::kIDPro}) m_env.show(c, service);
  for (const int c : {el::kDirectGroup, el::kIdentLabel, el::kIdent}) m_env.show(c, direct);
  // The key only where the console reaches units through the cloud.
  const bool key = direct && m_env.root.UseCloud;
  for (const int c : {el::kKeyLabel, el::kKey}) m_env.show(c, key);
  // The network way has no index; SaveToLift clears it again when it saves that way.
  if (net) m_idPro = 0;
}

void EditLiftLogic::OnSourceChange(DialogControls& controls) {
  const int index = controls.GetIndex(el::kSource);
  // No selection: the earlier choice and its fields stay.
  if (index < 0) return;
  m_env.memory.source = index;
  ShowSourceFields();
}

void EditLiftLogic::OnFieldChange() {
  // In the other modes nothing can be saved, so there is no change to record.
  if (m_env.consoleMode == 3) m_close.Changed();
}

void EditLiftLogic::OnKeyChange() {
  // Tells SaveToLift that the key field was touched; without it the key of an existing lift is
  // kept.
  m_keyChanged = true;
  OnFieldChange();
}

void EditLiftLogic::OnFloorNames() {
  if (!m_env.editStopNames) return;
  // An empty result leaves the names and the change state alone. The names pass through no control
  // of Exchange, so this is where the working copy gets them.
  if (auto text = m_env.editStopNames(m_nameFloor)) {
    m_nameFloor = std::move(*text);
    m_close.Changed();
  }
}

// Serves both directions with one field order, which also decides which of several bad fields is
// reported. The network fields go straight into the memory, so numbers read before a failure
// remain there.
void EditLiftLogic::Exchange(DialogExchange& dx, DialogControls& controls) {
  EditLiftMemory& mem = m_env.memory;
  dx.Text(el::kShortName, m_id);
  dx.MaxChars(el::kShortName, m_id, 16);
  dx.Text(el::kGuid, m_guid);
  // Every way's fields are filled, so that a change of the way shows the remembered values; only
  // the chosen way's are read back.
  const LiftSource kind = Source();
  const auto reads = [&](LiftSource way) { return !dx.Saving() || kind == way; };
  if (reads(LiftSource::Network)) {
    dx.Int(el::kAddr, mem.addr);
    dx.MinMax(el::kAddr, mem.addr, 1, 31);
    dx.Int(el::kUM, mem.um);
    dx.MinMax(el::kUM, mem.um, 0, 254);
    dx.Int(el::kSlot, mem.slot);
    // Slots 8, 9 and those above 14 get their own message, and it must come first because the
    // first failure is the one kept. A negative slot falls to MinMax and its range text.
    if (mem.slot > 14 || mem.slot == 8 || mem.slot == 9) dx.Refuse(el::kSlot, ConfigString(kStrSlotRange));
    dx.MinMax(el::kSlot, mem.slot, 0, 14);
    dx.Int(el::kSubNet, mem.subNet);
    dx.MinMax(el::kSubNet, mem.subNet, 0, 65534);
  }
  if (reads(LiftSource::Service)) {
    dx.Int(el::kIDPro, m_idPro);
    dx.MinMax(el::kIDPro, m_idPro, 1, 65534);
  }
  if (reads(LiftSource::Direct)) {
    dx.Int(el::kIdent, m_ident);
    // Zero is allowed and stands for no number; SaveToLift then skips its search for duplicates.
    dx.MinMax(el::kIdent, m_ident, 0, 9000000);
    dx.Text(el::kKey, m_key);
  }
  dx.Int(el::kLevelsUnder, m_levelsUnder);
  dx.MinMax(el::kLevelsUnder, m_levelsUnder, 0, 10);
  dx.Text(el::kName, m_name);
  dx.Check(el::kInsContr, m_insContr);
  dx.Text(el::kNameLock, m_nameLock);
  for (std::size_t i = 0; i < m_refs.size(); ++i) {
    dx.Text(el::kReferences[i], m_refs[i]);
    // RegNum is no reference field, but its turn in the order comes directly after control 1097.
    if (el::kReferences[i] == 1097) dx.Text(el::kRegNum, m_regNum);
  }
  dx.Text(el::kFactoryNum, m_factoryNum);
  dx.Text(el::kComment, m_comment);
  dx.Text(el::kVideoCmd, m_videoCmd);
  dx.Index(el::kTyp, m_typ);
  Coordinate(dx, controls, el::kLat, m_lat, kMaxLat);
  Coordinate(dx, controls, el::kLong, m_long, kMaxLong);
}

// Reads and checks the controls, writes the lift, then updates its point. False means that a step
// refused and the editor's values have not been taken over.
bool EditLiftLogic::Store(DialogControls& controls, DialogBoxes& boxes) {
  const auto exchange = [&](DialogExchange& dx) { Exchange(dx, controls); };
  if (!RunExchange(controls, boxes, true, exchange)) return false;
  // The key is not in this list, so blanks around it count in its check and in the link key made
  // from it.
  for (std::wstring* text : {&m_id, &m_guid, &m_name, &m_nameLock, &m_regNum, &m_factoryNum, &m_nameFloor,
                             &m_comment, &m_videoCmd})
    *text = Trim(*text);
  for (std::wstring& text : m_refs) text = Trim(text);
  // Slots 0 to 14 take the reference texts and 15 the comment. This precedes the checks below, so
  // the texts are remembered even when the save is refused.
  for (std::size_t i = 0; i < m_refs.size(); ++i) m_env.memory.history[i] = m_refs[i];
  m_env.memory.history[15] = m_comment;

  // An existing lift is checked only when its name changed, so one that already shares its name
  // can still be edited.
  const bool checkName = m_mode == EntryEdit::New || m_name != m_lift.Name;
  if (checkName && m_lift.m_parent) {
    const auto* home = dynamic_cast<const CNodeTreeB*>(m_lift.m_parent);
    const CNodeB* same = home ? home->m_children.FindByName(m_name) : nullptr;
    if (same && same != &m_lift) {
      boxes.Message(ConfigString(kStrEntranceRepeats), BoxIcon::Stop);
      return false;
    }
  }
  if (!SaveToLift(boxes)) return false;
  // For the network and service ways SaveToLift has set m_ident to 0, so this also removes a
  // number the lift had before.
  m_lift.Ident.Set(static_cast<std::uint32_t>(m_ident));
  m_lift.m_modified = true;
  // A new lift, or one without an element, is only flagged as modified here.
  if (m_mode == EntryEdit::Change && m_lift.m_element) m_lift.XMLSave();
  UpdatePointFlag();
  return true;
}

bool EditLiftLogic::SaveToLift(DialogBoxes& boxes) {
  if (m_env.consoleMode != 3) return true;
  if (m_name.empty()) {
    boxes.Message(ConfigString(kStrNoEntrance), BoxIcon::Stop);
    return false;
  }
  EditLiftMemory& mem = m_env.memory;
  const CRoot& root = m_env.root;
  // Drops a key left by an earlier attempt. Otherwise a key accepted before a duplicate number
  // stopped the save could be written after the operator switched to another way.
  m_newKey.reset();
  switch (Source()) {
    case LiftSource::Network: {
      const CLift* other = FindOther(root, m_lift, [&](const CLift& l) {
        // All four parts must agree to clash; lifts may share a line as long as their addresses
        // differ.
        return l.SubNet == mem.subNet && l.UM == mem.um && l.Slot == mem.slot && l.Addr == mem.addr;
      });
      if (other) {
        boxes.Message(ConfigString(kStrAddressUsed) + L" - " + other->GetAddress(), BoxIcon::Stop);
        return false;
      }
      m_idPro = 0;
      m_ident = 0;
      break;
    }
    case LiftSource::Service: {
      // Lifts reached by index are given this address when a point's network is described.
      const CLift::NetAddress net{0x10000 + m_idPro, 0, 7, 1};
      const CLift* other = FindOther(root, m_lift, [&](const CLift& l) {
        // The index is taken if another lift either stores this address or yields it from
        // GetNetAddress. Index 5 is looked up with 0x10000 + 5 = 65541.
        const bool stored =
            l.SubNet == net.subNet && l.UM == net.um && l.Slot == net.slot && l.Addr == net.addr;
        return stored || l.GetNetAddress() == net;
      });
      if (other) {
        boxes.Message(ConfigString(kStrIndexUsed) + L" - " + other->GetAddress(), BoxIcon::Stop);
        return false;
      }
      m_ident = 0;
      // The lift gets an all-zero network address, and UpdatePointFlag treats address 0 as outside
      // the network. As the memory keeps the zeros, the next new lift does not count on from them.
      mem.subNet = mem.um = mem.slot = mem.addr = 0;
      break;
    }
    case LiftSource::Direct: {
      if (root.UseCloud) {
        // Either no change was noted or the field still holds the placeholder text. An existing
        // lift then keeps its key, while a new one must be given a valid key.
        const bool unchanged = !m_keyChanged || m_key == kKeyPlaceholder;
        if (!(unchanged && m_mode == EntryEdit::Change)) {
          if (m_key.empty()) {
            boxes.Message(ConfigString(kStrNoKey), BoxIcon::Exclamation);
            return false;
          }
          if (!IsValidUnitKey(m_key)) {
            boxes.Message(ConfigString(kStrBadKey), BoxIcon::Exclamation);
            return false;
          }
          // Held back and not yet written to the lift, because the number check below can still
          // refuse.
          m_newKey = CLinkKey::FromPhrase(m_key);
        }
      }
      if (m_ident != 0) {
        // Numbers are unique among the root's lifts; finding the edited lift itself is no clash.
        const CLift* other = root.FindLiftByUnitKey(static_cast<std::uint32_t>(m_ident));
        if (other && other != &m_lift) {
          boxes.Message(ConfigString(kStrIdentUsed) + L" - " + other->GetDisplayName(), BoxIcon::Stop);
          return false;
        }
      }
      m_idPro = 0;
      mem.subNet = mem.um = mem.slot = mem.addr = 0;
      break;
    }
    case LiftSource::None:
      break;
  }
  // Every check passed: the lift takes the fields, the link key with them.
  if (m_newKey) m_lift.m_key = *m_newKey;
  m_lift.Name = m_name;
  m_lift.ID = m_id;
  m_lift.Addr = mem.addr;
  m_lift.UM = mem.um;
  m_lift.Slot = mem.slot;
  m_lift.SubNet = mem.subNet;
  m_lift.InsContr = m_insContr ? 1 : 0;
  m_lift.NameLock = m_nameLock;
  // Writes when either the new or the old text is not empty. An emptied field thus clears the old
  // value, while two empty texts skip RefField, which could create a reference block for nothing.
  // RegNum and VideoCmd below follow the same rule.
  for (std::size_t i = 0; i < m_refs.size(); ++i)
    if (!m_refs[i].empty() || !RefValue(m_lift, i).empty()) RefField(m_lift, i) = m_refs[i];
  if (!m_regNum.empty() || !std::as_const(m_lift).Refs().RegNum.empty()) m_lift.Refs().RegNum = m_regNum;
  if (!m_videoCmd.empty() || !std::as_const(m_lift).Refs().VideoCmd.empty())
    m_lift.Refs().VideoCmd = m_videoCmd;
  m_lift.FactoryNumLU = m_factoryNum;
  m_lift.Typ = m_typ;
  m_lift.TotLvlUnder = m_levelsUnder;
  m_lift.NameFloor = m_nameFloor;
  m_lift.Comment = m_comment;
  m_lift.IDPro = m_idPro;
  m_lift.Lat = m_lat;
  m_lift.Long = m_long;
  return true;
}

void EditLiftLogic::UpdatePointFlag() {
  CPunctB* point = m_lift.GetPunct();
  if (!point) return;
  // Read before the flag is set, since the two kinds are compared afterwards.
  const std::int32_t before = point->GetViewKind();
  // The edited lift is tested on its own as well, so the result holds even if it is not yet among
  // the point's children. Store must have written its index, number and address by now. One such
  // lift is enough to set the flag for the whole point.
  bool outside = m_lift.IDPro > 0 || m_lift.IdentNumber() > 0 || m_lift.Addr == 0;
  auto visit = [&](CLift& l) { outside = outside || l.IDPro > 0 || l.IdentNumber() > 0 || l.Addr == 0; };
  ForEachLift(*point, visit);
  point->NumberedLifts = outside;
  const std::int32_t after = point->GetViewKind();
  // The callback runs only when the kind really changed, not at each save.
  if (before != after && m_env.viewChanged) m_env.viewChanged(before, after);
}

EditorEnd EditLiftLogic::OnOK(DialogControls& controls, DialogBoxes& boxes) {
  if (m_env.consoleMode != 3) return EditorEnd::Cancel;
  // Store is handed over as the save step, so its false result reaches CloseEditor, together with
  // whether the lift is new.
  return CloseEditor(
      m_close, boxes, [&] { return Store(controls, boxes); }, m_mode == EntryEdit::New);
}

}  // namespace vexo
