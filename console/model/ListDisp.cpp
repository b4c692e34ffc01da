#include "console/model/ListDisp.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "console/model/ParPultC.h"
#include "console/model/XmlAttr.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Format.h"
#include "platform/text/Scan.h"
#include "platform/text/Text.h"

using vexo::XmlNode;

namespace {

constexpr const wchar_t* kElement = L"Disp";

std::vector<std::wstring_view> Split(std::wstring_view text, wchar_t separator) {
  std::vector<std::wstring_view> pieces;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(separator, from);
    pieces.push_back(text.substr(from, at == std::wstring_view::npos ? std::wstring_view::npos : at - from));
    if (at == std::wstring_view::npos) return pieces;
    from = at + 1;
  }
}

void SetFlag(const XmlNode& e, const wchar_t* name, bool value) {
  vexo::XmlSetAlways(e, kElement, name, value ? 1 : 0);
}

void GetFlag(const XmlNode& e, const wchar_t* name, bool& field) {
  std::int32_t value = field ? 1 : 0;
  vexo::XmlReadKeep(e, kElement, name, value);
  field = value != 0;
}

std::wstring CmdName(std::size_t i) { return vexo::Format(L"UserCMD%d", static_cast<int>(i + 1)); }

}  // namespace

namespace vexo {

std::wstring ColourText(std::uint32_t c) {
  return Format(L"%d,%d,%d", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

std::uint32_t ColourFromText(std::wstring_view text) {
  std::int32_t parts[3] = {};
  ScanInts(text, L',', parts);
  return (static_cast<std::uint32_t>(parts[0]) & 0xFF) | (static_cast<std::uint32_t>(parts[1]) & 0xFF) << 8 |
         (static_cast<std::uint32_t>(parts[2]) & 0xFF) << 16;
}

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
  if (!cmd.Hint.empty() || !cmd.Picture.empty()) text += L';' + cmd.Hint;
  if (!cmd.Picture.empty()) text += L';' + cmd.Picture;
  return text;
}

UserCommand UserCmdFromText(std::wstring_view text) {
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
  if (m_list == nullptr) return;
  const CListDisp& l = *m_list;
  const XmlNode& e = vexo::RequireElement(l.Element, kElement);
  vexo::XmlSetAlways(e, kElement, L"NumWavIn", l.NumWavIn);
  vexo::XmlSetAlways(e, kElement, L"NumWavOut", l.NumWavOut);
  vexo::XmlSetAlways(e, kElement, L"Remote", l.Remote);
  vexo::XmlSetAlways(e, kElement, L"OneForUser", l.OneForUser);
  vexo::XmlSetAlways(e, kElement, L"AvtoLoadNew", l.AvtoLoadNew);
  vexo::XmlSetAlways(e, kElement, L"LastName", l.LastName);
  vexo::XmlSetAlways(e, kElement, L"LastProfil", l.LastProfil);
  vexo::XmlSetAlways(e, kElement, L"TypVoiceCnv", l.TypVoiceCnv);
  vexo::XmlSetAlways(e, kElement, L"Port", l.Port);
  vexo::XmlSetAlways(e, kElement, L"VolumInH", l.VolumInH);
  vexo::XmlSetAlways(e, kElement, L"VolumOutH", l.VolumOutH);
  vexo::XmlSetAlways(e, kElement, L"VolumInS", l.VolumInS);
  vexo::XmlSetAlways(e, kElement, L"VolumOutS", l.VolumOutS);
  vexo::XmlSetAlways(e, kElement, L"Panora", l.Panora);
  vexo::XmlSetAlways(e, kElement, L"ListName", vexo::UserListsText(l.ListName));
  for (std::size_t i = 0; i < l.UserCMD.size(); ++i)
    vexo::XmlSetAlways(e, kElement, CmdName(i), vexo::UserCmdText(l.UserCMD[i]));
  if (l.TypBGDynamics != 0)
    vexo::XmlSetAlways(e, kElement, L"TypBGDynamics", l.TypBGDynamics);
  else
    e.RemoveAttribute(L"TypBGDynamics");
  vexo::XmlSetAlways(e, kElement, L"BGDynamics",
                     l.TypBGDynamics != 0 ? l.BGDynamicsFile : vexo::ColourText(l.BGDynamics));
  vexo::XmlSetAlways(e, kElement, L"BGDynamicsShaft", vexo::ColourText(l.BGDynamicsShaft));
  SetFlag(e, L"ShortDial", l.ShortDial);
  SetFlag(e, L"UseVAD", l.UseVAD);
  vexo::XmlSetAlways(e, kElement, L"Reconnect", l.Reconnect);
  SetFlag(e, L"RestoreDefer", l.RestoreDefer);
  SetFlag(e, L"DisableCallOnly", l.DisableCallOnly);
  SetFlag(e, L"UseYandexMap", l.UseYandexMap);
  SetFlag(e, L"ReLoad", l.ReLoad);
}

void CMParDispC::Load() {
  if (m_list == nullptr) return;
  CListDisp& l = *m_list;
  l.ReasonLTC.clear();
  const XmlNode& e = vexo::RequireElement(l.Element, kElement);
  vexo::XmlReadKeep(e, kElement, L"NumWavIn", l.NumWavIn);
  vexo::XmlReadKeep(e, kElement, L"NumWavOut", l.NumWavOut);
  vexo::XmlReadKeep(e, kElement, L"Remote", l.Remote);
  vexo::XmlReadKeep(e, kElement, L"OneForUser", l.OneForUser);
  vexo::XmlReadKeep(e, kElement, L"AvtoLoadNew", l.AvtoLoadNew);
  vexo::XmlReadKeep(e, kElement, L"LastName", l.LastName, true);
  vexo::XmlReadKeep(e, kElement, L"LastProfil", l.LastProfil, true);
  vexo::XmlReadKeep(e, kElement, L"TypVoiceCnv", l.TypVoiceCnv);
  vexo::XmlReadKeep(e, kElement, L"Port", l.Port, false);
  vexo::XmlReadKeep(e, kElement, L"VolumInH", l.VolumInH);
  vexo::XmlReadKeep(e, kElement, L"VolumOutH", l.VolumOutH);
  vexo::XmlReadKeep(e, kElement, L"VolumInS", l.VolumInS);
  vexo::XmlReadKeep(e, kElement, L"VolumOutS", l.VolumOutS);
  vexo::XmlReadKeep(e, kElement, L"Panora", l.Panora, true);
  if (e.GetAttribute(L"ListName")) l.ListName = vexo::UserListsFromText(XmlGetText(e, kElement, L"ListName"));
  for (std::size_t i = 0; i < l.UserCMD.size(); ++i) {
    l.UserCMD[i] = {};
    if (e.GetAttribute(CmdName(i))) l.UserCMD[i] = vexo::UserCmdFromText(XmlGetText(e, kElement, CmdName(i)));
  }
  vexo::XmlReadKeep(e, kElement, L"TypBGDynamics", l.TypBGDynamics);
  if (e.GetAttribute(L"BGDynamics")) {
    const std::wstring text = XmlGetText(e, kElement, L"BGDynamics");
    if (l.TypBGDynamics != 0)
      l.BGDynamicsFile = text;
    else
      l.BGDynamics = vexo::ColourFromText(text);
  }
  if (e.GetAttribute(L"BGDynamicsShaft"))
    l.BGDynamicsShaft = vexo::ColourFromText(XmlGetText(e, kElement, L"BGDynamicsShaft"));
  GetFlag(e, L"EnableReasonLTC", l.EnableReasonLTC);
  const std::wstring reasons = XmlGetText(e, kElement, L"ReasonLTC");
  for (const auto piece : Split(reasons, L';')) {
    std::wstring reason = vexo::Trim(piece);
    if (!reason.empty()) l.ReasonLTC.push_back(std::move(reason));
  }
  GetFlag(e, L"ShortDial", l.ShortDial);
  GetFlag(e, L"UseVAD", l.UseVAD);
  vexo::XmlReadKeep(e, kElement, L"Reconnect", l.Reconnect);
  GetFlag(e, L"RestoreDefer", l.RestoreDefer);
  GetFlag(e, L"DisableCallOnly", l.DisableCallOnly);
  GetFlag(e, L"UseYandexMap", l.UseYandexMap);
  GetFlag(e, L"ReLoad", l.ReLoad);
  for (XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement() || !child.NameIsNoCase(L"ListReasonsServing")) continue;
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

void CListDisp::Open() {
  XMLCreateDoc();
  m_unreadable.clear();
  m_malformed = false;
  const std::filesystem::path path = FilePath();
  errno = 0;
  const bool present = vexo::ReadWholeFile(path).has_value();
  const int readError = errno;
  if (!present && readError != ENOENT) {
    // Every connection may still be in there: never write over it.
    XMLNew();
    m_unreadable = L"Ошибка при чтении " + path.wstring() + L": " +
                   vexo::FromUtf8(std::generic_category().message(readError));
    if (Env.shell != nullptr) Env.shell->PutErr(m_unreadable, static_cast<std::uint32_t>(readError), true);
  } else {
    try {
      XMLLoadFile(path);
    } catch (const ErrorXML&) {
      XMLNew();  // a first start or a damaged file: an empty list, without a word
      m_malformed = present;
    }
  }
  if (!Param) Param = std::make_unique<CMParDispC>(this);
  for (const auto& pult : Pults)
    if (!pult->Param) pult->Param = std::make_unique<CParPultC>(pult.get(), &Env);
  try {
    LoadSettings();
  } catch (const ErrorXML& e) {
    if (!e.Text().empty() && Env.shell != nullptr) Env.shell->PutErr(e.Text(), e.Code(), true);
  }
}

namespace {

// A copy of the damaged file under the first free name "<file>.bad", "<file>.bad1", ...
bool KeepDamagedCopy(const std::filesystem::path& path) {
  const auto bytes = vexo::ReadWholeFile(path);
  if (!bytes) return errno == ENOENT;  // gone meanwhile: nothing left to keep
  for (int n = 0; n < 100; ++n) {
    std::filesystem::path copy = path;
    copy += n == 0 ? std::wstring(L".bad") : L".bad" + std::to_wstring(n);
    std::error_code ec;
    if (std::filesystem::symlink_status(copy, ec).type() != std::filesystem::file_type::not_found) continue;
    return vexo::WriteFileAtomically(copy, *bytes);
  }
  return false;
}

}  // namespace

void CListDisp::Save() {
  if (AutoLogon) return;
  const std::wstring failed = L"Ошибка при сохранении параметров подключения ";
  if (!m_unreadable.empty()) {
    if (Env.shell != nullptr) Env.shell->PutErr(failed + m_unreadable, vexo::xmlcode::kFail, true);
    return;
  }
  const std::filesystem::path path = FilePath();
  if (m_malformed) {
    if (!KeepDamagedCopy(path)) {
      if (Env.shell != nullptr)
        Env.shell->PutErr(failed + L"Ошибка при добавлении " + path.wstring() + L".bad", vexo::xmlcode::kFail,
                          true);
      return;
    }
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

std::int32_t CListDisp::FreeNumber() const {
  for (std::int32_t n = 0; n < kMaxNumbers; ++n)
    if (FindPult(n) == nullptr) return n;
  return kMaxNumbers;
}

std::unique_ptr<CPult> CListDisp::NewConnection() {
  auto record = std::make_unique<CPult>(FreeNumber(), this);
  record->Param = std::make_unique<CParPultC>(record.get(), &Env);
  return record;
}

CPult& CListDisp::AddConnection(std::unique_ptr<CPult> record) {
  for (const auto& pult : Pults) {
    if (pult->Default == 0) continue;
    pult->Default = 0;
    pult->XMLSave();
  }
  record->Default = 1;
  record->Doc = this;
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
      at = users.end() - 1;
    }
    std::iter_swap(users.begin(), at);
  }
  XMLSave();
  Save();
}
