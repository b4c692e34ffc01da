#pragma once
// The address tree's rules without the control: the item texts and images, which dispatch points
// start expanded, and the address list as it is printed (rows, pages, lift rows with their state
// pictures, the page header). Reads the structure; GUI thread, as the tree is.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/time/OleDate.h"

class CLift;
class CNodeB;
class CRootB;

namespace vexo::tree {

// Positions of the tree's images, in the order the view adds them.
enum Image : int {
  kImgPunct,
  kImgStreet,
  kImgHome,
  kImgLift,
  kImgLiftTyp1,
  kImgLiftTyp2,
  kImgLiftTyp3,
  kImgGrouped,
  kImgGroupedTyp1,
  kImgGroupedTyp2,
  kImgGroupedTyp3,
  kImageCount
};
// The icon resource of each image.
inline constexpr std::array<int, kImageCount> kImageIcons{135, 136, 137, 138, 224, 228,
                                                          226, 259, 260, 261, 262};

// The view kind that shows free lift groups: only under it a grouped lift looks different.
inline constexpr std::int32_t kViewFreeGroups = 5;

// The lift's image: by Typ, the grouped one while its point shows free groups and one of the
// point's groups (at any depth) holds it.
Image LiftImage(const CLift& lift);
// The image of a point, street or house by its type; a lift's by LiftImage.
Image NodeImage(const CNodeB& node);
// A lift's "Name - ID" with its identity suffix; any other node's name.
std::wstring ItemText(const CNodeB& node);
// With ten points or fewer each starts expanded, unless the option hides the events of points
// whose sound is off and this one's is.
bool StartsExpanded(std::size_t points, bool noShowEventFromDisable, std::int32_t speakGDP);

// ---- the printed address list

inline constexpr int kLinesPerPage = 63;

struct AddressRow {
  std::int32_t type = 0;  // kTypePunct .. kTypeLift
  std::wstring text;
  double xMm = 0;                    // where the text starts
  std::wstring point;                // the name of the row's dispatch point
  std::optional<std::int32_t> icon;  // a lift's state picture, by icon resource
};

// Every point, street, house and lift in the order of the structure (the tree's, once sorted).
std::vector<AddressRow> AddressRows(const CRootB& root);
// Pages for that many rows: none for none.
int PageCount(std::size_t rows);
// The rows of a page counted from 1: indexes (page - 1) * 63 to below page * 63, as far as there are.
std::vector<AddressRow> PageRows(const std::vector<AddressRow>& rows, int page);
// An unmonitored lift: "Name ID"; else the address and the time of day of its state time stamp.
std::wstring LiftRowText(const CLift& lift);
// The state picture of a monitored lift: family by Typ, its alarm kind (0 or 12 for a line
// controller's channel), column 1 for alarm columns 0 and 1, 2 for 2; none for any other column
// or an unmonitored lift.
std::optional<std::int32_t> LiftRowIcon(const CLift& lift);
// "point       dd.mm.yyyy hh:mm" of the page header, and "Страница n".
std::wstring PageHeader(const std::wstring& point, const DateTimeParts& now);
std::wstring PageNumberText(int page);

}  // namespace vexo::tree
