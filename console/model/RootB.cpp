#include "console/model/RootB.h"

#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "console/model/LiftB.h"
#include "console/model/XmlAttr.h"
#include "platform/text/Format.h"
#include "platform/text/Scan.h"

namespace {

constexpr const wchar_t* kTag = CRootB::kTag;
constexpr std::uint32_t kStrCreateParser = 41080;
constexpr std::uint32_t kStrAppendChild = 41081;
constexpr std::uint32_t kStrCreatePi = 41082;
constexpr std::uint32_t kStrLoadXml = 41083;
constexpr std::uint32_t kStrNoDocument = 41090;
constexpr std::uint32_t kStrRepeatedPoint = 42009;
constexpr const wchar_t* kInvalidTime = L"Invalid DateTime";

// "Timer": "%d:%d:%d" as the C library's scan reads it, the parts not read 0, on 1 January 1990.
vexo::OleDate ParseTimer(std::wstring_view text) {
  std::int32_t hms[3] = {0, 0, 0};
  vexo::ScanInts(text, L':', hms);
  return vexo::OleDate::FromParts(1990, 1, 1, hms[0], hms[1], hms[2]);
}

std::wstring TimerText(const vexo::OleDate& t) {
  const auto p = t.ToParts();
  if (!p) return kInvalidTime;
  return vexo::Format(L"%02d:%02d:%02d", p->hour, p->minute, p->second);
}

// Whole hours of a span of days, 0 to 23, as the platform's span reports them.
std::int32_t SpanHours(const vexo::OleDate& span) {
  const auto minutes = static_cast<long long>(std::llround(span.Value() * 1440.0));
  return static_cast<std::int32_t>(minutes / 60 % 24);
}

// A test movement: an hour in the element, that hour and 30 minutes in memory.
vexo::OleDate ReadTestMove(const vexo::XmlReadSource& e, const wchar_t* attribute, std::int32_t defaultHour) {
  return CRootB::TestMoveSpan(XmlGetInt(e, kTag, attribute, defaultHour));
}

bool ReadFlag(const vexo::XmlReadSource& e, const wchar_t* attribute) {
  return XmlGetInt(e, kTag, attribute, 0) != 0;
}

}  // namespace

CRootB* FindRootB(const CNodeB* node) {
  if (!node) return nullptr;
  while (node->m_parent) node = node->m_parent;
  return dynamic_cast<CRootB*>(const_cast<CNodeB*>(node));
}

CRootB::CRootB(CNodeB* parent) : CNodeTreeB(parent), TabState(this), TabOut(this), TabKey(this) {}

CRootB::~CRootB() {
  LiftIndex.clear();
  m_document = {};
  // The dispatch points go before the tables they may refer to: the base runs after the members
  // are gone, so delete them here.
  DeleteChildren();
}

bool CRootB::IsModified() const {
  return TabState.IsModified() || TabOut.IsModified() || TabKey.IsModified() || CNodeTreeB::IsModified();
}

void CRootB::ClearModified() {
  TabState.ClearModified();
  TabOut.ClearModified();
  TabKey.ClearModified();
  CNodeTreeB::ClearModified();
}

void CRootB::XMLReleaseTree() {
  TabState.XMLRelease();
  TabOut.XMLRelease();
  TabKey.XMLRelease();
  CNodeTreeB::XMLReleaseTree();
}

void CRootB::XMLCreateDoc() {
  m_document = vexo::XmlDocument::Create();
  if (m_document.IsNull()) throw ErrorXML::FromRes(kStrCreateParser, vexo::xmlcode::kFail);
  const vexo::XmlNode pi =
      m_document.CreateProcessingInstruction(L"xml", L"version=\"1.0\" encoding=\"windows-1251\"");
  if (pi.IsNull()) throw ErrorXML::FromRes(kStrCreatePi, vexo::xmlcode::kFail);
  if (m_document.AppendChild(pi).IsNull()) throw ErrorXML::FromRes(kStrAppendChild, vexo::xmlcode::kFail);
}

void CRootB::XMLLoadText(std::wstring_view text) {
  if (m_document.IsNull()) throw ErrorXML::FromRes(kStrLoadXml, vexo::xmlcode::kPointer);
  const vexo::XmlResult parsed = m_document.LoadText(text);
  if (!parsed) throw ErrorXML::FromRes(kStrLoadXml, parsed.code);
  for (vexo::XmlNode n = m_document.FirstChild(); n; n = n.NextSibling()) {
    if (n.IsElement() && n.NameIsNoCase(kTag)) {
      XMLLoad(n);
      return;
    }
  }
}

void CRootB::XMLCreate() {
  vexo::XmlNode parentElement;
  if (m_parent) {
    parentElement = m_parent->m_element;
  } else {
    if (m_document.IsNull()) throw ErrorXML::FromRes(kStrNoDocument, 0);
    parentElement = m_document.Node();
  }
  if (FindRootB(this)->m_document.IsNull()) throw ErrorXML::FromRes(kStrNoDocument, 0);
  m_element = CreateElementIn(parentElement, kTag);
  XMLSave();
}

void CRootB::XMLLoad(const vexo::XmlNode& node) {
  m_element = node;
  const vexo::XmlNode& e = vexo::RequireElement(node, kTag);
  using vexo::XmlReadKeep;
  XmlReadKeep(e, kTag, L"Name", Name, true);
  XmlReadKeep(e, kTag, L"TimeAsk", TimeAsk);
  XmlReadKeep(e, kTag, L"TimeDriv", TimeDriv);
  XmlReadKeep(e, kTag, L"TimeGGS", TimeGGS);
  XmlReadKeep(e, kTag, L"OnLift", OnLift);
  XmlReadKeep(e, kTag, L"LockOut", LockOut);
  XmlReadKeep(e, kTag, L"OnTimer", OnTimer);
  if (e.GetAttribute(L"Timer")) Timer = ParseTimer(XmlGetText(e, kTag, L"Timer"));
  XmlReadKeep(e, kTag, L"MaxVisibleRec", MaxVisibleRec);
  if (e.GetAttribute(L"GUID")) GUID = TextToGuid(XmlGetText(e, kTag, L"GUID"));
  XmlReadKeep(e, kTag, L"IntervSTAT", IntervSTAT);
  XmlReadKeep(e, kTag, L"DivIntSTAT", DivIntSTAT);
  XmlReadKeep(e, kTag, L"NameLock", NameLock, true);
  XmlReadKeep(e, kTag, L"AvtoOpenNewErr", AvtoOpenNewErr);
  XmlReadKeep(e, kTag, L"AvtoCloseNewErr", AvtoCloseNewErr);
  XmlReadKeep(e, kTag, L"AdrLift", AdrLift);
  XmlReadKeep(e, kTag, L"DisGrad", DisGrad);
  XmlReadKeep(e, kTag, L"DisServKey", DisServKey);
  EnableGCM = XmlGetInt(e, kTag, L"EnableGCM", EnableGCM ? 1 : 0) != 0;
  EnablePushNotify = ReadFlag(e, L"EnablePushNotify");
  EnableEmailNotify = ReadFlag(e, L"EnableEmailNotify");
  EnablePOSTNotify = ReadFlag(e, L"EnablePOSTNotify");
  EnableTelegrNotify = ReadFlag(e, L"EnableTelegrNotify");
  XmlReadKeep(e, kTag, L"LogPos", LogPos, true);
  XmlReadKeep(e, kTag, L"TabPos", TabPos, true);
  XmlReadKeep(e, kTag, L"TreePos", TreePos, true);
  XmlReadKeep(e, kTag, L"ColLog", ColLog, true);
  XmlReadKeep(e, kTag, L"WindowPos", WindowPos, true);
  XmlReadKeep(e, kTag, L"AlarmAdmin", AlarmAdmin);
  XmlReadKeep(e, kTag, L"CRC", CRC);
  XmlReadKeep(e, kTag, L"TypProfil", TypProfil);
  DaySavCheck = XmlGetInt(e, kTag, L"DaySavCheck", 0);
  DaySavEvents = XmlGetInt(e, kTag, L"DaySavEvents", 0);
  DaySavVoice = XmlGetInt(e, kTag, L"DaySavVoice", 0);
  DaySavStat = XmlGetInt(e, kTag, L"DaySavStat", 0);
  Providers = XmlGetInt(e, kTag, L"Providers", 0);
  FirstTestMove = ReadTestMove(e, L"FirstTestMove", 8);
  SecondTestMove = ReadTestMove(e, L"SecondTestMove", 18);
  TimeAsk = 1;

  std::unordered_set<std::wstring> names;
  for (const CNodeB* c : m_children) names.insert(c->Name);
  for (vexo::XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement()) continue;
    if (child.NameIsNoCase(CPunctB::kTag)) {
      std::unique_ptr<CPunctB> point = CreatePunct();
      m_pCurPunct = point.get();
      point->XMLLoad(child);
      m_pCurPunct = nullptr;
      if (!names.insert(point->Name).second) Message(point->Name + StrFromRes(kStrRepeatedPoint), false);
      AddChild(point.release());
    } else if (child.NameIsNoCase(TabState.Tag())) {
      TabState.XMLLoad(child);
    } else if (child.NameIsNoCase(TabOut.Tag())) {
      TabOut.XMLLoad(child);
    } else if (child.NameIsNoCase(TabKey.Tag())) {
      TabKey.XMLLoad(child);
    }
  }
  CNodeTreeB::XMLLoad(node);
}

void CRootB::XMLSave() {
  const vexo::XmlNode& e = vexo::RequireElement(m_element, kTag);
  using vexo::XmlSetAlways;
  XmlSetAlways(e, kTag, L"Name", Name);
  XmlSetAlways(e, kTag, L"TimeAsk", TimeAsk);
  XmlSetAlways(e, kTag, L"TimeDriv", TimeDriv);
  XmlSetAlways(e, kTag, L"TimeGGS", TimeGGS);
  XmlSetAlways(e, kTag, L"OnLift", OnLift);
  XmlSetAlways(e, kTag, L"LockOut", LockOut);
  XmlSetAlways(e, kTag, L"OnTimer", OnTimer);
  XmlSetAlways(e, kTag, L"Timer", TimerText(Timer));
  XmlSetAlways(e, kTag, L"MaxVisibleRec", MaxVisibleRec);
  XmlSetAlways(e, kTag, L"GUID", GuidToText(GUID));
  XmlSetAlways(e, kTag, L"IntervSTAT", IntervSTAT);
  XmlSetAlways(e, kTag, L"DivIntSTAT", DivIntSTAT);
  XmlSetAlways(e, kTag, L"NameLock", NameLock);
  XmlSetAlways(e, kTag, L"AvtoOpenNewErr", AvtoOpenNewErr);
  XmlSetAlways(e, kTag, L"AvtoCloseNewErr", AvtoCloseNewErr);
  XmlSetAlways(e, kTag, L"AdrLift", AdrLift);
  XmlSetAlways(e, kTag, L"DisGrad", DisGrad);
  XmlSetAlways(e, kTag, L"DisServKey", DisServKey);
  XmlSetAlways(e, kTag, L"EnableGCM", EnableGCM ? 1 : 0);
  XmlSetInt(e, EnablePushNotify ? 1 : 0, kTag, L"EnablePushNotify");
  XmlSetInt(e, EnableEmailNotify ? 1 : 0, kTag, L"EnableEmailNotify");
  XmlSetInt(e, EnablePOSTNotify ? 1 : 0, kTag, L"EnablePOSTNotify");
  XmlSetInt(e, EnableTelegrNotify ? 1 : 0, kTag, L"EnableTelegrNotify");
  XmlSetAlways(e, kTag, L"TreePos", TreePos);
  XmlSetAlways(e, kTag, L"TabPos", TabPos);
  XmlSetAlways(e, kTag, L"LogPos", LogPos);
  XmlSetAlways(e, kTag, L"ColLog", ColLog);
  XmlSetAlways(e, kTag, L"WindowPos", WindowPos);
  XmlSetAlways(e, kTag, L"AlarmAdmin", AlarmAdmin);
  vexo::XmlSetAlwaysUnsigned(e, kTag, L"CRC", CRC);
  XmlSetAlways(e, kTag, L"TypProfil", TypProfil);
  XmlSetInt(e, DaySavCheck, kTag, L"DaySavCheck");
  XmlSetInt(e, DaySavEvents, kTag, L"DaySavEvents");
  XmlSetInt(e, DaySavVoice, kTag, L"DaySavVoice");
  XmlSetInt(e, DaySavStat, kTag, L"DaySavStat");
  XmlSetInt(e, Providers, kTag, L"Providers");
  XmlSetInt(e, SpanHours(FirstTestMove), kTag, L"FirstTestMove");
  XmlSetInt(e, SpanHours(SecondTestMove), kTag, L"SecondTestMove");
  CNodeTreeB::XMLSave();
}

CLiftB* CRootB::FindLiftByGuid(const GuidBytes& guid) const {
  for (const CNodeB* c : m_children)
    if (CLiftB* lift = static_cast<const CPunctB*>(c)->FindLiftByGuid(guid)) return lift;
  return nullptr;
}

CLiftB* CRootB::FindLiftByAddr(std::int32_t subNet, std::int32_t um, std::int32_t slot,
                               std::int32_t addr) const {
  for (const CNodeB* c : m_children)
    if (CLiftB* lift = static_cast<const CPunctB*>(c)->FindLiftByAddr(subNet, um, slot, addr)) return lift;
  return nullptr;
}

void CRootB::XMLRelease() {
  XMLReleaseTree();
  m_document = {};
}

void CRootB::Clear() {
  LiftIndex.clear();
  TabState.Clear();
  TabOut.Clear();
  TabKey.Clear();
  DeleteChildren();
}
