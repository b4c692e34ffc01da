/*
 * Keeps the list of connections and the console's settings in one XML document. Open reads the
 * file or starts an empty list, gives every connection its Param and then loads the settings,
 * which CMParDispC moves between the element and CListDisp through one field table. What Open
 * learns about an unreadable or damaged file stays in m_unreadable, m_malformed and m_damagedKept,
 * and Save consults these before it overwrites anything, so Open has to come first. Colours, user
 * lists and commands are kept in the attributes as separated text, converted here in both
 * directions.
 */
#include "console/model/ListDisp.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "console/model/ParPultC.h"
#include "console/model/XmlAttr.h"
#include "console/model/XmlFields.h"
#include "platform/errors/SystemError.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Format.h"
#include "platform/text/Scan.h"
#include "platform/text/Text.h"

using vexo::XmlNode;

namespace {

constexpr const wchar_t* kElement = L"Disp";

// Empty pieces are kept and there is at least one: "a;;b" gives "a", "" and "b", an empty text
// gives one empty piece. The pieces are views, so the text split must outlive them.
std::vector<std::wstring_view> Split(std::wstring_view text, wchar_t separator) {
  std::vector<std::wstring_view> pieces;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(separator, from);
    pieces.push_back(text.substr(from, at == std::wstring_view::npos ? std::wstring_view::npos : at - from));
    if (at == std::wstring_view::npos) return pieces;
    from = at + 1;
  }
}

// The settings' fields that are no plain number or text.
void ReadUserLists(const vexo::XmlReadSource& e, std::wstring_view tag, const wchar_t* name, CListDisp& l) {
  // Without the attribute the lists in memory stay as they are.
  if (e.GetUtf8(name)) l.ListName = vexo::UserListsFromText(XmlGetText(e, tag, name));
}
void WriteUserLists(const vexo::XmlWriteTarget& e, std::wstring_view tag, const wchar_t* name,
                    const CListDisp& l) {
  vexo::XmlSetAlways(e, tag, name, vexo::UserListsText(l.ListName));
}
// A command absent from the element is an empty one.
template <std::size_t I>
void ReadUserCmd(const vexo::XmlReadSource& e, std::wstring_view tag, const wchar_t* name, CListDisp& l) {
  l.UserCMD[I] = {};
  if (e.GetUtf8(name)) l.UserCMD[I] = vexo::UserCmdFromText(XmlGetText(e, tag, name));
}
template <std::size_t I>
void WriteUserCmd(const vexo::XmlWriteTarget& e, std::wstring_view tag, const wchar_t* name,
                  const CListDisp& l) {
  vexo::XmlSetAlways(e, tag, name, vexo::UserCmdText(l.UserCMD[I]));
}
// The background is a picture's file when TypBGDynamics (read just before) is not 0, else a colour.
void ReadBackground(const vexo::XmlReadSource& e, std::wstring_view tag, const wchar_t* name, CListDisp& l) {
  if (!e.GetUtf8(name)) return;
  const std::wstring text = XmlGetText(e, tag, name);
  // Only the member in use is set; the other keeps its value. WriteBackground chooses by the same
  // test, so a change of TypBGDynamics also changes which of the two is saved.
  if (l.TypBGDynamics != 0)
    l.BGDynamicsFile = text;
  else
    l.BGDynamics = vexo::ColourFromText(text);
}
void WriteBackground(const vexo::XmlWriteTarget& e, std::wstring_view tag, const wchar_t* name,
                     const CListDisp& l) {
  vexo::XmlSetAlways(e, tag, name, l.TypBGDynamics != 0 ? l.BGDynamicsFile : vexo::ColourText(l.BGDynamics));
}
void ReadShaftColour(const vexo::XmlReadSource& e, std::wstring_view tag, const wchar_t* name, CListDisp& l) {
  if (e.GetUtf8(name)) l.BGDynamicsShaft = vexo::ColourFromText(XmlGetText(e, tag, name));
}
void WriteShaftColour(const vexo::XmlWriteTarget& e, std::wstring_view tag, const wchar_t* name,
                      const CListDisp& l) {
  vexo::XmlSetAlways(e, tag, name, vexo::ColourText(l.BGDynamicsShaft));
}
// Appends to ReasonLTC, which is why CMParDispC::Load clears it first; otherwise a second load
// would double the reasons. Blank pieces are dropped: " a ; ;b" gives "a" and "b".
void ReadReasons(const vexo::XmlReadSource& e, std::wstring_view tag, const wchar_t* name, CListDisp& l) {
  const std::wstring reasons = XmlGetText(e, tag, name);
  for (const auto piece : Split(reasons, L';')) {
    std::wstring reason = vexo::Trim(piece);
    if (!reason.empty()) l.ReasonLTC.push_back(std::move(reason));
  }
}

using Custom = vexo::XmlCustom<CListDisp>;
using vexo::XmlKind;

// The index is one below the number in the attribute's name: UserCMD1 is entry 0, UserCMD9 entry
// 8.
template <std::size_t I>
constexpr Custom kUserCmd{&ReadUserCmd<I>, &WriteUserCmd<I>};

// EnableReasonLTC and ReasonLTC are set by hand in the file: read, never written (a save leaves
// the attributes it does not own alone).
static_assert(std::tuple_size_v<decltype(CListDisp::UserCMD)> == 9);
// TypBGDynamics must stay ahead of BGDynamics, since ReadBackground tests the value just read. The
// 36 in the type is the number of rows and changes with them.
const vexo::XmlFieldTable<CListDisp, 36> kFields{{{
    {L"NumWavIn", &CListDisp::NumWavIn},
    {L"NumWavOut", &CListDisp::NumWavOut},
    {L"Remote", &CListDisp::Remote},
    {L"OneForUser", &CListDisp::OneForUser},
    {L"AvtoLoadNew", &CListDisp::AvtoLoadNew},
    {L"LastName", &CListDisp::LastName},
    {L"LastProfil", &CListDisp::LastProfil},
    {L"TypVoiceCnv", &CListDisp::TypVoiceCnv},
    {L"Port", &CListDisp::Port, XmlKind::KeepRaw},
    {L"VolumInH", &CListDisp::VolumInH},
    {L"VolumOutH", &CListDisp::VolumOutH},
    {L"VolumInS", &CListDisp::VolumInS},
    {L"VolumOutS", &CListDisp::VolumOutS},
    {L"Panora", &CListDisp::Panora},
    {L"ListName", Custom{&ReadUserLists, &WriteUserLists}},
    {L"UserCMD1", kUserCmd<0>},
    {L"UserCMD2", kUserCmd<1>},
    {L"UserCMD3", kUserCmd<2>},
    {L"UserCMD4", kUserCmd<3>},
    {L"UserCMD5", kUserCmd<4>},
    {L"UserCMD6", kUserCmd<5>},
    {L"UserCMD7", kUserCmd<6>},
    {L"UserCMD8", kUserCmd<7>},
    {L"UserCMD9", kUserCmd<8>},
    {L"TypBGDynamics", &CListDisp::TypBGDynamics, XmlKind::WriteAbsent},
    {L"BGDynamics", Custom{&ReadBackground, &WriteBackground}},
    {L"BGDynamicsShaft", Custom{&ReadShaftColour, &WriteShaftColour}},
    {L"EnableReasonLTC", &CListDisp::EnableReasonLTC, XmlKind::ReadOnly},
    {L"ReasonLTC", Custom{&ReadReasons, nullptr}},
    {L"ShortDial", &CListDisp::ShortDial},
    {L"UseVAD", &CListDisp::UseVAD},
    {L"Reconnect", &CListDisp::Reconnect},
    {L"RestoreDefer", &CListDisp::RestoreDefer},
    {L"DisableCallOnly", &CListDisp::DisableCallOnly},
    {L"UseYandexMap", &CListDisp::UseYandexMap},
    {L"ReLoad", &CListDisp::ReLoad},
}}};

}  // namespace

namespace vexo {

// The lowest byte comes first: 0x0A141E gives "30,20,10".
std::wstring ColourText(std::uint32_t c) {
  return Format(L"%d,%d,%d", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The reverse of ColourText. Parts start at 0, so one that is not filled in counts as 0, and each
// is cut to its low byte: 300 becomes 44.
std::uint32_t ColourFromText(std::wstring_view text) {
  std::int32_t parts[3] = {};
  ScanInts(text, L',', parts);
  return (static_cast<std::uint32_t>(parts[0]) & 0xFF) | (static_cast<std::uint32_t>(parts[1]) & 0xFF) << 8 |
         (static_cast<std::uint32_t>(parts[2]) & 0xFF) << 16;
}

// A list is its name followed by its users: list A with users x and y, then list B with none, give
// "A:x:y;B".
std::wstring UserListsText(const std::vector<UserList>& lists) {
  std::wstring text;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (i != 0) text += L';';
    text += lists[i].Name;
    for (const auto& user : lists[i].Users) text += L':' + user;
  }
  return text;
}

std::vector<UserList> UserListsFromText(std::wstring_view text) {
  std::vector<UserList> lists;
  const std::wstring trimmed = Trim(text);
  for (const auto piece : Split(trimmed, L';')) {
    if (Trim(piece).empty()) continue;
    UserList list;
    // The first part that is not blank is the name, the later ones are users; blank parts are
    // skipped, so "A::x" is list A with user x.
    bool named = false;
    for (const auto part : Split(piece, L':')) {
      std::wstring name = Trim(part);
      if (name.empty()) continue;
      if (!named) {
        list.Name = std::move(name);
        named = true;
      } else {
        list.Users.push_back(std::move(name));
      }
    }
    lists.push_back(std::move(list));
  }
  return lists;
}

std::wstring UserCmdText(const UserCommand& cmd) {
  std::wstring text = cmd.Command;
  // The hint's place is written even when the hint is empty if a picture follows, as the reader
  // goes by position: command "c" with picture "p" alone gives "c;;p".
  if (!cmd.Hint.empty() || !cmd.Picture.empty()) text += L';' + cmd.Hint;
  if (!cmd.Picture.empty()) text += L';' + cmd.Picture;
  return text;
}

UserCommand UserCmdFromText(std::wstring_view text) {
  // Held in a variable of its own because the pieces are views into it. Split gives at least one
  // piece, so pieces[0] exists for an empty text too; anything after the third piece is ignored.
  const std::wstring trimmed = Trim(text);
  const auto pieces = Split(trimmed, L';');
  UserCommand cmd;
  cmd.Command = Trim(pieces[0]);
  if (pieces.size() > 1) cmd.Hint = Trim(pieces[1]);
  if (pieces.size() > 2) cmd.Picture = Trim(pieces[2]);
  return cmd;
}

}  // namespace vexo

// ---- CMParDispC

void CMParDispC::Save() {
  // Fills the element only; the file changes when CListDisp::Save writes the document.
  if (m_list == nullptr) return;
  kFields.Write(vexo::RequireElement(m_list->Element, kElement), kElement, *m_list);
}

void CMParDispC::Load() {
  if (m_list == nullptr) return;
  CListDisp& l = *m_list;
  l.ReasonLTC.clear();
  const XmlNode& e = vexo::RequireElement(l.Element, kElement);
  kFields.Read(e, kElement, l);
  for (XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement() || !child.NameIsNoCase(L"ListReasonsServing")) continue;
    // Emptied only once a ListReasonsServing child is found: without one the reasons in memory
    // stay, and with several the last one counts.
    l.ListReasonsServing.clear();
    for (XmlNode reason = child.FirstChild(); reason; reason = reason.NextSibling())
      if (reason.IsElement() && reason.NameIsNoCase(L"ReasonsServing") && reason.GetAttribute(L"Name"))
        l.ListReasonsServing.push_back(XmlGetText(reason, kElement, L"Name"));
  }
}

// ---- CListDisp

CListDisp::CListDisp(std::filesystem::path dataFolder, vexo::SettingsEnv env)
    : Env(std::move(env)), m_dataFolder(std::move(dataFolder)) {
  Name = L"Connections";
}

namespace {

// A copy of the damaged file under the first free name "<file>.bad", "<file>.bad1", ..., unless
// one of them already holds the same bytes; the copy's path, or none when it could not be made.
// A file gone meanwhile leaves nothing to keep: an empty path.
std::optional<std::filesystem::path> KeepDamagedCopy(const std::filesystem::path& path) {
  const auto bytes = vexo::ReadWholeFile(path);
  if (!bytes) {
    // The system error has to be read straight after the failed read, before another call can
    // replace it.
    if (vexo::LastSystemError() == vexo::kSystemErrorNotFound) return std::filesystem::path();
    return std::nullopt;
  }
  // Tries ".bad", then ".bad1" to ".bad99"; when all are taken by other contents, no copy is made.
  for (int n = 0; n < 100; ++n) {
    std::filesystem::path copy = path;
    copy += n == 0 ? std::wstring(L".bad") : L".bad" + std::to_wstring(n);
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as a
    // taken name.
    if (std::filesystem::symlink_status(copy, ec).type() != std::filesystem::file_type::not_found) {
      // The same damaged file opened again finds its earlier copy here instead of adding another.
      if (vexo::ReadWholeFile(copy) == bytes) return copy;
      continue;
    }
    if (!vexo::WriteFileAtomically(copy, *bytes)) return std::nullopt;
    return copy;
  }
  return std::nullopt;
}

}  // namespace

void CListDisp::ReportDamaged(const std::wstring& why) {
  const std::filesystem::path path = FilePath();
  const auto copy = KeepDamagedCopy(path);
  // An empty path, meaning the file is gone, counts as kept as well. Save reads this flag to
  // decide whether a copy is still owed.
  m_damagedKept = copy.has_value();
  std::wstring text = L"Список подключений " + path.wstring() + L" повреждён и не прочитан";
  if (!why.empty()) text += L" (" + why + L")";
  text += copy ? L". Его копия: " + copy->wstring() +
                     L"; файл не перезаписывается, пока в списке не появится подключение"
               : std::wstring(L". Копию сделать не удалось; файл не перезаписывается");
  if (Env.shell != nullptr) Env.shell->PutErr(text, 0, true);
}

void CListDisp::Open() {
  XMLCreateDoc();
  m_unreadable.clear();
  m_malformed = false;
  m_damagedKept = false;
  const std::filesystem::path path = FilePath();
  // Zeroed so that an error left by some earlier call is not taken for this read's.
  vexo::SetLastSystemError(0);
  const bool present = vexo::ReadWholeFile(path).has_value();
  const std::uint32_t readError = vexo::LastSystemError();
  // A file that is missing is a normal first start; one that exists but cannot be read is not, and
  // the text stored in m_unreadable makes Save refuse until a later Open clears it.
  if (!present && readError != vexo::kSystemErrorNotFound) {
    // Every connection may still be in there: never write over it.
    XMLNew();
    m_unreadable = L"Ошибка при чтении " + path.wstring() + L": " +
                   vexo::FromUtf8(std::generic_category().message(static_cast<int>(readError)));
    if (Env.shell != nullptr) Env.shell->PutErr(m_unreadable, readError, true);
  } else {
    try {
      XMLLoadFile(path);
    } catch (const ErrorXML& e) {
      XMLNew();  // a first start or a damaged file: an empty list
      // The load throws for a missing file too; only a file that was there is marked and reported
      // as damaged.
      m_malformed = present;
      if (present) ReportDamaged(e.Text());
    }
  }
  if (!Param) Param = std::make_unique<CMParDispC>(this);
  for (const auto& pult : Pults)
    if (!pult->Param) pult->Param = std::make_unique<CParPultC>(pult.get(), &Env);
  // Has its own try, so that a bad setting is reported without discarding the connections already
  // loaded.
  try {
    LoadSettings();
  } catch (const ErrorXML& e) {
    if (!e.Text().empty() && Env.shell != nullptr) Env.shell->PutErr(e.Text(), e.Code(), true);
  }
}

void CListDisp::Save() {
  if (AutoLogon) return;
  const std::wstring failed = L"Ошибка при сохранении параметров подключения ";
  if (!m_unreadable.empty()) {
    if (Env.shell != nullptr) Env.shell->PutErr(failed + m_unreadable, vexo::xmlcode::kFail, true);
    return;
  }
  const std::filesystem::path path = FilePath();
  if (m_malformed) {
    // The empty list adds nothing to what the damaged file may still hold: it stays as it is
    // until the user makes a connection.
    if (Pults.empty()) return;
    // When Open could not make the copy, it is tried once more here; without one the damaged file
    // is not overwritten.
    if (!m_damagedKept && !KeepDamagedCopy(path)) {
      if (Env.shell != nullptr)
        Env.shell->PutErr(failed + L"Ошибка при добавлении " + path.wstring() + L".bad", vexo::xmlcode::kFail,
                          true);
      return;
    }
    // Cleared before the write, as the old contents are now dealt with: should the write fail, the
    // next Save simply tries again.
    m_malformed = false;
  }
  try {
    XMLSaveFile(path);
    // The file carries the connections' enciphered keys: no one else reads it, whatever its
    // mode was before.
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::others_all | std::filesystem::perms::group_all,
                                 std::filesystem::perm_options::remove, ec);
  } catch (const ErrorXML& e) {
    if (Env.shell != nullptr) Env.shell->PutErr(failed + e.Text(), e.Code(), true);
  }
}

CPult* CListDisp::FindDefault() const {
  for (const auto& pult : Pults)
    if (pult->Default != 0) return pult.get();
  return nullptr;
}

// The lowest gap is reused: with 0, 1 and 3 taken the result is 2. kMaxNumbers, itself outside the
// range, means that none is free.
std::int32_t CListDisp::FreeNumber() const {
  for (std::int32_t n = 0; n < kMaxNumbers; ++n)
    if (FindPult(n) == nullptr) return n;
  return kMaxNumbers;
}

// The record joins the list only in AddConnection, so two records made before either is added
// carry the same number.
std::unique_ptr<CPult> CListDisp::NewConnection() {
  auto record = std::make_unique<CPult>(FreeNumber(), this);
  record->Param = std::make_unique<CParPultC>(record.get(), &Env);
  return record;
}

CPult& CListDisp::AddConnection(std::unique_ptr<CPult> record) {
  // The old default is taken off first, leaving the new connection as the only one FindDefault can
  // return. These changes reach the file with the Save below.
  for (const auto& pult : Pults) {
    if (pult->Default == 0) continue;
    pult->Default = 0;
    pult->XMLSave();
  }
  record->Default = 1;
  record->Doc = this;
  // Taken before the pointer is moved into the list; it stays valid because the record itself does
  // not move.
  CPult& added = *record;
  Pults.push_back(std::move(record));
  added.XMLCreate();
  Save();
  return added;
}

void CListDisp::RememberUser(const std::wstring& connection, const std::wstring& user) {
  auto list = std::find_if(ListName.begin(), ListName.end(),
                           [&](const vexo::UserList& l) { return l.Name == connection; });
  if (list == ListName.end()) {
    vexo::UserList fresh{connection, {}};
    if (!user.empty()) fresh.Users.push_back(user);
    ListName.push_back(std::move(fresh));
  } else if (!user.empty()) {
    auto& users = list->Users;
    auto at = std::find(users.begin(), users.end(), user);
    if (at == users.end()) {
      users.push_back(user);
      // push_back may have moved the storage, so the iterator is taken anew.
      at = users.end() - 1;
    }
    // A swap, not a shift: with users a, b, c, remembering c gives c, b, a, and remembering a new
    // d gives d, b, c, a.
    std::iter_swap(users.begin(), at);
  }
  XMLSave();
  Save();
}
