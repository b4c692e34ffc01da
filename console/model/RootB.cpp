/*
 * Moves a root's settings between its members and the attributes of one DOM element, and loads the
 * points and tables below that element. A single field table drives reading, writing, removing and
 * copying, so a setting's name, default handling and set membership are stated in one place. A
 * load parses text into the document, finds the root element, reads its attributes and then
 * dispatches the child elements by tag. Loading text or creating a root without a parent needs a
 * document from XMLCreateDoc first, and saving needs an element set by a load or by XMLCreate.
 * Failures leave as ErrorXML exceptions.
 */
#include "console/model/RootB.h"

#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "console/model/LiftB.h"
#include "console/model/XmlAttr.h"
#include "console/model/XmlFields.h"
#include "platform/text/Format.h"
#include "platform/text/Scan.h"

namespace {

constexpr std::wstring_view kTag = CRootB::kTag;
// Ids of string resources: ErrorXML::FromRes takes them for exceptions, StrFromRes for the
// repeated-point message.
constexpr std::uint32_t kStrCreateParser = 41080;
constexpr std::uint32_t kStrAppendChild = 41081;
constexpr std::uint32_t kStrCreatePi = 41082;
constexpr std::uint32_t kStrLoadXml = 41083;
constexpr std::uint32_t kStrNoDocument = 41090;
constexpr std::uint32_t kStrRepeatedPoint = 42009;
constexpr const wchar_t* kInvalidTime = L"Invalid DateTime";

// "Timer": "%d:%d:%d" as the C library's scan reads it, the parts not read 0, on 1 January 1990.
vexo::OleDate ParseTimer(std::wstring_view text) {
  // The zeros stand for whatever the scan does not reach: "7:30" fills 7 and 30 and gives
  // 07:30:00.
  std::int32_t hms[3] = {0, 0, 0};
  vexo::ScanInts(text, L':', hms);
  return vexo::OleDate::FromParts(1990, 1, 1, hms[0], hms[1], hms[2]);
}

std::wstring TimerText(const vexo::OleDate& t) {
  const auto p = t.ToParts();
  // A time that cannot be split into parts still produces an attribute, holding this text instead
  // of digits.
  if (!p) return kInvalidTime;
  return vexo::Format(L"%02d:%02d:%02d", p->hour, p->minute, p->second);
}

// Whole hours of a span of days, 0 to 23, as the platform's span reports them.
std::int32_t SpanHours(const vexo::OleDate& span) {
  // Rounding to whole minutes comes before the integer division, because 8 hours held as a
  // fraction of a day may multiply out just below 480 and would then count as 7. A span of 25.5
  // hours is 1530 minutes, 25 whole hours, and reports 1.
  const auto minutes = static_cast<long long>(std::llround(span.Value() * 1440.0));
  return static_cast<std::int32_t>(minutes / 60 % 24);
}

// The text fields of a root that are no plain number or text.
void ReadTimer(const vexo::XmlReadSource& e, std::wstring_view tag, const wchar_t* name, CRootB& r) {
  // Without the attribute the member keeps the value it had, so a new root stays at midnight.
  if (e.GetUtf8(name)) r.Timer = ParseTimer(XmlGetText(e, tag, name));
}
void WriteTimer(const vexo::XmlWriteTarget& e, std::wstring_view tag, const wchar_t* name, const CRootB& r) {
  vexo::XmlSetAlways(e, tag, name, TimerText(r.Timer));
}
void ReadGuid(const vexo::XmlReadSource& e, std::wstring_view tag, const wchar_t* name, CRootB& r) {
  if (e.GetUtf8(name)) r.GUID = TextToGuid(XmlGetText(e, tag, name));
}
void WriteGuid(const vexo::XmlWriteTarget& e, std::wstring_view tag, const wchar_t* name, const CRootB& r) {
  vexo::XmlSetAlways(e, tag, name, GuidToText(r.GUID));
}
// The field and its default hour are template arguments, so each instance has the plain signature
// the field table expects. There is no presence check as in ReadTimer: the member is assigned in
// any case, from DefaultHour if the attribute is absent. Hour 8 becomes 510 minutes, 510/1440 of a
// day.
template <vexo::OleDate CRootB::*Field, std::int32_t DefaultHour>
void ReadTestMove(const vexo::XmlReadSource& e, std::wstring_view tag, const wchar_t* name, CRootB& r) {
  r.*Field = CRootB::TestMoveSpan(XmlGetInt(e, tag, name, DefaultHour));
}
template <vexo::OleDate CRootB::*Field>
void WriteTestMove(const vexo::XmlWriteTarget& e, std::wstring_view tag, const wchar_t* name,
                   const CRootB& r) {
  // SpanHours drops the half hour that TestMoveSpan added, so 510 minutes is written as 8 and
  // reads back as the same span. Minutes other than 30 would not survive a save and load.
  XmlSetInt(e, SpanHours(r.*Field), tag, name);
}

template <auto Member>
void CopyMember(CRootB& to, const CRootB& from) {
  to.*Member = from.*Member;
}

using Field = vexo::XmlField<CRootB>;
using Custom = vexo::XmlCustom<CRootB>;
using vexo::XmlKind;

// Takes the row by value and returns it marked, so the table can be written as one initializer.
// Rows not wrapped in this call, such as GUID, are given neither mark.
Field In(std::uint8_t sets, Field row) {
  row.sets = sets;
  return row;
}
constexpr std::uint8_t kOwn = CRootB::kConsoleSettings;
constexpr std::uint8_t kLocal = CRootB::kLocalSettings;

// kOwn marks the console's own settings, which the form posted to the service leaves out; kLocal
// those the local structure gives after a load from the server. The load has always read the
// window places LogPos, TabPos, TreePos; the save writes them the other way round.
const vexo::XmlFieldTable<CRootB, 38> kFields{{{
    In(kLocal, {L"Name", &CRootB::Name}),
    // A bad value still fails the load, but the root always runs with 1, whatever the file says.
    In(kOwn, {L"TimeAsk", &CRootB::TimeAsk, XmlKind::Fixed, 1}),
    In(kOwn | kLocal, {L"TimeDriv", &CRootB::TimeDriv}),
    In(kOwn | kLocal, {L"TimeGGS", &CRootB::TimeGGS}),
    In(kOwn | kLocal, {L"OnLift", &CRootB::OnLift}),
    In(kOwn | kLocal, {L"LockOut", &CRootB::LockOut}),
    In(kOwn | kLocal, {L"OnTimer", &CRootB::OnTimer}),
    In(kOwn | kLocal, {L"Timer", Custom{&ReadTimer, &WriteTimer, &CopyMember<&CRootB::Timer>}}),
    In(kOwn | kLocal, {L"MaxVisibleRec", &CRootB::MaxVisibleRec}),
    {L"GUID", Custom{&ReadGuid, &WriteGuid, &CopyMember<&CRootB::GUID>}},
    In(kOwn, {L"IntervSTAT", &CRootB::IntervSTAT}),
    In(kOwn, {L"DivIntSTAT", &CRootB::DivIntSTAT}),
    In(kOwn, {L"NameLock", &CRootB::NameLock}),
    In(kOwn | kLocal, {L"AvtoOpenNewErr", &CRootB::AvtoOpenNewErr}),
    In(kOwn | kLocal, {L"AvtoCloseNewErr", &CRootB::AvtoCloseNewErr}),
    In(kOwn | kLocal, {L"AdrLift", &CRootB::AdrLift}),
    In(kOwn | kLocal, {L"DisGrad", &CRootB::DisGrad}),
    In(kOwn | kLocal, {L"DisServKey", &CRootB::DisServKey}),
    In(kOwn, {L"EnableGCM", &CRootB::EnableGCM}),
    {L"EnablePushNotify", &CRootB::EnablePushNotify, XmlKind::Optional},
    {L"EnableEmailNotify", &CRootB::EnableEmailNotify, XmlKind::Optional},
    {L"EnablePOSTNotify", &CRootB::EnablePOSTNotify, XmlKind::Optional},
    {L"EnableTelegrNotify", &CRootB::EnableTelegrNotify, XmlKind::Optional},
    In(kOwn | kLocal, {L"TreePos", &CRootB::TreePos, XmlKind::Keep, 0, 25}),
    In(kOwn | kLocal, {L"TabPos", &CRootB::TabPos}),
    In(kOwn | kLocal, {L"LogPos", &CRootB::LogPos, XmlKind::Keep, 0, 23}),
    In(kOwn | kLocal, {L"ColLog", &CRootB::ColLog}),
    In(kOwn | kLocal, {L"WindowPos", &CRootB::WindowPos}),
    In(kOwn, {L"AlarmAdmin", &CRootB::AlarmAdmin}),
    In(kOwn, {L"CRC", &CRootB::CRC}),
    In(kOwn, {L"TypProfil", &CRootB::TypProfil}),
    // An absent keeping period or provider set reads 0, not a new root's value.
    In(kOwn, {L"DaySavCheck", &CRootB::DaySavCheck, XmlKind::Optional}),
    In(kOwn, {L"DaySavEvents", &CRootB::DaySavEvents, XmlKind::Optional}),
    In(kOwn, {L"DaySavVoice", &CRootB::DaySavVoice, XmlKind::Optional}),
    In(kOwn, {L"DaySavStat", &CRootB::DaySavStat, XmlKind::Optional}),
    In(kOwn, {L"Providers", &CRootB::Providers, XmlKind::Optional}),
    In(kOwn, {L"FirstTestMove",
              Custom{&ReadTestMove<&CRootB::FirstTestMove, 8>, &WriteTestMove<&CRootB::FirstTestMove>,
                     &CopyMember<&CRootB::FirstTestMove>}}),
    In(kOwn, {L"SecondTestMove",
              Custom{&ReadTestMove<&CRootB::SecondTestMove, 18>, &WriteTestMove<&CRootB::SecondTestMove>,
                     &CopyMember<&CRootB::SecondTestMove>}}),
}}};

}  // namespace

// Climbs to the topmost node and only then tests its type. A root that itself has a parent is
// therefore passed over for the node at the top, and the result is null if that node is no CRootB.
CRootB* FindRootB(const CNodeB* node) {
  if (!node) return nullptr;
  while (node->m_parent) node = node->m_parent;
  return dynamic_cast<CRootB*>(const_cast<CNodeB*>(node));
}

// The tables receive the root's address while it is still being built: LiftIndex and m_document
// are declared after them and do not exist yet at this point.
CRootB::CRootB(CNodeB* parent) : CNodeTreeB(parent), TabState(this), TabOut(this), TabKey(this) {}

CRootB::~CRootB() {
  // The index does not own its lifts, so it is emptied before the points below are deleted.
  LiftIndex.clear();
  m_document = {};
  // The dispatch points go before the tables they may refer to: the base runs after the members
  // are gone, so delete them here.
  DeleteChildren();
}

// Stops at the first part that reports a change. A further table would have to be added here and
// also in ClearModified, XMLReleaseTree, XMLLoad and Clear.
bool CRootB::IsModified() const {
  return TabState.IsModified() || TabOut.IsModified() || TabKey.IsModified() || CNodeTreeB::IsModified();
}

void CRootB::ClearModified() {
  TabState.ClearModified();
  TabOut.ClearModified();
  TabKey.ClearModified();
  CNodeTreeB::ClearModified();
}

// Leaves m_document alone; XMLRelease drops that as well.
void CRootB::XMLReleaseTree() {
  TabState.XMLRelease();
  TabOut.XMLRelease();
  TabKey.XMLRelease();
  CNodeTreeB::XMLReleaseTree();
}

// Replaces only the document. The root's m_element is not touched here and is set by the XMLCreate
// or XMLLoadText that follows.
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
  // The processing instruction and comments may stand before the root element, so the top-level
  // nodes are walked until the first match.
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
  // A root with a parent skipped the check above, so the topmost root's document is tested here.
  // Without a parent, FindRootB returns this root and the test repeats the earlier one.
  if (FindRootB(this)->m_document.IsNull()) throw ErrorXML::FromRes(kStrNoDocument, 0);
  // The element must be in m_element before XMLSave, which writes its attributes there.
  m_element = CreateElementIn(parentElement, kTag);
  XMLSave();
}

void CRootB::XMLLoad(const vexo::XmlNode& node) {
  m_element = node;
  const vexo::XmlNode& e = vexo::RequireElement(node, kTag);
  kFields.Read(e, kTag, *this);

  std::unordered_set<std::wstring> names;
  // Seeded with the points already present, because a load adds to the children and does not
  // replace them; a caller wanting a fresh tree calls Clear first.
  for (const CNodeB* c : m_children) names.insert(c->Name);
  for (vexo::XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement()) continue;
    if (child.NameIsNoCase(CPunctB::kTag)) {
      // The virtual factory lets a derived root supply its own point type for the same loading
      // loop.
      std::unique_ptr<CPunctB> point = CreatePunct();
      m_pCurPunct = point.get();
      point->XMLLoad(child);
      m_pCurPunct = nullptr;
      // The name is known only after the point has loaded. With points A, B, A the third insert
      // fails and is logged, and the point is still added below.
      if (!names.insert(point->Name).second) Message(point->Name + StrFromRes(kStrRepeatedPoint), false);
      // Ownership passes to the tree here; DeleteChildren ends it.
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
  kFields.Write(e, kTag, *this);
  CNodeTreeB::XMLSave();
}

// With kConsoleSettings this takes off TimeAsk and CRC, for example, while Name and GUID stay, as
// neither carries that mark.
void CRootB::RemoveFields(const vexo::XmlNode& element, FieldSet set) { kFields.Remove(element, set); }

// With kLocalSettings, Timer and WindowPos come from the other root, while CRC and GUID keep this
// root's values.
void CRootB::CopyFields(const CRootB& from, FieldSet set) { kFields.Copy(*this, from, set); }

CLiftB* CRootB::FindLiftByGuid(const GuidBytes& guid) const {
  // The cast is unchecked and relies on a root's direct children being points, as XMLLoad makes
  // them. The search asks one point after another and does not use LiftIndex, which is sorted by
  // IdDB and not by GUID.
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
  // The index goes first, since its entries would otherwise refer to lifts deleted with their
  // points.
  LiftIndex.clear();
  TabState.Clear();
  TabOut.Clear();
  TabKey.Clear();
  DeleteChildren();
}
