/*
 * Turns the console's model into what the address tree shows and prints. AddressRows walks points,
 * streets, houses and lifts depth first into one flat list; AddRow fills each row and asks
 * LiftRowText and LiftRowIcon about lifts. PageCount and PageRows then cut that list into pages,
 * while the image and text functions answer for a single node. Nothing is kept between calls.
 */
#include "console/views/AddressTreeLogic.h"

#include "common/link/errors/ErrorXML.h"
#include "console/model/Lift.h"
#include "console/model/PunctB.h"
#include "console/model/RootB.h"
#include "platform/text/Format.h"

namespace vexo::tree {

namespace {

constexpr std::uint32_t kStrLiftRow = 33172;
constexpr std::uint32_t kStrPage = 33131;

// Indexes by the four kinds of Typ (any other, 1, 2, 3).
int TypKind(std::int32_t typ) { return typ >= 1 && typ <= 3 ? typ : 0; }

void AddRow(std::vector<AddressRow>& rows, const CNodeB& node, double xMm, const std::wstring& point) {
  AddressRow row;
  row.type = node.GetType();
  row.xMm = xMm;
  row.point = point;
  if (row.type == kTypeLift) {
    const auto& lift = static_cast<const CLift&>(node);
    row.text = LiftRowText(lift);
    row.icon = LiftRowIcon(lift);
  } else {
    row.text = node.Name;
  }
  rows.push_back(std::move(row));
}

}  // namespace

Image LiftImage(const CLift& lift) {
  static constexpr Image kOrdinary[] = {kImgLift, kImgLiftTyp1, kImgLiftTyp2, kImgLiftTyp3};
  // Both tables follow the order of TypKind, so one index serves either of them and a new kind
  // needs an entry in both.
  static constexpr Image kGrouped[] = {kImgGrouped, kImgGroupedTyp1, kImgGroupedTyp2, kImgGroupedTyp3};
  const int kind = TypKind(lift.Typ);
  const CPunctB* point = lift.GetPunct();
  // The search through the groups runs only under the free groups view; a lift without a point
  // gets the ordinary image.
  if (!point || point->GetViewKind() != kViewFreeGroups) return kOrdinary[kind];
  return point->RootGroup.SubGroups.FindMember(lift.GUID) ? kGrouped[kind] : kOrdinary[kind];
}

Image NodeImage(const CNodeB& node) {
  switch (node.GetType()) {
    case kTypePunct:
      return kImgPunct;
    case kTypeStreet:
      return kImgStreet;
    case kTypeHome:
      return kImgHome;
    default:
      // Whatever is not a point, street or house is cast to CLift unchecked, so a new node type
      // needs its own case above.
      return LiftImage(static_cast<const CLift&>(node));
  }
}

std::wstring ItemText(const CNodeB& node) {
  if (node.GetType() == kTypeLift) return static_cast<const CLift&>(node).GetNameWithId();
  return node.Name;
}

bool StartsExpanded(std::size_t points, bool noShowEventFromDisable, std::int32_t speakGDP) {
  // With the option on and speakGDP 0, even a point among three starts collapsed; with eleven
  // points the option no longer matters.
  return points <= 10 && !(noShowEventFromDisable && speakGDP == 0);
}

std::vector<AddressRow> AddressRows(const CRootB& root) {
  std::vector<AddressRow> rows;
  for (const CNodeB* p : root.m_children) {
    AddRow(rows, *p, 15, p->Name);
    // The casts rely on the fixed depth of the structure: the first three levels hold children,
    // and lifts at the fourth are leaves.
    for (const CNodeB* s : static_cast<const CNodeTreeB*>(p)->m_children) {
      AddRow(rows, *s, 20, p->Name);
      for (const CNodeB* h : static_cast<const CNodeTreeB*>(s)->m_children) {
        AddRow(rows, *h, 25, p->Name);
        for (const CNodeB* l : static_cast<const CNodeTreeB*>(h)->m_children) AddRow(rows, *l, 30, p->Name);
      }
    }
  }
  return rows;
}

int PageCount(std::size_t rows) {
  // The remainder adds a page: 126 rows give 2 pages, 127 give 3.
  return static_cast<int>(rows / kLinesPerPage + (rows % kLinesPerPage ? 1 : 0));
}

std::vector<AddressRow> PageRows(const std::vector<AddressRow>& rows, int page) {
  if (page < 1) return {};
  // For page 2 of 100 rows, first is 63 and end is min(100, 126) = 100, so 37 rows are returned.
  const std::size_t first = static_cast<std::size_t>(page - 1) * kLinesPerPage;
  if (first >= rows.size()) return {};
  const std::size_t end = std::min(rows.size(), first + kLinesPerPage);
  return {rows.begin() + static_cast<std::ptrdiff_t>(first), rows.begin() + static_cast<std::ptrdiff_t>(end)};
}

std::wstring LiftRowText(const CLift& lift) {
  if (lift.InsContr == 0) return lift.Name + L" " + lift.ID;
  // A time stamp that cannot be split into parts falls back to default parts, so the row is still
  // printed.
  const DateTimeParts t = lift.Run().m_stamps[1].ToParts().value_or(DateTimeParts{});
  return Format(StrFromRes(kStrLiftRow), lift.Name, lift.ID, lift.UM, lift.Slot, lift.Addr, t.hour, t.minute,
                t.second);
}

std::optional<std::int32_t> LiftRowIcon(const CLift& lift) {
  if (lift.InsContr == 0) return std::nullopt;
  std::int32_t column = 0;
  if (lift.m_alarmColumn == 0 || lift.m_alarmColumn == 1)
    column = 1;
  else if (lift.m_alarmColumn == CLift::kColumnPostponed)
    column = 2;
  else
    return std::nullopt;
  // A kind outside the table (it comes from the server's bytes) gives the default picture.
  return CLift::StateIconResource(lift.IsTyp1or2(), lift.GetAlarmKind(), column);
}

std::wstring PageHeader(const std::wstring& point, const DateTimeParts& now) {
  return Format(L"%s       %02d.%02d.%04d %02d:%02d", point, now.day, now.month, now.year, now.hour,
                now.minute);
}

std::wstring PageNumberText(int page) { return Format(StrFromRes(kStrPage), page); }

}  // namespace vexo::tree
