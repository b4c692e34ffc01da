/*
 * Moves the configuration between the attributes of one "Renovo" element and plain fields. Loading
 * needs a document from XMLCreate first; both loaders then pass through XMLRead to XMLLoad, which
 * remembers the element it read. XMLSave writes the fields back into that remembered element, so
 * it needs a load that found one, or XMLAppend, before it. Only XMLSaveFile reaches the disk, and
 * it writes the document, not the fields.
 */
#include "update/service/lib/UpdateCFG.h"

#include "update/service/lib/ErrorUPD.h"
#include "update/service/lib/XmlFiles.h"

namespace vexo::renovo {
namespace {

constexpr wchar_t kHourStart[] = L"HourStart";
constexpr wchar_t kPathStruct[] = L"PathStruct";
constexpr wchar_t kNameSoft[] = L"NameSoft";
constexpr wchar_t kManualOnly[] = L"ManualOnly";
constexpr wchar_t kDisableUpdate[] = L"DisableUpdate";
constexpr wchar_t kUseBeta[] = L"UseBeta";
constexpr wchar_t kGuid[] = L"GUID";

// An absent attribute counts as 0, but one that is present must hold a number: " 7 " gives 7,
// while "7h" or blanks alone throw a type mismatch.
std::int32_t ReadInt(const XmlNode& element, const wchar_t* name) {
  const auto text = TrimmedAttribute(element, name);
  if (!text) return 0;
  const auto value = ParseInt32(*text);
  if (!value) throw XmlAttributeError(str::kRead, kTypeMismatch, CUpdateCFG::kElement, name);
  return *value;
}

// A value that reads back the same when absent is removed instead of written, which keeps the
// element short.
void Write(const XmlNode& element, const wchar_t* name, std::wstring_view value, bool keep) {
  if (!keep) {
    element.RemoveAttribute(name);
    return;
  }
  if (!element.SetAttribute(name, value))
    throw XmlAttributeError(str::kAppend, kFail, CUpdateCFG::kElement, name);
}

}  // namespace

// With a parent set, the root is another node, so the call lands on its override. A root that does
// not override has no parent and does nothing, which ends the forwarding.
void CNodeUpdateCFG::NotifyRoot(std::intptr_t argument) {
  if (m_parent) FindRoot()->NotifyRoot(argument);
}

void CNodeUpdateCFG::NotifyRoot2(std::intptr_t first, std::intptr_t second) {
  if (m_parent) FindRoot()->NotifyRoot2(first, second);
}

CNodeUpdateCFG* CNodeUpdateCFG::FindRoot() {
  CNodeUpdateCFG* node = this;
  while (node->m_parent) node = node->m_parent;
  return node;
}

void CUpdateCFG::Init() {
  m_parent = nullptr;
  HourStart = -1;
  ManualOnly = DisableUpdate = UseBeta = false;
  GUID = Guid{};
}

void CUpdateCFG::XMLCreate() { m_XMLDOM = CreateDeclaredDocument(L"version=\"1.0\""); }

void CUpdateCFG::Close() {
  m_element = XmlNode();
  m_XMLDOM = XmlDocument();
}

void CUpdateCFG::XMLLoadFile(const std::filesystem::path& path) {
  if (m_XMLDOM.IsNull()) throw XmlError(str::kLoadXml, static_cast<std::int32_t>(xmlcode::kPointer));
  const XmlResult loaded = m_XMLDOM.LoadFile(path);
  if (!loaded) throw XmlError(str::kLoadXml, static_cast<std::int32_t>(loaded.code));
  XMLRead();
}

void CUpdateCFG::XMLLoadText(std::wstring_view text) {
  if (m_XMLDOM.IsNull()) throw XmlError(str::kLoadXml, static_cast<std::int32_t>(xmlcode::kPointer));
  const XmlResult loaded = m_XMLDOM.LoadText(text);
  if (!loaded) throw XmlError(str::kLoadXml, static_cast<std::int32_t>(loaded.code));
  XMLRead();
}

void CUpdateCFG::XMLRead() {
  // The reset comes before the document check, so the defaults are in place even when this throws.
  Init();
  if (m_XMLDOM.IsNull()) throw XmlError(str::kFirstChild, static_cast<std::int32_t>(xmlcode::kPointer));
  for (XmlNode node = m_XMLDOM.FirstChild(); node; node = node.NextSibling())
    if (node.IsElement() && node.NameIsNoCase(kElement)) {
      XMLLoad(node);
      break;
    }
}

void CUpdateCFG::XMLLoad(const XmlNode& element) {
  m_element = element;
  if (!element.IsElement()) throw XmlElementError(str::kQueryInterface, 0, kElement);
  // An absent HourStart gives 0, not the -1 of Init. XMLSave relies on this when it drops a 0, and
  // it writes -1 out as a number.
  HourStart = ReadInt(element, kHourStart);
  PathStruct = TrimmedAttribute(element, kPathStruct).value_or(L"");
  NameSoft = TrimmedAttribute(element, kNameSoft).value_or(L"");
  ManualOnly = ReadInt(element, kManualOnly) != 0;
  DisableUpdate = ReadInt(element, kDisableUpdate) != 0;
  UseBeta = ReadInt(element, kUseBeta) != 0;
  HexToGuid(TrimmedAttribute(element, kGuid).value_or(L""), GUID);
}

void CUpdateCFG::XMLAppend() {
  if (m_XMLDOM.IsNull()) throw ErrorUPD(L"!m_XMLDOM", 0);
  const XmlNode element = m_XMLDOM.CreateElement(kElement);
  if (element.IsNull()) throw XmlElementError(str::kCreate, kFail, kElement);
  const XmlNode appended = m_XMLDOM.AppendChild(element);
  if (appended.IsNull()) throw XmlElementError(str::kAppend, kFail, kElement);
  // The node returned by the append is the one kept, so the save below writes into the document's
  // tree.
  m_element = appended;
  XMLSave();
}

void CUpdateCFG::XMLSave() {
  if (!m_element.IsElement()) throw XmlElementError(str::kQueryInterface, 0, kElement);
  Write(m_element, kHourStart, std::to_wstring(HourStart), HourStart != 0);
  Write(m_element, kPathStruct, PathStruct, !PathStruct.empty());
  Write(m_element, kNameSoft, NameSoft, !NameSoft.empty());
  // Flags are stored as "1" or not at all, though loading takes any number other than 0 as true.
  Write(m_element, kManualOnly, L"1", ManualOnly);
  Write(m_element, kDisableUpdate, L"1", DisableUpdate);
  Write(m_element, kUseBeta, L"1", UseBeta);
  Write(m_element, kGuid, GuidToHex(GUID), true);
}

std::wstring CUpdateCFG::GetXML() const { return DocumentText(m_XMLDOM); }

// Fields changed since the last XMLSave are not in the document yet and would be missing from the
// file; call XMLSave first.
void CUpdateCFG::XMLSaveFile(const std::filesystem::path& path) const {
  SaveBrokenBetweenTags(m_XMLDOM, path, L"version=\"1.0\" encoding=\"UTF-8\"", FileAccess::OwnerOnly);
}

}  // namespace vexo::renovo
