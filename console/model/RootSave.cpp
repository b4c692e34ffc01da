// Sending the operator's changes of the structure (and of the users) to the dispatch server,
// which keeps the master copy for every console.
#include "common/link/crypto/Digest.h"
#include "common/link/errors/ErrorXML.h"
#include "console/model/Root.h"
#include "platform/text/Format.h"

namespace {

constexpr std::uint32_t kStrSaveStarted = 34132;
constexpr std::uint32_t kStrSaveFailed = 34133;
constexpr std::uint32_t kStrSaveConfig = 34134;
constexpr std::uint32_t kStrGetXml = 41087;

constexpr int kInfoSeconds = 2;
constexpr int kInfoErrorSeconds = 600;
constexpr std::uint8_t kStructKind = 4;
constexpr vexo::HRESULT kNotConnected = static_cast<vexo::HRESULT>(0x800401FDu);  // CO_E_OBJNOTCONNECTED

std::wstring DocumentText(const vexo::XmlDocument& document) {
  if (document.IsNull()) throw ErrorXML::FromRes(kStrGetXml, vexo::xmlcode::kPointer);
  return document.Text(vexo::XmlLayout::Raw);
}

}  // namespace

bool CRoot::SaveAll() {
  const bool usersChanged = m_users && m_users->IsModified();
  if (!m_remote) {
    // An empty text tells the server that part is unchanged.
    std::wstring structure, users;
    const bool rootChanged = IsModified();
    if (rootChanged) structure = DocumentText(m_document);
    if (usersChanged) users = DocumentText(m_users->Document());
    if (structure.empty() && users.empty()) return false;
    const auto server = Server();
    const vexo::HRESULT hr = server ? server->SetStructAndUsers(structure, users) : kNotConnected;
    if (hr < 0) throw ErrorXML::FromRes(kStrSaveConfig, static_cast<std::uint32_t>(hr));
    // Only now: a save the server did not take must go again next time.
    if (rootChanged) ClearModified();
    if (usersChanged) m_users->ClearModified();
    return true;
  }

  if (!IsModified() && !usersChanged) return false;
  // On the remote link the users live in the structure's document: one text carries both.
  const std::wstring text = DocumentText(m_document);
  // The text holds SIP and users' passwords: the log gets only what tells two saves apart.
  Shell().Put(vexo::Format(L"CRoot::SaveAll: %u characters, crc %08X", static_cast<unsigned>(text.size()),
                           Crc32OfText(text)));
  const std::uint64_t info =
      m_env.start ? m_env.start->OpenInfo(StrFromRes(kStrSaveStarted), false, kInfoSeconds) : 0;
  bool saved = false;
  try {
    if (m_dataPort != 0) saved = m_sender.SendText(text, kStructKind, 0);
    if (!saved) {
      const std::uint16_t code = RemoteSender().SendStruct(text);
      saved = code == 0;
      if (!saved) {
        Shell().InfoMsg(StrFromRes(kStrSaveFailed), true, kInfoErrorSeconds);
        Shell().Put(vexo::Format(L"CRoot::SaveAll - struct not saved, cod=%d", int(code)));
      }
    }
  } catch (const ErrorXML& e) {
    saved = false;
    Shell().InfoMsg(StrFromRes(kStrSaveFailed), true, kInfoErrorSeconds);
    Shell().PutErr(e.Text(), e.Code(), false);
  }
  if (saved) {
    Shell().Put(L"CRoot::SaveAll - struct saved");
    ClearModified();
    if (m_users) m_users->ClearModified();
  }
  if (m_env.start) m_env.start->CloseInfo(info);
  return saved;
}
