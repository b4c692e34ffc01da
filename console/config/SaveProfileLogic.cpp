/*
 * Turns the console's structure document into a named profile and hands it over for saving.
 * SaveProfileOk checks the name first, then has MakeProfileText serialise the working root, load
 * that text into a temporary ProfileRoot, prune and rename the copy and serialise it again.
 * Because the copy is made through text, the pruning never reaches the working tree's nodes.
 */
#include "console/config/SaveProfileLogic.h"

#include "common/link/errors/ErrorXML.h"
#include "console/model/RootB.h"

namespace vexo {
namespace {

constexpr std::uint32_t kStrGetXml = 41087;
constexpr std::uint32_t kStrSaveStarted = 34185;
constexpr std::uint32_t kStrNoName = 34186;
constexpr int kInfoSeconds = 2;

std::wstring DocumentText(const XmlDocument& document) {
  if (document.IsNull()) throw ErrorXML::FromRes(kStrGetXml, xmlcode::kPointer);
  return document.Text(XmlLayout::Raw);
}

// The profile's own tree: it reports through the working root and lets go of its document
// however the making ends.
class ProfileRoot final : public CRootB {
 public:
  // Keeps a reference to the root it reports through, so that root must outlive the profile.
  explicit ProfileRoot(CRootB& messages) : m_messages(messages) {}
  ~ProfileRoot() override { XMLRelease(); }
  void Message(const std::wstring& text, bool show) override { m_messages.Message(text, show); }
  void MessageF(const std::wstring& text, std::uint32_t code, bool show) override {
    m_messages.MessageF(text, code, show);
  }

 private:
  CRootB& m_messages;
};

}  // namespace

// Any index other than kProfileShared gives the personal type "1", a list without a selection
// included.
std::wstring ProfileTypeText(int index) { return index == kProfileShared ? L"4" : L"1"; }

std::wstring MakeProfileText(CRootB& working, const std::wstring& name) {
  const std::wstring text = DocumentText(working.m_document);
  ProfileRoot profile(working);
  profile.XMLCreateDoc();
  profile.XMLLoadText(text);
  // A profile is the arrangement only: the definitions and the park itself stay the server's.
  profile.TabState.XMLRemove();
  profile.TabOut.XMLRemove();
  profile.TabKey.XMLRemove();
  for (CNodeB* punct : profile.m_children) {
    auto* tree = dynamic_cast<CNodeTreeB*>(punct);
    if (!tree) continue;
    for (CNodeB* child : tree->m_children) {
      if (auto* street = dynamic_cast<CNodeTreeB*>(child)) street->XMLRemove();
    }
  }
  // The name has to be set before XMLSave, and XMLSave has to run before the text is taken on the
  // next line, otherwise the profile would carry the working root's name.
  profile.Name = name;
  profile.XMLSave();
  return DocumentText(profile.m_document);
}

bool SaveProfileOk(const std::wstring& name, int type, const SaveProfileEnv& env, DialogBoxes& boxes) {
  if (name.empty()) {
    boxes.Message(ConfigString(kStrNoName), BoxIcon::Exclamation);
    return false;
  }
  const std::wstring text = MakeProfileText(*env.working, name);
  // A missing save callback counts as a refusal. Nothing is logged or shown here on failure, and
  // the false result keeps the dialog open.
  if (!env.save || !env.save(ProfileTypeText(type), text)) return false;
  const std::wstring started = ConfigString(kStrSaveStarted);
  if (env.log) env.log(started);
  if (env.infoMsg) env.infoMsg(started, false, kInfoSeconds);
  return true;
}

}  // namespace vexo
