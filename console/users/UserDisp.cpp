/*
 * Keeps a user record and its XML element in step, and answers questions about the chain of source
 * users formed by the m_pSrc links. Loading remembers the element, turns attribute texts into
 * fields through the small parsers at the top and hands child elements to a profile list or the
 * alert table. Saving writes the fields back into that same element, so it must be set before
 * XMLSave or ApplySource runs. Rights are 32-bit masks, one per right code, which the chain
 * queries combine from source to source. The walks end at a null m_pSrc, so the links must not
 * form a ring.
 */
#include "console/users/TabUserDisp.h"

#include <limits>
#include <optional>

#include "common/link/errors/ErrorXML.h"
#include "console/model/XmlAttr.h"
#include "platform/text/Format.h"

namespace {

template <typename Int>
Int Clamped(bool negative, std::uint64_t magnitude) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
  // For a 32-bit type, magnitude 2147483648 already exceeds kMax, yet returning the minimum is
  // exact for it. Smaller magnitudes fit the signed type, so the negation cannot overflow.
  if (negative)
    return magnitude > kMax ? std::numeric_limits<Int>::min()
                            : static_cast<Int>(-static_cast<std::int64_t>(magnitude));
  return magnitude > kMax ? std::numeric_limits<Int>::max() : static_cast<Int>(magnitude);
}

// The leading signed decimal number of the text (blanks before it allowed), clamped to the
// type's range; 0 when no digit follows. at moves past what was read; digits counts them.
template <typename Int>
Int LeadingNumber(std::wstring_view text, std::size_t& at, std::size_t* digits = nullptr) {
  while (at < text.size() &&
         (text[at] == L' ' || text[at] == L'\t' || text[at] == L'\r' || text[at] == L'\n'))
    ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == L'-' || text[at] == L'+')) negative = text[at++] == L'-';
  std::uint64_t magnitude = 0;
  std::size_t count = 0;
  constexpr std::uint64_t kCap = std::uint64_t{1} << 63;  // past every range clamped to
  for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at, ++count)
    magnitude = magnitude >= kCap ? kCap : magnitude * 10 + static_cast<std::uint64_t>(text[at] - L'0');
  if (digits) *digits = count;
  return Clamped<Int>(negative, magnitude);
}

// Up to 23 values at the front and after each ","; codes without a value keep theirs.
void ReadAccess(std::wstring_view text, std::array<std::uint32_t, Journal::UserA::kRights>& masks) {
  // An empty item between commas still counts as a value: "1,,3" sets code 1 to 0. After a
  // trailing comma nothing is left, so "5," sets code 0 alone.
  std::size_t pos = 0;
  for (std::size_t code = 0; code < masks.size() && pos < text.size(); ++code) {
    std::size_t at = pos;
    // Only the copy moves; the comma is searched from pos, which skips whatever follows the
    // number. Reading as signed matches AccessText: -1 gives a mask with all 32 bits.
    masks[code] = static_cast<std::uint32_t>(LeadingNumber<std::int32_t>(text, at));
    const std::size_t comma = text.find(L',', pos);
    if (comma == text.npos) break;
    pos = comma + 1;
  }
}

// Masks are written as signed numbers because ReadAccess clamps to the signed range. Group 32
// alone is written as -2147483648; written as 2147483648 it would come back without its bit.
std::wstring AccessText(const std::array<std::uint32_t, Journal::UserA::kRights>& masks) {
  std::wstring out;
  for (std::size_t i = 0; i < masks.size(); ++i) {
    if (i) out += L',';
    out += std::to_wstring(static_cast<std::int32_t>(masks[i]));
  }
  return out;
}

// "%d:%d:%d" of a valid time of day, on 1 January 2000; nothing otherwise.
std::optional<vexo::OleDate> ReadTime(std::wstring_view text) {
  int parts[3] = {0, 0, 0};
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    if (i) {
      if (at >= text.size() || text[at] != L':') return std::nullopt;
      ++at;
    }
    std::size_t digits = 0;
    parts[i] = LeadingNumber<int>(text, at, &digits);
    // Digits are counted because LeadingNumber also returns 0 for no digits, which would pass as a
    // valid hour, minute or second.
    if (digits == 0) return std::nullopt;
  }
  if (parts[0] < 0 || parts[0] > 23 || parts[1] < 0 || parts[1] > 59 || parts[2] < 0 || parts[2] > 59)
    return std::nullopt;
  return vexo::OleDate::FromParts(2000, 1, 1, parts[0], parts[1], parts[2]);
}

std::wstring TimeText(const vexo::OleDate& time) {
  const auto p = time.ToParts();
  if (!p) return L"00:00:00";
  return vexo::Format(L"%02d:%02d:%02d", p->hour, p->minute, p->second);
}

}  // namespace

CUserDisp::CUserDisp(CUserDispTab* owner) : CNodeTreeB(owner), TabAlertMsg(this), m_pTab(owner) {}

void CUserDisp::XMLLoad(const vexo::XmlNode& node) {
  m_element = node;
  {
    const vexo::XmlAttrSnapshot e(vexo::RequireElement(node, kTag));
    vexo::XmlReadKeep(e, kTag, L"IdDB", IdDB);
    vexo::XmlReadKeep(e, kTag, L"IdDBSrc", IdDBSrc);
    vexo::XmlReadKeep(e, kTag, L"Name", Name, true);
    vexo::XmlReadKeep(e, kTag, L"PassWd", PassWd, true);
    vexo::XmlReadKeep(e, kTag, L"Comment", Comment, true);
    vexo::XmlReadKeep(e, kTag, L"Profil", Profil, true);
    vexo::XmlReadKeep(e, kTag, L"Token", Token, true);
    vexo::XmlReadKeep(e, kTag, L"TypCliGCM", TypCliGCM);
    vexo::XmlReadKeep(e, kTag, L"Flags", Flags);
    ReadAccess(XmlGetText(e, kTag, L"Access"), Access);
    // The default goes in first, so an unreadable time leaves the full-day bound and not the value
    // of an earlier load.
    BegNotify = DefaultBegin();
    if (const auto t = ReadTime(XmlGetText(e, kTag, L"BegNotify"))) BegNotify = *t;
    EndNotify = DefaultEnd();
    if (const auto t = ReadTime(XmlGetText(e, kTag, L"EndNotify"))) EndNotify = *t;
    Phone = XmlGetText(e, kTag, L"Phone");
    EMail = XmlGetText(e, kTag, L"EMail");
    SIPURL = XmlGetText(e, kTag, L"SIPURL");
    POSTURL = XmlGetText(e, kTag, L"POSTURL");
    const std::wstring telegram = XmlGetText(e, kTag, L"IDTelegram");
    std::size_t at = 0;
    IDTelegram = LeadingNumber<std::int64_t>(telegram, at);
  }
  for (vexo::XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement()) continue;
    if (child.NameIsNoCase(CProfilesP::kTag)) {
      auto list = std::make_unique<CProfilesP>(this);
      list->XMLLoad(child);
      AddChild(list.release());
    } else if (child.NameIsNoCase(CTabAlertMsg::kTag)) {
      TabAlertMsg.XMLLoad(child);
    }
  }
}

void CUserDisp::XMLSave() {
  vexo::XmlAttrWriter e(vexo::RequireElement(m_element, kTag));
  vexo::XmlSetAlways(e, kTag, L"IdDB", IdDB);
  vexo::XmlSetAlways(e, kTag, L"IdDBSrc", IdDBSrc);
  vexo::XmlSetAlways(e, kTag, L"Name", Name);
  vexo::XmlSetAlways(e, kTag, L"PassWd", PassWd);
  vexo::XmlSetAlways(e, kTag, L"Comment", Comment);
  vexo::XmlSetAlways(e, kTag, L"Profil", Profil);
  vexo::XmlSetAlways(e, kTag, L"Token", Token);
  vexo::XmlSetAlways(e, kTag, L"TypCliGCM", TypCliGCM);
  vexo::XmlSetAlwaysUnsigned(e, kTag, L"Flags", Flags);
  vexo::XmlSetAlways(e, kTag, L"Access", AccessText(Access));
  // The default bounds are not stored, since XMLLoad puts them back when it finds no valid time:
  // 00:00:00 here, 23:59:59 for the end.
  const std::wstring begin = TimeText(BegNotify);
  if (begin == L"00:00:00")
    e.Remove(L"BegNotify");
  else
    vexo::XmlSetAlways(e, kTag, L"BegNotify", begin);
  const std::wstring end = TimeText(EndNotify);
  if (end == L"23:59:59")
    e.Remove(L"EndNotify");
  else
    vexo::XmlSetAlways(e, kTag, L"EndNotify", end);
  XmlSetText(e, Phone, kTag, L"Phone");
  XmlSetText(e, EMail, kTag, L"EMail");
  XmlSetText(e, SIPURL, kTag, L"SIPURL");
  XmlSetText(e, POSTURL, kTag, L"POSTURL");
  if (IDTelegram == 0)
    e.Remove(L"IDTelegram");
  else
    vexo::XmlSetAlways(e, kTag, L"IDTelegram", std::to_wstring(IDTelegram));
}

// A change in the alert table counts as a change of the user, so ClearModified has to clear both.
bool CUserDisp::IsModified() const { return CNodeTreeB::IsModified() || TabAlertMsg.IsModified(); }

void CUserDisp::ClearModified() {
  TabAlertMsg.ClearModified();
  CNodeTreeB::ClearModified();
}

// The recursion puts the topmost source first: disp3 with source disp2, whose source is disp1,
// gives disp1\disp2\disp3.
std::wstring CUserDisp::GetPathName() const { return m_pSrc ? m_pSrc->GetPathName() + L"\\" + Name : Name; }

std::wstring CUserDisp::GetDisplayPath() const {
  return Comment.empty() ? GetPathName() : GetPathName() + L" (" + Comment + L")";
}

std::wstring CUserDisp::GetChainTitle() const {
  const std::wstring own = Comment.empty() ? Name : Comment;
  return m_pSrc ? m_pSrc->GetChainTitle() + L" " + own : own;
}

// The walk starts at the source, so a user is not in its own chain.
bool CUserDisp::IsInSourceChain(const CUserDisp* user) const {
  if (!user) return false;
  for (const CUserDisp* p = m_pSrc; p; p = p->m_pSrc)
    if (p == user) return true;
  return false;
}

bool CUserDisp::ReachesInSourceChain(const CUserDisp* user) const { return !user || IsInSourceChain(user); }

// Checking direct heirs is enough, as an indirect heir needs a direct one in between. A user
// without a table has none.
bool CUserDisp::HasNoHeirs() const {
  if (!m_pTab) return true;
  for (const CNodeB* c : m_pTab->m_children)
    if (static_cast<const CUserDisp*>(c)->m_pSrc == this) return false;
  return true;
}

bool CUserDisp::HasAlertsInChain() const {
  for (const CUserDisp* p = this; p; p = p->m_pSrc)
    if (!p->TabAlertMsg.m_children.empty()) return true;
  return false;
}

bool CUserDisp::HasRight(int code, int groupNumber) const {
  // The range check keeps the shift below 32, as a wider one is undefined. The cast turns a
  // negative code into a huge number, so one comparison refuses both ends. Group 5 gives bit 16.
  if (groupNumber < 1 || groupNumber > 32 || static_cast<unsigned>(code) >= kRights) return false;
  const std::uint32_t bit = 1u << (groupNumber - 1);
  for (const CUserDisp* p = this; p; p = p->m_pSrc)
    if (p->Access[static_cast<std::size_t>(code)] & bit) return true;
  return false;
}

// Adds to what masks already holds and clears nothing, so a caller wanting the chain's rights
// alone must pass zeroed masks.
void CUserDisp::CollectInheritedAccess(std::array<std::uint32_t, kRights>& masks) const {
  if (m_pSrc) m_pSrc->CollectInheritedAccess(masks);
  for (std::size_t i = 0; i < kRights; ++i) masks[i] |= Access[i];
}

// Access serves as the starting masks, so the user keeps its own rights: own 16 and source 3 give
// 19. Bits are only added here, and a right later withdrawn from the source stays. Without a
// source, only a leftover key causes a save.
void CUserDisp::ApplySource() {
  if (m_pSrc) {
    IdDBSrc = m_pSrc->IdDB;
    m_pSrc->CollectInheritedAccess(Access);  // the source's chain, then the source itself
    XMLSave();
  } else if (IdDBSrc != 0) {
    IdDBSrc = 0;
    XMLSave();
  }
}
