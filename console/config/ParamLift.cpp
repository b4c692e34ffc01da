/*
 * Runs the pages of the lift parameter sheet, and beside them the editing of stop names and the
 * storing of one event name. Each page copies its texts from the lift when it is built, fills its
 * controls on first show, and reads them back through Exchange. Store then writes the copies to
 * the lift, and OnApply saves the lift after it. ParamLiftLogic picks the pages and applies those
 * that were shown. The lift's References block is read through a const lift and reached for
 * writing only when a text differs, so that saving unchanged texts creates none.
 */
#include "console/config/ParamLift.h"

#include <algorithm>
#include <set>

#include "console/config/StructEditors.h"
#include "console/model/Lift.h"
#include "console/model/RootB.h"
#include "platform/text/Text.h"

namespace vexo {

namespace {

// The reference fields in the page's order, the combos' last values by position in kReferCombos.
constexpr int kReferOrder[] = {
    1093, 1095, 1097, pl::kRegNum,     1101,     1103, 1105, 1107, 1109, 1111, 1113, 1115, 1117,
    1119, 1121, 1122, pl::kFactoryNum, pl::kNote};

// Returns the size of kReferCombos for a control that is not in it; callers must check for that or
// pass known combos only.
std::size_t ComboIndex(int control) {
  const auto* at = std::find(pl::kReferCombos.begin(), pl::kReferCombos.end(), control);
  return static_cast<std::size_t>(at - pl::kReferCombos.begin());
}

// The field behind a control. The rarer texts' block is reached only for those texts, so that a
// write of another field makes none.
template <typename Lift>
auto Field(Lift& lift, int control) -> decltype(&lift.Owner) {
  // A lambda delays the Refs() call until a case needs it. For a const lift the const Refs() is
  // used and the result is a pointer to const, so one switch serves both reading and writing.
  const auto refs = [&lift]() -> auto& { return lift.Refs(); };
  switch (control) {
    case 1093:
      return &lift.Owner;
    case 1095:
      return &refs().ServBrig;
    case 1097:
      return &refs().Mehan;
    case pl::kRegNum:
      return &refs().RegNum;
    case 1101:
      return &lift.Model;
    case 1103:
      return &lift.Wight;
    case 1105:
      return &refs().Speed;
    case 1107:
      return &refs().TotlStop;
    case 1109:
      return &refs().JobYear;
    case 1111:
      return &refs().DatTO;
    case 1113:
      return &refs().Manuf;
    case 1115:
      return &refs().Reduct;
    case 1117:
      return &refs().ElDriver;
    case 1119:
      return &refs().Kanat;
    case 1121:
      return &refs().SkafManag;
    case 1122:
      return &lift.SignalMan;
    case pl::kFactoryNum:
      return &lift.FactoryNumLU;
    case pl::kNote:
      return &lift.Comment;
    default:
      // Not a reference field. ReferText then gives an empty text and SetReferText writes nothing.
      return nullptr;
  }
}

// The length as the console's other clients count it: in UTF-16 code units.
std::size_t Utf16Length(const std::wstring& text) {
  std::size_t n = 0;
  // A character above 0xFFFF takes a surrogate pair, so one letter and one emoji count as 3 where
  // wchar_t has 32 bits.
  for (const wchar_t c : text) n += static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1;
  return n;
}

}  // namespace

// Without the feature bit the sheet has the reference page alone. The order here is the order of
// the page indexes that Apply takes and returns.
std::vector<ParamPageKind> ParamLiftPages(std::uint32_t serverFeatures, bool cloud) {
  std::vector<ParamPageKind> pages;
  if (serverFeatures & kFeatureSheetPages) {
    if (!cloud) pages.push_back(ParamPageKind::Sip);
    pages.push_back(ParamPageKind::Stat);
    pages.push_back(ParamPageKind::VideoPhone);
  }
  pages.push_back(ParamPageKind::Refer);
  return pages;
}

std::optional<std::uint32_t> SipRefusal(const std::wstring& url, const std::wstring& login,
                                        const std::wstring& password) {
  if (!url.empty()) {
    // Login and password go together: with an address, both or neither may be given. An address
    // with a login but no password is refused, an address alone is accepted.
    if (login.empty() != password.empty()) return kStrSipNoLogin;
    return std::nullopt;
  }
  // Without an address there must be no login and no password either; all three empty is fine and
  // means no account.
  if (!login.empty() || !password.empty()) return kStrSipNoAccount;
  return std::nullopt;
}

std::wstring ReferText(const CLiftB& lift, int control) {
  const vexo::Utf8Text* field = Field(lift, control);
  return field ? *field : std::wstring();
}

void SetReferText(CLiftB& lift, int control, const std::wstring& text) {
  // An unchanged text, an empty one too, makes no block.
  if (ReferText(lift, control) == text) return;
  if (vexo::Utf8Text* field = Field(lift, control)) *field = text;
}

// Collects the texts already used by the lifts as choices for one field. The set removes
// duplicates and sorts by character code; empty texts and nodes that are not lifts are skipped.
std::vector<std::wstring> ReferList(const CRootB& root, int control) {
  std::set<std::wstring> texts;
  for (const CNodeB* node : root.LiftIndex)
    if (const auto* lift = dynamic_cast<const CLiftB*>(node))
      if (std::wstring text = ReferText(*lift, control); !text.empty()) texts.insert(std::move(text));
  std::vector<std::wstring> list(texts.begin(), texts.end());
  // Years are offered latest first: 2019 before 2005.
  if (control == pl::kJobYear) std::reverse(list.begin(), list.end());
  return list;
}

const std::wstring& ParamReferMemory::Last(int control) const {
  static const std::wstring none;
  // The note is not a combo; its last text sits at index 15, after the combos' values.
  if (control == pl::kNote) return last[15];
  const std::size_t i = ComboIndex(control);
  return i < pl::kReferCombos.size() ? last[i] : none;
}

// ---- the page protocol

void ParamPageLogic::OnFirstShow(DialogControls& controls) {
  // From now on Apply includes this page. A page never shown has no filled controls to read from.
  m_shown = true;
  DialogExchange dx(controls, false);
  Exchange(dx);
  // A filled line edit counts as a change, so once such a page was shown, cancelling the sheet
  // asks first.
  for (const std::wstring* text : LineEdits())
    if (!text->empty()) m_modified = true;
}

// Reads the controls into the page's copies and checks them. The lift itself is not changed until
// Store.
bool ParamPageLogic::OnKillActive(DialogControls& controls, DialogBoxes& boxes) {
  return RunExchange(controls, boxes, true, [this](DialogExchange& dx) { Exchange(dx); });
}

bool ParamPageLogic::OnApply(DialogControls& controls, DialogBoxes& boxes) {
  if (!m_modified) return true;
  // Reads the controls again, so that Store works on what they hold now; a refusal leaves the lift
  // unsaved.
  if (!OnKillActive(controls, boxes)) return false;
  Store();
  m_lift.m_modified = true;
  m_lift.XMLSave();
  // Cleared only after the save, so a refused page still counts as changed and is tried again.
  m_modified = false;
  return true;
}

// True lets the sheet close: nothing was changed, or the user answered No. Nothing is stored here.
bool ParamPageLogic::OnQueryCancel(DialogBoxes& boxes) {
  if (!m_modified) return true;
  return boxes.AskYesNo(ConfigString(kStrAskSavePage)) == BoxAnswer::No;
}

// ---- the pages

ParamSipLogic::ParamSipLogic(CLift& lift)
    : ParamPageLogic(lift),
      m_url(std::as_const(lift).Refs().SIPAddr),
      m_login(std::as_const(lift).Refs().SIPLogin),
      m_password(std::as_const(lift).Refs().SIPPasswd) {}

void ParamSipLogic::Exchange(DialogExchange& dx) {
  dx.Text(pl::kSipUrl, m_url);
  dx.Text(pl::kSipLogin, m_login);
  dx.Text(pl::kSipPasswd, m_password);
  // Checked only when saving, so a stored account that breaks the rule can still be shown and
  // corrected.
  if (dx.Saving())
    if (const auto refusal = SipRefusal(m_url, m_login, m_password))
      dx.Refuse(m_url.empty() ? pl::kSipLogin : pl::kSipPasswd, ConfigString(*refusal));
}

void ParamSipLogic::Store() {
  const CLiftB::References& now = std::as_const(m_lift).Refs();
  // Compared through a const lift first, because the non-const Refs() below may create the block.
  if (now.SIPAddr == m_url && now.SIPLogin == m_login && now.SIPPasswd == m_password) return;
  CLiftB::References& refs = m_lift.Refs();
  refs.SIPAddr = m_url;
  refs.SIPLogin = m_login;
  refs.SIPPasswd = m_password;
}

ParamStatLogic::ParamStatLogic(CLift& lift) : ParamPageLogic(lift), m_excluded(lift.ExclStat) {}

void ParamStatLogic::Exchange(DialogExchange& dx) { dx.Check(pl::kExclStat, m_excluded); }

void ParamStatLogic::Store() { m_lift.ExclStat = m_excluded; }

ParamVideoPhoneLogic::ParamVideoPhoneLogic(CLift& lift)
    : ParamPageLogic(lift), m_command(std::as_const(lift).Refs().VideoPhone) {}

void ParamVideoPhoneLogic::Exchange(DialogExchange& dx) {
  dx.Text(pl::kVideoPhone, m_command);
  dx.MaxChars(pl::kVideoPhone, m_command, kParamTextMax);
}

void ParamVideoPhoneLogic::Store() {
  if (std::as_const(m_lift).Refs().VideoPhone != m_command) m_lift.Refs().VideoPhone = m_command;
}

ParamReferLogic::ParamReferLogic(CLift& lift, ParamReferMemory& memory, std::function<void()> saved)
    : ParamPageLogic(lift),
      m_memory(memory),
      m_saved(std::move(saved)),
      m_regNum(ReferText(lift, pl::kRegNum)),
      m_factoryNum(ReferText(lift, pl::kFactoryNum)),
      m_note(ReferText(lift, pl::kNote)) {
  // m_combos[i] belongs to kReferCombos[i]; Exchange and Store depend on the same pairing.
  for (std::size_t i = 0; i < m_combos.size(); ++i) m_combos[i] = ReferText(lift, pl::kReferCombos[i]);
}

void ParamReferLogic::Exchange(DialogExchange& dx) {
  for (const int control : kReferOrder) {
    // Whatever is not one of the three named fields is looked up as a combo. A number added to
    // kReferOrder must therefore also be in kReferCombos, or the index would run past m_combos.
    std::wstring& value = control == pl::kRegNum       ? m_regNum
                          : control == pl::kFactoryNum ? m_factoryNum
                          : control == pl::kNote       ? m_note
                                                       : m_combos[ComboIndex(control)];
    dx.Text(control, value);
    dx.MaxChars(control, value, kParamTextMax);
  }
}

void ParamReferLogic::Store() {
  for (std::size_t i = 0; i < m_combos.size(); ++i) {
    SetReferText(m_lift, pl::kReferCombos[i], m_combos[i]);
    // Remembered even when the lift already had this text or the field is empty, so the memory
    // mirrors the last stored page.
    m_memory.last[i] = m_combos[i];
  }
  SetReferText(m_lift, pl::kRegNum, m_regNum);
  SetReferText(m_lift, pl::kFactoryNum, m_factoryNum);
  SetReferText(m_lift, pl::kNote, m_note);
  m_memory.last[15] = m_note;
  // The callback may be empty. It runs when the lift's fields are set but before OnApply saves the
  // lift.
  if (m_saved) m_saved();
}

// ---- the sheet

ParamLiftLogic::ParamLiftLogic(CLift& lift, Env env) : m_lift(lift), m_env(std::move(env)) {
  // Uses m_env because env has been moved from by now.
  for (const ParamPageKind kind : ParamLiftPages(m_env.serverFeatures, m_env.root.UseCloud)) {
    switch (kind) {
      case ParamPageKind::Sip:
        m_pages.push_back(std::make_unique<ParamSipLogic>(lift));
        break;
      case ParamPageKind::Stat:
        m_pages.push_back(std::make_unique<ParamStatLogic>(lift));
        break;
      case ParamPageKind::VideoPhone:
        m_pages.push_back(std::make_unique<ParamVideoPhoneLogic>(lift));
        break;
      case ParamPageKind::Refer:
        m_pages.push_back(std::make_unique<ParamReferLogic>(lift, m_env.memory, m_env.referSaved));
        break;
    }
  }
}

std::wstring ParamLiftLogic::Caption() const { return m_lift.GetNameWithNumber(); }

// Null when the sheet has no such page, for example the Sip page on a cloud connection.
ParamPageLogic* ParamLiftLogic::Find(ParamPageKind kind) {
  for (auto& page : m_pages)
    if (page->Kind() == kind) return page.get();
  return nullptr;
}

std::optional<std::size_t> ParamLiftLogic::Apply(std::size_t current, const ControlsOf& controls,
                                                 DialogBoxes& boxes) {
  // The current page is checked before anything is stored, so its refusal leaves all pages
  // unapplied.
  if (current < m_pages.size() && m_pages[current]->Shown() &&
      !m_pages[current]->OnKillActive(controls(current), boxes))
    return current;
  // Stops at the first page that refuses and returns its index. Pages before it are already stored
  // and saved by then.
  for (std::size_t i = 0; i < m_pages.size(); ++i)
    if (m_pages[i]->Shown() && !m_pages[i]->OnApply(controls(i), boxes)) return i;
  return std::nullopt;
}

// ---- the stop names

std::array<std::wstring, NameFloorLogic::kRows> NameFloorLogic::Split(const std::wstring& text) {
  // Cuts at semicolons and trims each piece: "1; lobby ;;3" gives "1", "lobby", an empty name and
  // "3". Missing names stay empty, and text beyond kRows names is dropped.
  std::array<std::wstring, kRows> names;
  std::wstring rest = Trim(text);
  for (std::wstring& name : names) {
    if (rest.empty()) break;
    const std::size_t semicolon = rest.find(L';');
    if (semicolon == std::wstring::npos) {
      name = Trim(rest);
      rest.clear();
    } else {
      name = Trim(std::wstring_view(rest).substr(0, semicolon));
      rest = Trim(std::wstring_view(rest).substr(semicolon + 1));
    }
  }
  return names;
}

std::wstring NameFloorLogic::Join(const std::array<std::wstring, kRows>& names) {
  std::wstring text;
  // Empty names in the middle keep their semicolon so that later ones stay in their row; those at
  // the end are cut. "1", empty, "3" and empties after it give "1;;3".
  for (const std::wstring& name : names) text += Trim(name) + L';';
  while (!text.empty() && text.back() == L';') text.pop_back();
  return text;
}

bool NameFloorLogic::Edit(std::size_t row, const std::optional<std::wstring>& text, DialogBoxes& boxes) {
  // A semicolon is refused because it separates the names in the stored text; one name would come
  // back as two.
  if (!text || row >= kRows || text->find(L';') != std::wstring::npos) return false;
  // The only refusal with a message; the others return false silently.
  if (Utf16Length(*text) > kMaxName) {
    boxes.Message(ConfigString(kStrTooLong), BoxIcon::None);
    return false;
  }
  if (*text == m_names[row]) return false;
  m_names[row] = *text;
  m_changed = true;
  return true;
}

void NameFloorLogic::OnClose() {
  // Rebuilt only after a real change, so opening and closing the editor leaves the spacing of the
  // original text alone.
  if (m_changed) m_text = Join(m_names);
}

void StoreUserEventName(CRootB& root, const std::wstring& name) {
  root.NameLock = name;
  root.m_modified = true;
  root.XMLSave();
}

}  // namespace vexo
