#include "console/model/LiftB.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "console/model/GroupB.h"
#include "console/model/HomeB.h"
#include "console/model/PunctB.h"
#include "console/model/RootB.h"
#include "console/model/StreetB.h"
#include "console/model/XmlAttr.h"
#include "console/model/detail/BlockPool.h"
#include "platform/memory/MadeOnWrite.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

constexpr std::wstring_view kTag = CLiftB::kTag;
// A comment's line break as the element carries it.
constexpr std::string_view kBreakUtf8 = "\r\n";
constexpr std::string_view kBreakTextUtf8 = "\\r\\n";

// A reference text: the lift's own field, or one of the block few lifts have.
struct TextAttr {
  std::wstring_view name;
  vexo::Utf8Text CLiftB::*field = nullptr;
  vexo::Utf8Text CLiftB::References::*rare = nullptr;
};

using RefTexts = CLiftB::References;

// The text with each line break, whichever way an edit box or a peer gave it (CR LF, a bare LF or
// a bare CR), as CR LF: the note keeps one stored form, and an unedited note its bytes.
const vexo::Utf8Text& BreaksAsCrLf(const vexo::Utf8Text& text, vexo::Utf8Text& scratch) {
  const std::string_view bytes = text.Utf8();
  bool other = false;
  for (std::size_t i = 0; i < bytes.size() && !other; ++i) {
    if (bytes[i] == '\n') other = true;
    if (bytes[i] == '\r') other = i + 1 == bytes.size() || bytes[++i] != '\n';
  }
  if (!other) return text;
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') {
      out += bytes[i];
      continue;
    }
    out += kBreakUtf8;
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
  }
  scratch.AssignUtf8(out);
  return scratch;
}

// The reference texts, in the element's order.
constexpr TextAttr kReferenceTexts[] = {
    {L"NameLock", &CLiftB::NameLock},
    {L"Owner", &CLiftB::Owner},
    {L"ServBrig", {}, &RefTexts::ServBrig},
    {L"Mehan", {}, &RefTexts::Mehan},
    {L"RegNum", {}, &RefTexts::RegNum},
    {L"Model", &CLiftB::Model},
    {L"Wight", &CLiftB::Wight},
    {L"Speed", {}, &RefTexts::Speed},
    {L"TotlStop", {}, &RefTexts::TotlStop},
    {L"JobYear", {}, &RefTexts::JobYear},
    {L"DatTO", {}, &RefTexts::DatTO},
    {L"Manuf", {}, &RefTexts::Manuf},
    {L"Reduct", {}, &RefTexts::Reduct},
    {L"ElDriver", {}, &RefTexts::ElDriver},
    {L"Kanat", {}, &RefTexts::Kanat},
    {L"SkafManag", {}, &RefTexts::SkafManag},
};

// What the load does with an attribute's value, or without one: a text is trimmed and a number
// read as the variant conversion does, either kept as it was when absent; a rare text may empty its
// field when absent; the reals and the exclusion read 0 when absent. The GUID is asked twice, as the
// load always has: of a repeated GUID the second lookup gives the next one.
enum class LoadKind : std::uint8_t {
  Name,
  Text,
  Number,
  GuidProbe,
  Guid,
  Rare,
  RareOrClear,
  Comment,
  Real,
  Exclusion
};

struct LoadRead {
  std::wstring_view name;
  LoadKind kind;
  vexo::Utf8Text CLiftB::*text = nullptr;
  std::int32_t CLiftB::*number = nullptr;
  vexo::Utf8Text RefTexts::*rare = nullptr;
  double CLiftB::*real = nullptr;
};

// The lift's reads in the load's order; the node's IdDB follows them, after the tables.
const std::vector<LoadRead>& LoadReads() {
  static const std::vector<LoadRead> reads = [] {
    using K = LoadKind;
    std::vector<LoadRead> r{{L"Name", K::Name},
                            {L"ID", K::Text, &CLiftB::ID},
                            {L"GUID", K::GuidProbe},
                            {L"GUID", K::Guid},
                            {L"SubNet", K::Number, {}, &CLiftB::SubNet},
                            {L"UM", K::Number, {}, &CLiftB::UM},
                            {L"Slot", K::Number, {}, &CLiftB::Slot},
                            {L"Addr", K::Number, {}, &CLiftB::Addr},
                            {L"IDPro", K::Number, {}, &CLiftB::IDPro},
                            {L"InsContr", K::Number, {}, &CLiftB::InsContr}};
    for (const TextAttr& t : kReferenceTexts)
      r.push_back(t.field ? LoadRead{t.name, K::Text, t.field} : LoadRead{t.name, K::Rare, {}, {}, t.rare});
    const LoadRead rest[] = {{L"SignalMan", K::Text, &CLiftB::SignalMan},
                             {L"FactoryNumLU", K::Text, &CLiftB::FactoryNumLU},
                             {L"Typ", K::Number, {}, &CLiftB::Typ},
                             {L"TotLvlUnder", K::Number, {}, &CLiftB::TotLvlUnder},
                             {L"NameFloor", K::Text, &CLiftB::NameFloor},
                             {L"Access", K::Number, {}, &CLiftB::Access},
                             {L"Comment", K::Comment},
                             {L"VideoCmd", K::Rare, {}, {}, &RefTexts::VideoCmd},
                             {L"VideoPhone", K::RareOrClear, {}, {}, &RefTexts::VideoPhone},
                             {L"SIPAddr", K::RareOrClear, {}, {}, &RefTexts::SIPAddr},
                             {L"SIPLogin", K::RareOrClear, {}, {}, &RefTexts::SIPLogin},
                             {L"SIPPasswd", K::RareOrClear, {}, {}, &RefTexts::SIPPasswd},
                             {L"Lat", K::Real, {}, {}, {}, &CLiftB::Lat},
                             {L"Long", K::Real, {}, {}, {}, &CLiftB::Long},
                             {L"ExclStat", K::Exclusion}};
    r.insert(r.end(), std::begin(rest), std::end(rest));
    return r;
  }();
  return reads;
}

}  // namespace

const vexo::XmlAttrNames& CLiftB::LoadNames() {
  static const vexo::XmlAttrNames names = [] {
    std::vector<std::wstring_view> reads;
    for (const LoadRead& r : LoadReads()) reads.push_back(r.name);
    reads.push_back(L"IdDB");
    return vexo::XmlAttrNames(reads);
  }();
  return names;
}

const vexo::XmlAttrNames& CLiftB::SaveNames() {
  static const vexo::XmlAttrNames names = [] {
    std::vector<std::wstring_view> writes{L"Name", L"ID",   L"GUID",  L"SubNet",  L"UM",
                                          L"Slot", L"Addr", L"IDPro", L"InsContr"};
    for (const TextAttr& t : kReferenceTexts) writes.push_back(t.name);
    for (const std::wstring_view name : {L"SignalMan", L"FactoryNumLU", L"SIPAddr", L"SIPLogin", L"SIPPasswd",
                                         L"Typ", L"TotLvlUnder", L"NameFloor", L"Access", L"Comment",
                                         L"VideoCmd", L"VideoPhone", L"Lat", L"Long", L"ExclStat", L"IdDB"})
      writes.push_back(name);
    return vexo::XmlAttrNames(writes);
  }();
  return names;
}

namespace {

// The local time a lift is created at. A structure creates thousands of lifts within a second:
// the reading is kept for the rest of its second while the zone the C library last took (its names
// and offset, which each tzset sets anew) stays as it was.
vexo::OleDate CreationTime() {
  struct Reading {
    std::time_t second = -1;
    const char* zone[2] = {nullptr, nullptr};
    long offset = 0;
    int daylight = 0;
    vexo::OleDate value;
  };
  thread_local Reading last;
  const std::time_t now = std::time(nullptr);
  if (now != last.second || tzname[0] != last.zone[0] || tzname[1] != last.zone[1] ||
      timezone != last.offset || daylight != last.daylight) {
    last.value = vexo::OleDate::Now();
    // Should the second turn while Now() reads the clock, the next lift sees a new second. The
    // zone is taken after Now(), which may have read it anew.
    last.second = now;
    last.zone[0] = tzname[0];
    last.zone[1] = tzname[1];
    last.offset = timezone;
    last.daylight = daylight;
  }
  return last.value;
}

}  // namespace

CLiftB::CLiftB(CNodeB* home) : CNodeTreeB(home), Created(CreationTime()) {}

CLiftB::CLiftB(const CLiftB& source) : CNodeTreeB(source.m_parent), CDev(source) {
  Created = {};
  IdDB = source.IdDB;
  InsContr = source.InsContr;
  ExclStat = source.ExclStat;
  ID = source.ID;
  GUID = source.GUID;
  SubNet = source.SubNet;
  UM = source.UM;
  Slot = source.Slot;
  Addr = source.Addr;
  IDPro = source.IDPro;
  Ident = source.Ident;
  // A source that never reported leaves the copy without a report as well.
  if (source.HasReported()) {
    const Report& from = source.Reported();
    Report& to = ReportedForWrite();
    // A record of more flag bytes than the copy can hold is left out whole.
    if (from.m_faults.m_count <= CFaultBits::kMaxFlags &&
        from.m_faults.m_extraCount <= CFaultBits::kMaxExtra) {
      to.m_faults.m_count = std::max(to.m_faults.m_count, from.m_faults.m_count);
      std::copy_n(from.m_faults.m_flags, from.m_faults.m_count, to.m_faults.m_flags);
      to.m_faults.m_extraCount = from.m_faults.m_extraCount;
      std::copy_n(from.m_faults.m_extra, CFaultBits::kMaxExtra, to.m_faults.m_extra);
    }
    to.m_blockWord = from.m_blockWord;
    to.m_block = from.m_block;
    to.m_state = from.m_state;
    to.m_times[0] = from.m_times[0];
    to.m_flag = from.m_flag;
    to.m_word = from.m_word;
  }
  // The copy's stamps start cleared, unlike a new lift's: it always has its own run-time record.
  RunTime& run = Run();
  const RunTime& from = source.Run();
  run.m_stamps.fill({});
  std::copy_n(from.m_runFlags.begin(), 3, run.m_runFlags.begin());
  std::copy_n(from.m_runWords.begin(), 7, run.m_runWords.begin());
  run.m_runWords2 = from.m_runWords2;
  for (const TextAttr& t : kReferenceTexts)
    if (t.field) this->*t.field = source.*t.field;
  CopyReferences(source);
  SignalMan = source.SignalMan;
  FactoryNumLU = source.FactoryNumLU;
  NameFloor = source.NameFloor;
  Comment = source.Comment;
  Typ = source.Typ;
  TotLvlUnder = source.TotLvlUnder;
  Access = source.Access;
  Lat = source.Lat;
  Long = source.Long;
  // A table the source never made stays absent in the copy as well.
  if (const CTabStateB* states = source.OwnTabState())
    for (const auto& [number, state] : *states) TabState().Add(std::make_unique<CStateB>(*state));
  if (const CTabTermDevB* devices = source.OwnTabTermDev()) CopyTermDevs(*devices);
}

void CLiftB::CopyTermDevs(const CTabTermDevB& source) {
  CTabTermDevB& table = TabTermDev();
  for (const auto& [address, device] : source) {
    auto copy = std::make_unique<CTermDevB>(&table);
    copy->Name = device->Name;
    // The source's document goes with the old tree: the copy keeps an element of its own.
    if (device->m_element) copy->m_element = vexo::XmlDocument::Create().AppendChild(device->m_element);
    copy->IdDB = device->IdDB;
    copy->m_modified = device->m_modified;
    copy->Short = device->Short;
    copy->Address = device->Address;
    copy->Typ = device->Typ;
    copy->Vers = device->Vers;
    table.Add(std::move(copy));
  }
}

void* CLiftB::operator new(std::size_t size) { return vexo::detail::PoolAllocate(size); }

void CLiftB::operator delete(void* block, std::size_t size) noexcept { vexo::detail::PoolFree(block, size); }

CLiftB::~CLiftB() {
  CRootB* root = m_parent ? FindRootB(this) : nullptr;
  if (!root || root->Closing) return;
  root->LiftIndex.Erase(this);
  CPunctB* point = GetPunct();
  if (!point || point->Closing) return;
  point->Lifts.Erase(this);
  point->RootGroup.SubGroups.RemoveLift(this);
}

void CLiftB::XMLLoad(const vexo::XmlNode& node) {
  // The reads by their place in the names, and texts converted straight from the parsed bytes into
  // the fields: a park's load is mostly its lifts.
  m_element = node;
  const vexo::XmlNode& e = vexo::RequireElement(node, kTag);
  const vexo::XmlAttrSnapshot a(e, LoadNames());
  const std::vector<LoadRead>& reads = LoadReads();
  bool guid = false;
  for (std::size_t k = 0; k < reads.size(); ++k) {
    const LoadRead& r = reads[k];
    if (r.kind == LoadKind::Guid && !guid) continue;
    const std::optional<std::string_view> value = a.ValueOfRead(k);
    switch (r.kind) {
      case LoadKind::Name:
        if (value) Name.AssignUtf8(vexo::TrimWhiteUtf8(*value));
        break;
      case LoadKind::Text:
        if (value) (this->*r.text).AssignUtf8(vexo::TrimWhiteUtf8(*value));
        break;
      case LoadKind::Number:
        if (value) this->*r.number = vexo::IntOf(*value, kTag, r.name);
        break;
      case LoadKind::GuidProbe:
        guid = value.has_value();
        break;
      case LoadKind::Guid:
        GUID = TextToGuidUtf8(vexo::TrimWhiteUtf8(value.value_or("")));
        break;
      case LoadKind::Rare:
      case LoadKind::RareOrClear:
        if (value)
          TakeReference(*value, r.rare);
        else if (r.kind == LoadKind::RareOrClear && m_refs)
          (m_refs.get()->*r.rare).clear();
        break;
      case LoadKind::Comment:
        if (value) vexo::TakeTextReplacing(Comment, *value, kBreakTextUtf8, kBreakUtf8);
        break;
      case LoadKind::Real:
        this->*r.real = value ? vexo::RealOf(*value) : 0.0;
        break;
      case LoadKind::Exclusion:
        ExclStat = value && vexo::IntOf(*value, kTag, r.name) != 0;
        break;
    }
  }
  for (vexo::XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement()) continue;
    if (child.NameIsNoCase(CTabStateB::kTag))
      TabState().XMLLoad(child);
    else if (child.NameIsNoCase(CTabOutB::kTag))
      TabOut().XMLLoad(child);
    else if (child.NameIsNoCase(CTabTermDevB::kTag))
      TabTermDev().XMLLoad(child);
  }
  LoadIdDB(a);
}

void CLiftB::XMLSave() {
  using namespace std::string_view_literals;
  // In the element's order, through one writer that knows the names: most of a park's save is its
  // lifts.
  vexo::XmlAttrWriter e(vexo::RequireElement(m_element, kTag), SaveNames());
  const References& refs = std::as_const(*this).Refs();
  vexo::XmlSetAlways(e, kTag, L"Name"sv, Name);
  vexo::XmlSetAlways(e, kTag, L"ID"sv, ID);
  const std::array<char, 32> guid = GuidToTextUtf8(GUID);
  vexo::XmlSetAlwaysUtf8(e, kTag, L"GUID"sv, std::string_view(guid.data(), guid.size()));
  vexo::XmlSetAlways(e, kTag, L"SubNet"sv, SubNet);
  vexo::XmlSetAlways(e, kTag, L"UM"sv, UM);
  vexo::XmlSetAlways(e, kTag, L"Slot"sv, Slot);
  vexo::XmlSetAlways(e, kTag, L"Addr"sv, Addr);
  vexo::XmlSetAlways(e, kTag, L"IDPro"sv, IDPro);
  vexo::XmlSetAlways(e, kTag, L"InsContr"sv, InsContr);
  // The block taken once above, not once a text.
  for (const TextAttr& t : kReferenceTexts) XmlSetText(e, t.field ? this->*t.field : refs.*t.rare, kTag, t.name);
  XmlSetText(e, SignalMan, kTag, L"SignalMan"sv);
  XmlSetText(e, FactoryNumLU, kTag, L"FactoryNumLU"sv);
  XmlSetText(e, refs.SIPAddr, kTag, L"SIPAddr"sv);
  XmlSetText(e, refs.SIPLogin, kTag, L"SIPLogin"sv);
  XmlSetText(e, refs.SIPPasswd, kTag, L"SIPPasswd"sv);
  vexo::XmlSetAlways(e, kTag, L"Typ"sv, Typ);
  XmlSetInt(e, TotLvlUnder, kTag, L"TotLvlUnder"sv);
  XmlSetText(e, NameFloor, kTag, L"NameFloor"sv);
  vexo::XmlSetAlways(e, kTag, L"Access"sv, Access);
  vexo::Utf8Text note;
  vexo::XmlSetTextReplacing(e, kTag, L"Comment"sv, BreaksAsCrLf(Comment, note), kBreakUtf8, kBreakTextUtf8);
  XmlSetText(e, refs.VideoCmd, kTag, L"VideoCmd"sv);
  XmlSetText(e, refs.VideoPhone, kTag, L"VideoPhone"sv);
  XmlSetReal(e, kTag, L"Lat"sv, Lat);
  XmlSetReal(e, kTag, L"Long"sv, Long);
  XmlSetInt(e, ExclStat ? 1 : 0, kTag, L"ExclStat"sv);
  SaveIdDB(e);
}

// An absent table is an empty one: unmodified, holding no element, creating none.
bool CLiftB::IsModified() const {
  const CTabStateB* states = OwnTabState();
  const CTabOutB* outs = OwnTabOut();
  const CTabTermDevB* devices = OwnTabTermDev();
  return (states && states->IsModified()) || (outs && outs->IsModified()) || (devices && devices->IsModified()) ||
         CNodeTreeB::IsModified();
}

void CLiftB::ClearModified() {
  if (m_tables && m_tables->state) m_tables->state->ClearModified();
  if (m_tables && m_tables->out) m_tables->out->ClearModified();
  if (m_tables && m_tables->termDev) m_tables->termDev->ClearModified();
  CNodeTreeB::ClearModified();
}

void CLiftB::XMLReleaseTree() {
  if (m_tables && m_tables->out) m_tables->out->XMLRelease();
  if (m_tables && m_tables->state) m_tables->state->XMLRelease();
  if (m_tables && m_tables->termDev) m_tables->termDev->XMLRelease();
  CNodeTreeB::XMLReleaseTree();
}

void CLiftB::XMLCreate() { CreateOwnElement(kTag); }

void CLiftB::XMLCreateAll() {
  XMLCreate();
  if (m_tables && m_tables->state) m_tables->state->XMLCreateAll();
  if (m_tables && m_tables->out) m_tables->out->XMLCreateAll();
  if (m_tables && m_tables->termDev) m_tables->termDev->XMLCreateAll();
}

namespace {

// What a const read of a table the lift never made sees: an empty one of no parent.
template <typename Table>
const Table& TableOrNone(const Table* table) {
  static const Table none{nullptr};
  return table ? *table : none;
}

}  // namespace

void CLiftB::TakeReference(std::string_view value, vexo::Utf8Text References::*text) {
  const std::string_view trimmed = vexo::TrimWhiteUtf8(value);
  // Kept as XmlReadKeep keeps it; an empty text into a lift without the block leaves it empty.
  if (!trimmed.empty() || m_refs) (Refs().*text).AssignUtf8(trimmed);
}

CLiftB::References& CLiftB::Refs() { return vexo::Made(m_refs); }
const CLiftB::References& CLiftB::Refs() const { return vexo::MadeOrNone(m_refs); }

void CLiftB::CopyReferences(const CLiftB& source) {
  if (source.m_refs)
    Refs() = *source.m_refs;
  else
    m_refs.reset();
}

CLiftB::RunTime& CLiftB::Run() { return vexo::Made(m_run); }
const CLiftB::RunTime& CLiftB::Run() const { return vexo::MadeOrNone(m_run); }

CLiftB::Tables& CLiftB::MadeTables() { return vexo::Made(m_tables); }
CTabStateB& CLiftB::TabState() { return vexo::Made(MadeTables().state, this); }
const CTabStateB& CLiftB::TabState() const { return TableOrNone(OwnTabState()); }
CTabOutB& CLiftB::TabOut() { return vexo::Made(MadeTables().out, this); }
const CTabOutB& CLiftB::TabOut() const { return TableOrNone(OwnTabOut()); }
CTabTermDevB& CLiftB::TabTermDev() { return vexo::Made(MadeTables().termDev, this); }
const CTabTermDevB& CLiftB::TabTermDev() const { return TableOrNone(OwnTabTermDev()); }

std::wstring CLiftB::GetFloorName(std::int32_t level) const {
  const std::wstring floors = NameFloor;
  std::wstring result;
  std::size_t at = 0;
  bool found = true;
  for (std::int32_t skip = 1; skip < level; ++skip) {
    const std::size_t semicolon = at < floors.size() ? floors.find(L';', at) : std::wstring::npos;
    if (semicolon == std::wstring::npos) {
      found = false;
      break;
    }
    at = semicolon + 1;
  }
  if (found && at < floors.size()) {
    const std::size_t end = floors.find(L';', at);
    result =
        vexo::TrimWhite(std::wstring_view(floors).substr(at, end == std::wstring::npos ? end : end - at));
  }
  if (result.empty()) {
    const std::int32_t n = level - TotLvlUnder;
    result = vexo::Format(L"%d", n < 1 ? n - 1 : n);
  }
  return result;
}

std::int32_t CLiftB::GetNumber() const {
  if (static_cast<std::int32_t>(Ident.Number()) > 0) return static_cast<std::int32_t>(Ident.Number());
  return IDPro > 0 ? IDPro : 0;
}

bool CLiftB::IsAddressedByNumber() const {
  return static_cast<std::int32_t>(Ident.Number()) > 0 || IDPro > 0 ||
         static_cast<std::uint32_t>(SubNet) > 65534 || Addr == 0;
}

CPunctB* CLiftB::GetPunct() const {
  const CNodeB* home = m_parent;
  const CNodeB* street = home ? home->m_parent : nullptr;
  return street ? dynamic_cast<CPunctB*>(street->m_parent) : nullptr;
}

namespace {

struct Place {
  const CNodeB* home = nullptr;
  const CNodeB* street = nullptr;
  const CNodeB* point = nullptr;
};

Place PlaceOf(const CLiftB& lift) {
  Place p;
  p.home = lift.m_parent;
  p.street = p.home ? p.home->m_parent : nullptr;
  p.point = p.street ? p.street->m_parent : nullptr;
  return p;
}

std::wstring NameOf(const CNodeB* node) { return node ? node->Name.Wide() : std::wstring(); }

}  // namespace

std::wstring CLiftB::GetAddress() const {
  if (!m_parent) return {};
  const Place p = PlaceOf(*this);
  return NameOf(p.street) + L"," + NameOf(p.home) + L"," + Name;
}

std::wstring CLiftB::GetAddress2() const {
  if (!m_parent) return {};
  const Place p = PlaceOf(*this);
  return NameOf(p.point) + L"," + NameOf(p.street) + L"," + NameOf(p.home) + L"," + Name;
}

std::wstring CLiftB::GetAddress3() const {
  if (!m_parent) return {};
  const Place p = PlaceOf(*this);
  return Name + L"," + NameOf(p.home) + L"," + NameOf(p.street);
}

std::wstring CLiftB::GetAddress4() const {
  if (!m_parent) return {};
  return GetAddress() + L" (" + ID + L")";
}

CStateB* CLiftB::FindState(std::int32_t number) const {
  if (m_tables && m_tables->state && m_tables->state->IsDefined(number)) return m_tables->state->Find(number);
  const CRootB* root = FindRootB(this);
  return root && root->TabState.IsDefined(number) ? root->TabState.Find(number) : nullptr;
}

COutB* CLiftB::FindOut(std::int32_t number) const {
  if (m_tables && m_tables->out && m_tables->out->IsDefined(number)) return m_tables->out->Find(number);
  const CRootB* root = FindRootB(this);
  return root && root->TabOut.IsDefined(number) ? root->TabOut.Find(number) : nullptr;
}

bool CLiftB::HasDispatcherCall() const {
  constexpr std::int32_t kDispatcherCall = 10;
  if (const CStateB* state = FindState(kDispatcherCall); state && state->Disabl != 0) return false;
  return Reported().m_faults.Test(kDispatcherCall);
}

bool CLiftB::NewGuid() {
  const auto guid = vexo::CreateGuid();
  if (!guid) {
    if (CRootB* root = FindRootB(this)) root->MessageF(L"Error create GUID", vexo::xmlcode::kFail, true);
    return false;
  }
  GUID = TextToGuid(GuidToText(*guid));
  return true;
}
