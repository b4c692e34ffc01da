/*
 * Turns the node tree and the event texts into list entries, and the confirmed conditions into a
 * server request. The functions keep no state between calls; the lift, owner and mechanic lists
 * all come from the same tree walk, EachLift. Request only copies the masks and extends the
 * period's end, so the caller must first store the result of ComputeMasks and cut the dates with
 * DateOnly.
 */
#include "console/app/dialogs/PrintLogLogic.h"

#include <algorithm>
#include <functional>
#include <regex>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Lift.h"
#include "console/model/RootB.h"

namespace vexo::printlog {

namespace {

constexpr std::uint32_t kStrAll = 33130;

// text is a resource number for StrFromRes; code is the value the list entry carries into the
// request.
struct LiftMessage {
  std::uint32_t text;
  std::int32_t code;
};
// The lift's fault-bit messages by the status byte that reports them.
constexpr LiftMessage kLiftMessages[] = {
    {33001, 0x80}, {41216, 0x81}, {41163, 0x82}, {41164, 0x83}, {41165, 0x84}, {41166, 0x85}, {41168, 0x90},
    {41169, 0x91}, {41170, 0x92}, {41171, 0x93}, {41172, 0x94}, {41175, 0x95}, {41176, 0xA0}, {41177, 0xA1},
    {41178, 0xA2}, {41181, 0xA3}, {41182, 0xA4}, {41185, 0xA5}, {41186, 0xB0}, {41187, 0xB1}, {41190, 0xB2},
    {41191, 0xB3}, {41196, 0xB4}, {41197, 0xB5}, {41198, 0xE0}, {41200, 0xE2}, {41206, 0xE8}, {41207, 0xE9},
    {41208, 0xEA}, {41209, 0xEB}, {41210, 0xEC}, {41211, 0xED}, {41215, 0xEE}, {41229, 0xEF}, {41212, 0xC0},
    {41213, 0xD4}, {41214, 0xD5},
};

// Walks depth first in child order and skips null children. A lift node ends its branch, so
// nothing below a lift is visited.
void EachLift(CNodeB& node, const std::function<void(CLift&)>& visit) {
  if (node.GetType() == kTypeLift) {
    if (auto* lift = dynamic_cast<CLift*>(&node)) visit(*lift);
    return;
  }
  if (auto* tree = dynamic_cast<CNodeTreeB*>(&node))
    for (CNodeB* child : tree->m_children)
      if (child) EachLift(*child, visit);
}

std::vector<std::wstring> Distinct(CRootB& root, const std::function<std::wstring(const CLift&)>& field) {
  std::vector<std::wstring> texts;
  EachLift(root, [&](CLift& lift) {
    std::wstring t = field(lift);
    if (!t.empty() && std::find(texts.begin(), texts.end(), t) == texts.end()) texts.push_back(std::move(t));
  });
  std::sort(texts.begin(), texts.end());
  // Inserted after sorting. Empty texts were skipped above, so this entry is the only blank one:
  // owners B, "", A, B give "", A, B.
  texts.insert(texts.begin(), std::wstring());
  return texts;
}

std::wstring NameOf(const CNodeB* node) { return node ? node->Name : std::wstring(); }

}  // namespace

// mask tells which flag bits are compared and values what they must be. Operator records with
// state set give mask 3 and values 3; lift records with state reset give mask 3 and values 0. Type
// 0 and state -1 match no branch and leave their bits uncompared.
Masks ComputeMasks(std::int32_t recordType, std::int32_t stateKind, bool allOperators) {
  Masks m;
  if (recordType == 1) {
    m.mask |= kBitOperator;
    m.values |= kBitOperator;
  } else if (recordType == 2) {
    m.mask |= kBitOperator;
  }
  if (stateKind == 0) {
    // The key bit stays out of the mask, so records with and without the key both match.
    m.mask |= kBitState;
    m.values |= kBitState;
  } else if (stateKind == 1) {
    m.mask |= kBitState | kBitKey;
    m.values |= kBitState | kBitKey;
  } else if (stateKind == 2) {
    m.mask |= kBitState;
  }
  if (allOperators) {
    m.mask |= kBitAllOperators;
    m.values |= kBitAllOperators;
  }
  return m;
}

std::wstring AllEntry() { return L"<" + StrFromRes(kStrAll) + L">"; }

std::vector<LiftEntry> LiftEntries(CRootB& root) {
  std::vector<LiftEntry> entries{{AllEntry(), nullptr}};
  EachLift(root, [&](CLift& lift) {
    const CNodeB* home = lift.m_parent;
    // A missing parent gives an empty part but keeps the commas, so a lift without parents reads
    // ",,name".
    const CNodeB* street = home ? home->m_parent : nullptr;
    entries.push_back({NameOf(street) + L"," + NameOf(home) + L"," + lift.Name, &lift});
  });
  return entries;
}

std::wstring ListedEventText(const std::wstring& text) {
  // A slot's address or a restart code fills the text in the journal; the list has none to fill.
  static const std::wregex kFormats(LR"((0x)?%[0-9]*[dxXu](:%[0-9]*[dxXu])*)");
  return std::regex_replace(text, kFormats, L"…");
}

std::vector<MessageEntry> MessageEntries(const EventTextTable& events) {
  std::vector<MessageEntry> entries{{AllEntry(), -1}};
  for (const auto& m : kLiftMessages) entries.push_back({StrFromRes(m.text), m.code});
  // The code is also the index into the table, which must therefore have at least 47 slots. These
  // codes stay below 0x80, where the lift messages begin, so a code finds one entry only.
  for (std::int32_t code = 1; code <= 46; ++code)
    entries.push_back({ListedEventText(events[static_cast<std::size_t>(code)]), code});
  return entries;
}

std::vector<std::wstring> OwnerEntries(CRootB& root) {
  return Distinct(root, [](const CLift& l) { return l.Owner; });
}

std::vector<std::wstring> MechanicEntries(CRootB& root) {
  return Distinct(root, [](const CLift& l) { return l.Refs().Mehan; });
}

OleDate DateOnly(const OleDate& time) {
  const auto t = time.ToParts();
  if (!time.IsValid() || !t) return time;
  return OleDate::FromParts(t->year, t->month, t->day);
}

CDispMsg::OpenJour Request(const journal::LogSelection& s) {
  CDispMsg::OpenJour r;
  r.from = s.start;
  // Expects an end at 00:00: day 45000 becomes about 45000.99999, which is 23:59:59. An end with a
  // time of day would run into the next day.
  r.to = s.end.IsValid() ? OleDate(s.end.Value() + kLastSecondOfDay) : s.end;
  r.n1 = s.lift ? static_cast<std::uint32_t>(s.lift->IdDB) : 0;
  r.n2 = s.mask1;
  r.n3 = s.mask2;
  r.b1 = s.code;
  r.b2 = 0;
  // Keeps the low 16 bits; the dialog's spin box allows no more than 65535.
  r.w1 = static_cast<std::uint16_t>(s.serviceKey);
  r.text1 = s.owner;
  r.text2 = s.mechanic;
  r.text3 = s.text;
  return r;
}

}  // namespace vexo::printlog
