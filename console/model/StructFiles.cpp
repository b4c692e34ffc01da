#include "console/model/StructFiles.h"

#include "common/link/errors/ErrorXML.h"
#include "console/model/Root.h"
#include "console/model/XmlAttr.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Text.h"

namespace {

constexpr std::uint32_t kStrSaveStruct = 33469;
constexpr std::uint32_t kStrCreateParser = 41080;
constexpr std::uint32_t kStrCreatePi = 41082;
constexpr std::uint32_t kStrLoadXml = 41083;
constexpr std::uint32_t kStrReplaceChild = 41085;
constexpr std::uint32_t kStrGetXml = 41087;
constexpr std::uint32_t kStrSaveText = 41088;
constexpr std::uint32_t kStrLoadFile = 41089;

constexpr wchar_t kUtf8Declaration[] = L"version=\"1.0\" encoding=\"utf-8\"";
constexpr char kUtf8DeclarationUtf8[] = "version=\"1.0\" encoding=\"utf-8\"";

bool IsDeclaration(const vexo::XmlNode& node) {
  return node.Type() == vexo::XmlNodeType::ProcessingInstruction && node.NameIs(L"xml");
}

void Parse(vexo::XmlDocument& doc, std::string_view utf8) {
  const vexo::XmlResult parsed = doc.LoadUtf8(utf8);
  if (!parsed) throw ErrorXML::FromRes(kStrLoadXml, parsed.code);
}

// The name's base: characters a file name cannot hold, or that would change its ending, become
// "_".
std::wstring FileBase(const CRoot& root) {
  std::wstring base;
  if (root.m_remote) base = root.m_connectionName + L"_";
  base += root.m_userName;
  if (!root.m_profileName.empty()) base += L"_" + root.m_profileName;
  for (wchar_t c : {L'\\', L'/', L'.', L'*', L':', L'?', L'\u00AB', L'<', L'>', L'|', L'"', L'\''})
    std::replace(base.begin(), base.end(), c, L'_');
  return base;
}

}  // namespace

std::filesystem::path FilePath(std::wstring_view name) { return std::filesystem::path(vexo::ToUtf8(name)); }

namespace {

template <typename Char>
std::basic_string<Char> BreakTags(std::basic_string_view<Char> text) {
  constexpr Char kTagsMet[] = {'>', '<', 0};
  std::basic_string<Char> out;
  out.reserve(text.size() + text.size() / 16);
  std::size_t from = 0;
  for (std::size_t at = text.find(kTagsMet); at != text.npos; at = text.find(kTagsMet, from)) {
    out.append(text, from, at + 1 - from);
    out += Char('\n');
    from = at + 1;
  }
  out.append(text, from);
  return out;
}

}  // namespace

std::wstring BreakBetweenTags(std::wstring_view text) { return BreakTags(text); }
std::string BreakBetweenTags(std::string_view utf8) { return BreakTags(utf8); }

namespace {

// The text through a load of it, which settles whatever the direct form cannot vouch for.
std::string TextThroughLoad(const vexo::XmlDocument& document, bool addDeclaration) {
  vexo::XmlDocument out = vexo::XmlDocument::Create();
  if (out.IsNull()) throw ErrorXML::FromRes(kStrCreateParser, vexo::xmlcode::kFail);
  // The line feeds put between the tags are the file's only layout: keep them.
  out.SetPreserveWhiteSpace(true);
  // UTF-8 throughout: the text is the document's own and goes back into a document.
  std::string text = document.TextUtf8(vexo::XmlLayout::Raw);
  if (addDeclaration && !text.starts_with("<?xml")) text = "<?xml version=\"1.0\"?>\r\n" + text;
  text = BreakBetweenTags(std::string_view(text));
  Parse(out, text);
  vexo::XmlNode first = out.FirstChild();
  if (first.IsNull()) throw ErrorXML::FromRes(kStrXmlFirstChild, vexo::xmlcode::kFail);
  if (!IsDeclaration(first)) {
    // A text without a declaration gets one in front, so that every element stays.
    Parse(out, "<?xml version=\"1.0\"?>\n" + text);
    first = out.FirstChild();
  }
  const vexo::XmlNode pi = out.CreateProcessingInstruction(L"xml", kUtf8Declaration);
  if (pi.IsNull()) throw ErrorXML::FromRes(kStrCreatePi, vexo::xmlcode::kFail);
  if (out.Node().ReplaceChild(pi, first).IsNull())
    throw ErrorXML::FromRes(kStrReplaceChild, vexo::xmlcode::kFail);
  return out.TextUtf8(vexo::XmlLayout::Raw);
}

}  // namespace

std::string StructFileText(const vexo::XmlDocument& document, bool addDeclaration) {
  if (document.IsNull()) throw ErrorXML::FromRes(kStrGetXml, vexo::xmlcode::kPointer);
  // A structure's text as it stands is what the load would give back; only the rare rest goes
  // through one.
  if (auto text = document.TextUtf8BrokenBetweenTags(kUtf8DeclarationUtf8)) return std::move(*text);
  return TextThroughLoad(document, addDeclaration);
}

void WriteStructText(const vexo::XmlDocument& document, const std::filesystem::path& path,
                     std::uint32_t saveString, bool addDeclaration) {
  const std::string text = StructFileText(document, addDeclaration);
  // Structure files hold SIP and, on the remote link, users' passwords.
  int error = 0;
  if (!vexo::WriteFileAtomically(path, text, &error, vexo::FileAccess::OwnerOnly))
    throw ErrorXML::FromRes(saveString, static_cast<std::uint32_t>(error ? error : EIO));
}

std::wstring CRoot::GetObjectFileName() const { return Shell().DataFolder() + FileBase(*this) + L".XML"; }

std::wstring CRoot::GetStatusFileName() const {
  return Shell().DataFolder() + FileBase(*this) + L"_Status.XML";
}

bool CRoot::LoadStructFile(const std::filesystem::path& path) {
  if (m_document.IsNull()) throw ErrorXML::FromRes(kStrLoadFile, vexo::xmlcode::kPointer);
  const vexo::XmlResult loaded = m_document.LoadFile(path);
  if (!loaded) throw ErrorXML::FromRes(kStrLoadFile, loaded.code);
  for (vexo::XmlNode n = m_document.FirstChild(); n; n = n.NextSibling())
    if (n.IsElement() && n.NameIs(kTag)) {
      XMLLoad(n);
      break;
    }
  return true;
}

bool CRoot::SaveStructFile() {
  try {
    WriteStructText(m_document, FilePath(GetObjectFileName()), kStrSaveStruct);
    ClearModified();
    return true;
  } catch (const ErrorXML& e) {
    Shell().PutErr(e.Text(), e.Code(), true);
  } catch (...) {
    Shell().PutErr(StrFromRes(kStrSaveStruct), 0, true);
  }
  return false;
}

void CRoot::SaveXmlText(const std::filesystem::path& path) {
  WriteStructText(m_document, path, kStrSaveText, true);
}
