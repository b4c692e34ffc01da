/*
 * Computes pixel rectangles for a dispatch point's streets, houses and lifts, finds the node under
 * a point, and builds lift groups from the tree. Both panels go through SizeGrid: LayoutStreets
 * and CPanelMap::Layout hand it a column total and a one-pass layout, which it may call again
 * after changing the cell size, so a pass overwrites the rectangles of the one before. The CPunct
 * hit tests read these rectangles once a street layout has succeeded. Tree sorting belongs before
 * the street layout, because it fills the m_sortName that title widths are measured on.
 * AutoBuildGroups works apart from this, packing blocks with CPlaceGrid.
 */
#include "console/model/PanelLayout.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <limits>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Group.h"
#include "console/model/Home.h"
#include "console/model/PlaceGrid.h"
#include "console/model/Punct.h"
#include "console/model/Street.h"
#include "platform/text/Format.h"

namespace {

constexpr std::uint32_t kStrSupport = 34254;
constexpr std::uint32_t kStrDirect = 34255;
constexpr std::int32_t kStartCell = 16;
constexpr std::int32_t kMaxCell = 128;
// A panel layout or group build whose cells come out smaller than this is refused, not drawn
// illegibly.
constexpr std::int32_t kMinCell = 8;
constexpr std::int32_t kMaxGroupCell = 64;
constexpr std::uint32_t kStreetColour = 0xC0FFC0;
constexpr std::uint32_t kHouseColour = 0xFFC0C0;
// Marks a street group in which at least one house found no place.
constexpr std::uint32_t kCrowdedStreetColour = 0xC0C0FF;

using vexo::panel::CeilDiv;
using vexo::panel::Clamp32;
using vexo::panel::Trunc32;

// Clamps each side on its own, so a coordinate beyond the 32-bit range stops at the limit instead
// of wrapping round to the opposite sign.
PanelRect Rect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
  return {Clamp32(left), Clamp32(top), Clamp32(right), Clamp32(bottom)};
}

// Rows for the cells in that many columns, always an even number (title row and cell row).
std::int32_t EvenRows(std::int64_t cells, std::int32_t columns) {
  // 100 cells in 14 columns round up to 8 rows, already even; in 15 columns they give 7, which
  // becomes 8.
  std::int64_t rows = CeilDiv(cells, columns);
  if (rows % 2) ++rows;
  return Clamp32(rows);
}

std::size_t Utf16Length(const std::wstring& text) {
  std::size_t n = 0;
  // A character from 0x10000 up counts as two units, so the length is the same whether wchar_t has
  // 16 or 32 bits.
  for (wchar_t c : text) n += static_cast<std::uint32_t>(c) >= 0x10000 ? 2 : 1;
  return n;
}

std::wstring TrimSpace(std::wstring_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::iswspace(static_cast<wint_t>(s[b]))) ++b;
  while (e > b && std::iswspace(static_cast<wint_t>(s[e - 1]))) --e;
  return std::wstring(s.substr(b, e - b));
}

// The name without its leading abbreviation, when it has one of the forms and is longer than
// `longer`; then trimmed.
std::wstring SortName(const std::wstring& name) {
  std::wstring_view n = name;
  // The size tests demand something after the abbreviation: "ул. Мира" becomes "Мира" once
  // trimmed, while a name that is just "ул." stays whole.
  if (n.size() > 3 && (n.substr(0, 3) == L"ул." || n.substr(0, 3) == L"Ул."))
    n.remove_prefix(3);
  else if (n.size() >= 5 && (n.substr(0, 4) == L"пер." || n.substr(0, 4) == L"Пер."))
    n.remove_prefix(4);
  return TrimSpace(n);
}

std::wstring HouseSortName(const std::wstring& name) {
  std::wstring_view n = name;
  // "д. 5" gives "5"; a bare "д." has size 2 and is kept.
  if (n.size() > 2 && (n.substr(0, 2) == L"д." || n.substr(0, 2) == L"Д.")) n.remove_prefix(2);
  return TrimSpace(n);
}

// A node's children of one kind, typed.
template <typename T>
T* As(CNodeB* node) {
  // Gives null for a node of another class, so callers must test the result before using it.
  return dynamic_cast<T*>(node);
}

// Numbers the children of the node's tree item that are of the type, from 0 in tree order, and
// hands each to `visit`; false when the item has no children.
template <typename T, typename Visit>
bool NumberByTree(const IAddressTree& tree, std::uint32_t item, std::int32_t type, Visit visit) {
  if (!item) return false;  // not in the tree; the control would answer with its first item
  std::uint32_t child = tree.GetChildItem(item);
  if (!child) return false;
  std::int32_t number = 0;
  for (; child; child = tree.GetNextItem(child)) {
    CNodeB* node = tree.GetItemNode(child);
    // Skipped items take no number, which keeps the numbers consecutive among the wanted children.
    if (!node || node->GetType() != type) continue;
    if (T* typed = As<T>(node)) {
      // The walk follows the tree control, not m_children, so a child without an item there keeps
      // whatever number it had.
      typed->m_treeNumber = number++;
      visit(*typed);
    }
  }
  return true;
}

template <typename T>
void SortByTreeNumber(CNodeVector& children) {
  // Stable, so children with equal numbers keep their present order. A child of another class
  // counts as 0 and sorts level with the first numbered one.
  std::stable_sort(children.begin(), children.end(), [](CNodeB* a, CNodeB* b) {
    const T* x = As<T>(a);
    const T* y = As<T>(b);
    return (x ? x->m_treeNumber : 0) < (y ? y->m_treeNumber : 0);
  });
}

// Counts children of any class. The cast is unchecked, so the node must really be a CNodeTreeB.
bool HasLifts(const CNodeB* home) { return !static_cast<const CNodeTreeB*>(home)->m_children.empty(); }

// The streets the street panel places, with their columns and flags.
template <typename Visit>
void ForPlacedStreets(const CPunct& point, Visit visit) {
  for (CNodeB* node : point.m_children) {
    auto* street = As<CStreet>(node);
    if (!street) continue;
    bool byLifts = false;
    // A street without lifts gives 0 columns and drops out here, so the sizing, the layout pass
    // and the later moves all work on the same set of streets.
    const std::int32_t columns = street->GetColumns(&byLifts);
    if (columns > 0) visit(*street, columns, byLifts);
  }
}

// Every rectangle of a placed street moved by (dx, dy).
void OffsetStreet(CStreet& street, std::int64_t dx, std::int64_t dy) {
  vexo::panel::Offset(street.m_areaRect, dx, dy);
  vexo::panel::Offset(street.m_headerRect, dx, dy);
  for (CNodeB* h : street.m_children) {
    auto* home = As<CHome>(h);
    // The layout pass gives such a house no rectangle, so there is nothing to move.
    if (!home || !HasLifts(home)) continue;
    vexo::panel::Offset(home->m_rect, dx, dy);
    for (CNodeB* l : home->m_children)
      if (auto* lift = As<CLift>(l)) vexo::panel::Offset(lift->m_cellRect, dx, dy);
  }
}

// The next lift cell of a row-wrapping run: the cursor's column, or column 0 of the next row.
void PlaceCell(CLift& lift, std::int64_t& cur, std::int64_t& row, std::int64_t columns, std::int64_t cw,
               std::int64_t ch) {
  std::int64_t x = cur;
  // The wrap is tested before placing, not after, so a full row leaves cur equal to columns
  // without opening a new row. With 10 columns and cur at 10, the lift lands in column 0 of the
  // next row and cur becomes 1.
  if (cur >= columns) {
    ++row;
    x = 0;
  }
  cur = x + 1;
  lift.m_cellRect = Rect(cw * x, ch * row, cw * (x + 1), ch * (row + 1));
}

template <typename Node>
void StableSortChildrenByName(Node& node) {
  std::stable_sort(node.m_children.begin(), node.m_children.end(), NodeNameLess);
}

}  // namespace

// ---- shared helpers ----

bool CompareLiftAddress(const CLift* a, const CLift* b) {
  return CompareUtf16(a->GetAddress(), b->GetAddress()) < 0;
}

std::int32_t TitleCells(const std::wstring& title) {
  // 12 characters give 3.64 + 0.5, cut to 4 cells; 10 characters give 3, and an empty title takes
  // 0.
  return Trunc32(static_cast<double>(Utf16Length(title)) / 3.3 + 0.50000001);
}

namespace vexo::panel {

std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

std::int32_t Trunc32(double v) {
  // Written as a negated test so that NaN also gives 0. Both bounds are checked before the cast,
  // because converting a double outside the integer range is undefined.
  if (!(v > 0)) return 0;
  return v >= 2147483647.0 ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(v);
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return b > 0 ? (a + b - 1) / b : 0; }

void Offset(PanelRect& r, std::int64_t dx, std::int64_t dy) {
  r = Rect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
}

namespace {

// Cell sides scaled by f; the height one less when the rows no longer fit.
void ScaleCells(PanelGrid& g, double f, std::int32_t used, std::int32_t height) {
  g.cellWidth = Trunc32(g.cellWidth * f);
  g.cellHeight = Trunc32(g.cellHeight * f);
  // Cutting the scaled side to whole pixels does not ensure a fit: 8 rows of 51 pixels need 408,
  // so in a height of 400 the side drops to 50.
  if (static_cast<std::int64_t>(g.cellHeight) * used > height) --g.cellHeight;
}

// Columns and rows that the cells give; false when a side is below `smallest` (nothing divides by
// a side of 0).
bool Refit(PanelGrid& g, std::int32_t width, std::int32_t height, std::int32_t smallest) {
  if (g.cellWidth < smallest || g.cellHeight < smallest || g.cellWidth < 1 || g.cellHeight < 1) return false;
  // These are the whole cells that fit, so unlike the result of EvenRows the row count may be odd.
  g.columns = width / g.cellWidth;
  g.rows = height / g.cellHeight;
  return true;
}

}  // namespace

bool SizeGrid(PanelGrid& g, std::int64_t total, std::int32_t width, std::int32_t height,
              const std::function<std::int32_t()>& tryLayout) {
  g.cellWidth = g.cellHeight = 0;
  // An empty panel succeeds with cell sides of 0, and tryLayout is not called.
  if (total < 1) return true;
  // Doubled because a row of items takes a title row as well as a cell row.
  const std::int64_t cells = 2 * total;
  if (height <= 1) return false;
  g.cellWidth = g.cellHeight = kStartCell;
  const double spread = static_cast<double>(width) / height * static_cast<double>(cells);
  if (spread < 0) return false;  // a negative width
  // Columns and rows in the ratio of width to height make the cells roughly square. A total of 50
  // in 800 x 400 means 100 cells, a spread of 200, 14 columns and 8 rows, so cells of 57 x 50.
  g.columns = Trunc32(std::sqrt(spread));
  g.rows = 0;
  if (g.columns == 0) g.columns = 1;
  g.rows = EvenRows(cells, g.columns);
  g.cellWidth = std::min(width / g.columns, kMaxCell);
  g.cellHeight = std::min(height / g.rows, kMaxCell);
  if (g.cellWidth == kMaxCell || g.cellHeight == kMaxCell) {
    // Tested before the division below, since one side can be at the cap while the other is 0.
    if (g.cellWidth < kMinCell || g.cellHeight < kMinCell) return false;
    // Capped cells leave room over, so the columns are counted again from the width, and the rows
    // follow from the new column count.
    g.columns = width / g.cellWidth;
    if (g.columns > 0) g.rows = EvenRows(cells, g.columns);
  } else {
    while (width >= static_cast<std::int64_t>(g.cellWidth + 1) * g.columns) ++g.cellWidth;
    while (height >= static_cast<std::int64_t>(g.cellHeight + 1) * g.rows) ++g.cellHeight;
  }
  if (g.cellWidth < kMinCell || g.cellHeight < kMinCell) return false;

  // tryLayout returns the index of the last row, counted from 0, so one more is the number of rows
  // used.
  std::int32_t used = Clamp32(std::int64_t{tryLayout()} + 1);
  if (g.rows > 0 && used > g.rows) {
    // Shrinks by the overrun: 10 rows used where 8 fit scales by 0.8, taking a side of 50 to 40.
    ScaleCells(g, static_cast<double>(g.rows) / used, used, height);
    if (!Refit(g, width, height, kMinCell)) return false;
    used = Clamp32(std::int64_t{tryLayout()} + 1);
    // The rows are filled, so there is no spare height to grow into.
    if (used >= g.rows) return true;
    // Takes half of the possible growth: 10 rows with 8 used would allow 1.25, so the factor is
    // 1.125. Wider cells mean fewer columns, which can push items onto more rows, and the full
    // factor would overrun sooner.
    ScaleCells(g, static_cast<double>(g.rows) / used * 0.5 + 0.5, used, height);
    // Growth starts from cells that already passed the 8-pixel test, so the limit of 1 merely
    // keeps the division valid.
    if (!Refit(g, width, height, 1)) return false;
    used = Clamp32(std::int64_t{tryLayout()} + 1);
    // The growth wrapped items onto too many rows, so it is scaled back under the normal minimum.
    if (used > g.rows) {
      ScaleCells(g, static_cast<double>(g.rows) / used, used, height);
      if (!Refit(g, width, height, kMinCell)) return false;
      used = Clamp32(std::int64_t{tryLayout()} + 1);
    }
  }
  if (used < g.rows && g.cellHeight < kMaxCell) {
    // Shares the unused rows among the used ones: 8 rows of 50 pixels with 6 used give 2 * 50 / 6
    // = 16 more, a height of 66. Width and columns stay as they are, so the final pass breaks rows
    // at the same places and just rewrites the rectangles.
    const std::int64_t extra = static_cast<std::int64_t>(g.rows - used) * g.cellHeight / used;
    if (extra > 0) {
      g.rows = used;
      g.cellHeight = Clamp32(std::min<std::int64_t>(g.cellHeight + extra, kMaxCell));
      tryLayout();
    }
  }
  return true;
}

}  // namespace vexo::panel

// ---- connection panel ----

std::wstring CPanelEntry::GetTitle() const {
  switch (kind) {
    case kNetwork:
      return vexo::Format(L"%d:%d:%d", SubNet, UM, Slot);
    case kSupport:
      return StrFromRes(kStrSupport);
    case kDirect:
      return StrFromRes(kStrDirect);
    default:
      return {};
  }
}

std::int32_t CPanelEntry::GetWidth() const {
  // A single lift under the title "1:2:3" takes 2 cells, because 5 / 3.3 + 0.5 is cut to 2.
  return std::max(Clamp32(static_cast<std::int64_t>(lifts.size())), TitleCells(GetTitle()));
}

std::int64_t CPanelMap::NetworkKey(std::int32_t subNet, std::int32_t um, std::int32_t slot) {
  // 1:2:3 becomes 65536 + 512 + 3 = 66051, so keys sort by subNet, then um, then slot. Distinct
  // addresses need um and slot within 0 to 255, and subNet must stay below 65536 to sort before
  // kSupportKey.
  return (std::int64_t{subNet} << 16) | (std::int64_t{um} << 8) | std::int64_t{slot};
}

CPanelEntry& CPanelMap::GetOrAdd(std::int32_t subNet, std::int32_t um, std::int32_t slot) {
  // An entry that exists is returned untouched with its lifts; the address fields are filled in
  // once, when it is added.
  auto [it, added] = m_entries.try_emplace(NetworkKey(subNet, um, slot));
  if (added) {
    it->second.kind = CPanelEntry::kNetwork;
    it->second.SubNet = subNet;
    it->second.UM = um;
    it->second.Slot = slot;
  }
  return it->second;
}

void CPanelMap::Build(const CPunctB& point) {
  // Entries go together with their rectangles, so pointers obtained from Hit or GetOrAdd become
  // invalid and Layout has to run again.
  m_entries.clear();
  for (CNodeB* s : point.m_children)
    for (CNodeB* h : static_cast<CNodeTreeB*>(s)->m_children)
      for (CNodeB* l : static_cast<CNodeTreeB*>(h)->m_children) {
        auto* lift = As<CLift>(l);
        if (!lift) continue;
        CPanelEntry* entry = nullptr;
        if (lift->IdentNumber() > 0) {
          // The index operator creates the entry for the first such lift; setting the kind again
          // for later ones changes nothing.
          entry = &m_entries[kDirectKey];
          entry->kind = CPanelEntry::kDirect;
        } else if (lift->IDPro < 1) {
          entry = &GetOrAdd(lift->SubNet, lift->UM, lift->Slot);
        } else {
          entry = &m_entries[kSupportKey];
          entry->kind = CPanelEntry::kSupport;
        }
        entry->lifts.push_back(lift);
      }
  for (auto& [key, entry] : m_entries) {
    // The sorts are stable, so lifts with equal keys stay in the order in which the walk met them.
    auto& v = entry.lifts;
    if (entry.kind == CPanelEntry::kNetwork)
      std::stable_sort(v.begin(), v.end(), [](const CLift* a, const CLift* b) { return a->Addr < b->Addr; });
    else if (entry.kind == CPanelEntry::kSupport)
      std::stable_sort(v.begin(), v.end(),
                       [](const CLift* a, const CLift* b) { return a->IDPro < b->IDPro; });
    else
      std::stable_sort(v.begin(), v.end(), CompareLiftAddress);
  }
}

std::int32_t CPanelMap::TryLayout() {
  m_tried = 1;
  const std::int64_t cw = m_grid.cellWidth, ch = m_grid.cellHeight, columns = m_grid.columns;
  // Row 0 holds the first titles, so the first cells go to row 1. From here on `row` is a cell row
  // and row - 1 its title row.
  std::int64_t row = 1, col = 0, cur = 0;
  CPanelEntry* prev = nullptr;
  bool prevMultiRow = false;
  for (auto& [key, e] : m_entries) {
    const std::int64_t w = e.GetWidth();
    // With 10 columns, widths 4 and 3 start at columns 0 and 5; a width of 5 at column 9 would
    // need 15, so it starts a new pair of rows. An entry at column 0 stays there however wide it
    // is. After an entry that wrapped, a new pair is forced because its frame spans the full
    // width.
    if ((col >= 1 && col + w + 1 > columns) || prevMultiRow) {
      col = 0;
      row += 2;
      if (prev) prev->m_frameRect.right = Clamp32(std::int64_t{prev->m_frameRect.right} + 2);
    }
    // The entry's cells start under its own title, not where the previous entry's cells ended.
    cur = col;
    // Taken before the lifts are placed, because PlaceCell moves `row` and the frame must still
    // start at the title.
    const std::int64_t colStart = col, rowStart = row - 1, firstRow = row;
    e.m_titleRect = Rect(cw * col + 1, ch * (row - 1) + 4, cw * (col + w + 1) - 2, ch * row);
    for (CLift* lift : e.lifts) PlaceCell(*lift, cur, row, columns, cw, ch);
    col = cur;
    std::int64_t right = columns;
    // PlaceCell changes `row` when it wraps, so a difference here means that the entry spilled
    // onto further rows.
    prevMultiRow = row != firstRow;
    if (!prevMultiRow) {
      // The extra 1 is an empty column between entries: width 4 from column 0 puts the next entry
      // at column 5, and this frame ends where column 4 begins.
      col = std::max(col, colStart + w + 1);
      right = col - 1;
    }
    e.m_frameRect = Rect(cw * colStart, ch * rowStart + 4, cw * right, ch * (row + 1) + 2);
    prev = &e;
  }
  // The last entry also ends its row, but no later entry comes along to widen its frame.
  if (prev) prev->m_frameRect.right = Clamp32(std::int64_t{prev->m_frameRect.right} + 2);
  return Clamp32(row);
}

bool CPanelMap::Layout(std::int32_t yOffset, std::int32_t width, std::int32_t height) {
  m_laidOut = 0;
  std::int64_t total = 0;
  // The 1 stands for the empty column TryLayout leaves after an entry; the two must agree or the
  // grid starts out too small.
  for (const auto& [key, e] : m_entries) total += std::int64_t{e.GetWidth()} + 1;
  const bool ok = vexo::panel::SizeGrid(m_grid, total, width, height, [this] { return TryLayout(); });
  // Applied after sizing, because a pass writes coordinates counted from 0 and a shift made
  // earlier would be overwritten. `height` is used as given, without the offset taken off.
  if (ok && yOffset >= 1)
    for (auto& [key, e] : m_entries) {
      vexo::panel::Offset(e.m_titleRect, 0, yOffset);
      vexo::panel::Offset(e.m_frameRect, 0, yOffset);
      for (CLift* lift : e.lifts) vexo::panel::Offset(lift->m_cellRect, 0, yOffset);
    }
  m_laidOut = ok ? 1 : 0;
  return ok;
}

CPanelEntry* CPanelMap::Hit(std::int32_t x, std::int32_t y, PanelRect* rect) {
  for (auto& [key, e] : m_entries)
    if (e.m_frameRect.Contains(x, y)) {
      // The frame covers the title and the unused cells too, so a point there still finds the
      // entry.
      if (rect) *rect = e.m_frameRect;
      return &e;
    }
  return nullptr;
}

// ---- street panel ----

std::int32_t CStreet::GetColumns(bool* decidedByLifts) const {
  std::int64_t sum = 0;
  for (const CNodeB* h : m_children) {
    const auto n = static_cast<std::int64_t>(static_cast<const CNodeTreeB*>(h)->m_children.size());
    // One cell for the house itself plus its lifts; a house without children takes no room.
    if (n > 0) sum += n + 1;
  }
  if (decidedByLifts) *decidedByLifts = false;
  if (sum == 0) return 0;
  const std::int32_t title = TitleCells(m_sortName);
  // Houses with 3 and 2 lifts need 4 + 3 = 7 columns. A 20-character name needs 6, so the lifts
  // decide; a tie also counts as theirs. The caller adds a spare column in that case.
  if (decidedByLifts) *decidedByLifts = sum >= title;
  return std::max(Clamp32(sum), title);
}

std::int32_t CPunct::TryLayoutStreets() {
  m_streetPanelTried = 1;
  const std::int64_t cw = m_streetGrid.cellWidth, ch = m_streetGrid.cellHeight,
                     columns = m_streetGrid.columns;
  std::int64_t row = 1, col = 0, cur = 0;
  CStreet* prev = nullptr;
  bool prevMultiRow = false, prevByLifts = false;
  // A single-row street laid out by its lifts keeps a spare cell on its right, except at a row's end.
  const auto endRow = [&] {
    PanelRect& a = prev->m_areaRect;
    a.right =
        Clamp32(!prevMultiRow && prevByLifts ? std::int64_t{a.right} - cw + 2 : std::int64_t{a.right} + 2);
  };
  ForPlacedStreets(*this, [&](CStreet& street, std::int64_t c, bool byLifts) {
    street.m_areaRect = {};
    // No extra column is added to the test, unlike on the connection panel, because `col` already
    // includes the previous street's spare cell. That spare may lie beyond the last column, and
    // endRow then cuts it off.
    if ((col >= 1 && col + c > columns) || prevMultiRow) {
      col = 0;
      row += 2;
      if (prev) endRow();
    } else if (prev && prevByLifts) {
      // Another street follows in the same row, so the previous header is stretched over its spare
      // cell to meet the next header.
      prev->m_headerRect.right = Clamp32(std::int64_t{prev->m_headerRect.right} + cw);
    }
    cur = col;  // the street's houses start under its own header
    const std::int64_t colStart = col, rowStart = row - 1, firstRow = row;
    street.m_headerRect = Rect(cw * col + 1, ch * (row - 1) + 4, cw * (col + c) - 2, ch * row);
    for (CNodeB* h : street.m_children) {
      auto* home = As<CHome>(h);
      if (!home || !HasLifts(home)) continue;
      std::int64_t x = cur;
      // A house wraps one column earlier than a lift, so its cell is not left alone at a row's
      // end: with 10 columns, a house due at column 9 moves to the next row with its first lift
      // beside it.
      if (cur + 1 >= columns) {
        ++row;
        x = 0;
      }
      home->m_rect = Rect(cw * x + 1, ch * row, cw * (x + 1), ch * (row + 1));
      cur = x + 1;
      for (CNodeB* l : home->m_children)
        if (auto* lift = As<CLift>(l)) PlaceCell(*lift, cur, row, columns, cw, ch);
    }
    col = cur;
    std::int64_t right = columns;
    prevMultiRow = row != firstRow;
    if (!prevMultiRow) {
      // A street as wide as its title gets no spare cell, while one as wide as its lifts gets one,
      // counted in the area as well.
      col = std::max(col, colStart + c) + (byLifts ? 1 : 0);
      right = col;
    }
    street.m_areaRect = Rect(cw * colStart, ch * rowStart + 4, cw * right, ch * (row + 1) + 2);
    prev = &street;
    prevByLifts = byLifts;
  });
  if (prev) endRow();
  return Clamp32(row);
}

bool CPunct::LayoutStreets(std::int32_t yOffset, std::int32_t width, std::int32_t height) {
  m_streetPanelLaidOut = 0;
  bool ok = false;
  // The two-column case calls this method again on half the width, and m_twoColumns sends that
  // call to the ordinary branch. Without the flag the recursion would not end.
  if (TwoCol && !m_twoColumns) {
    m_twoColumns = 1;
    // One long column is laid out and then cut in two. A height of 1000 gives 1950, so a cut at
    // 950 leaves 1000 for the right half.
    ok = LayoutStreets(0, width / 2, Clamp32(std::int64_t{height} * 1950 / 1000));
    if (ok) {
      bool moving = false;
      std::int64_t dy = 0;
      ForPlacedStreets(*this, [&](CStreet& street, std::int32_t, bool) {
        // The first street reaching below the view opens the right half, and the streets after it
        // move by the same amount. Subtracting 4 from its top puts it at 4, level with the first
        // street on the left.
        if (!moving && street.m_areaRect.bottom > height) {
          moving = true;
          dy = -(std::int64_t{street.m_areaRect.top} - 4);
        }
        if (moving) OffsetStreet(street, width / 2, dy);
      });
    }
    m_twoColumns = 0;
  } else {
    std::int64_t total = 0;
    // Counts the spare cell just as TryLayoutStreets places it, so both must change together.
    ForPlacedStreets(*this,
                     [&total](CStreet&, std::int32_t c, bool byLifts) { total += c + (byLifts ? 1 : 0); });
    ok = vexo::panel::SizeGrid(m_streetGrid, total, width, height, [this] { return TryLayoutStreets(); });
  }
  // The recursive call passes an offset of 0, so the shift is made once, here.
  if (ok && yOffset >= 1)
    ForPlacedStreets(*this, [yOffset](CStreet& s, std::int32_t, bool) { OffsetStreet(s, 0, yOffset); });
  m_streetPanelLaidOut = ok ? 1 : 0;
  return ok;
}

// ---- hit tests ----

CNodeB* CPunct::HitTest(std::int32_t x, std::int32_t y, PanelRect* rect) const {
  // A failed layout can leave rectangles from a trial pass behind, so they are not consulted until
  // the flag is set.
  if (!m_streetPanelLaidOut) return nullptr;
  const auto found = [rect](CNodeB* node, const PanelRect& r) {
    if (rect) *rect = r;
    return node;
  };
  for (CNodeB* s : m_children) {
    auto* street = As<CStreet>(s);
    if (!street) continue;
    if (street->m_headerRect.Contains(x, y)) return found(street, street->m_headerRect);
    for (CNodeB* h : street->m_children) {
      auto* home = As<CHome>(h);
      if (!home) continue;
      if (home->m_rect.Contains(x, y)) return found(home, home->m_rect);
      for (CNodeB* l : home->m_children)
        if (auto* lift = As<CLift>(l); lift && lift->m_cellRect.Contains(x, y))
          return found(lift, lift->m_cellRect);
    }
  }
  return nullptr;
}

CLift* CPunct::HitLift(std::int32_t x, std::int32_t y, PanelRect* rect) const {
  if (!m_streetPanelLaidOut) return nullptr;
  // Houses and headers are ignored, unlike in HitTest. The casts are unchecked, so the point's
  // children and their children must be CNodeTreeB nodes.
  for (CNodeB* s : m_children)
    for (CNodeB* h : static_cast<CNodeTreeB*>(s)->m_children)
      for (CNodeB* l : static_cast<CNodeTreeB*>(h)->m_children)
        if (auto* lift = As<CLift>(l); lift && lift->m_cellRect.Contains(x, y)) {
          if (rect) *rect = lift->m_cellRect;
          return lift;
        }
  return nullptr;
}

CPanelEntry* CPunct::HitPanelEntry(std::int32_t x, std::int32_t y, PanelRect* rect) {
  if (!m_streetPanelLaidOut) return nullptr;
  return m_panelMap.Hit(x, y, rect);
}

CStreet* CPunct::HitStreet(std::int32_t x, std::int32_t y) const {
  if (!m_streetPanelLaidOut) return nullptr;
  // Tests the whole area, so a point in a street's spare cell finds the street although HitTest
  // finds no node there.
  for (CNodeB* s : m_children)
    if (auto* street = As<CStreet>(s); street && street->m_areaRect.Contains(x, y)) return street;
  return nullptr;
}

// ---- tree order ----

void CPunct::SortStreetsByTree(const IAddressTree& tree) {
  // One call orders the whole point: numbering a street sorts its houses, and numbering a house
  // sorts its lifts. If the point's item is 0 or has no children, the present order stays.
  if (!NumberByTree<CStreet>(tree, m_treeItem, kTypeStreet,
                             [&tree](CStreet& street) { SortStreetItems(street, tree); }))
    return;
  SortByTreeNumber<CStreet>(m_children);
}

void CPunct::SortStreetItems(CStreet& street, const IAddressTree& tree) {
  // The early return also skips the sort name, so a street whose item has no children keeps the
  // name it had.
  if (!NumberByTree<CHome>(tree, street.m_treeItem, kTypeHome,
                           [&tree](CHome& home) { home.SortLiftItems(tree); }))
    return;
  SortByTreeNumber<CHome>(street.m_children);
  street.m_sortName = SortName(street.Name);
}

void CHome::SortLiftItems(const IAddressTree& tree) {
  if (!NumberByTree<CLift>(tree, m_treeItem, kTypeLift, [](CLift&) {})) return;
  SortByTreeNumber<CLift>(m_children);
  m_sortName = HouseSortName(Name);
}

// ---- automatic groups ----

bool CPunct::AutoBuildGroups(std::int32_t width, std::int32_t height, bool oneRow) {
  // Reorders the children by name in place, replacing any tree order, even when the method later
  // returns false.
  StableSortChildrenByName(*this);
  std::vector<CStreet*> streets;
  for (CNodeB* s : m_children) {
    auto* street = As<CStreet>(s);
    if (!street) continue;
    StableSortChildrenByName(*street);
    for (CNodeB* h : street->m_children)
      if (auto* home = As<CHome>(h)) StableSortChildrenByName(*home);
    streets.push_back(street);
  }
  const double factor = height == 0 ? 0.0 : static_cast<double>(width) / height;

  CPlaceGrid grid;
  std::int64_t total = 0;
  for (CStreet* street : streets) {
    grid.PackBlocks(*street, oneRow, factor);
    total += std::int64_t{street->m_blockWidth} * street->m_blockHeight;
  }
  // A first guess with the view's proportions: 50 block cells in 800 x 400 give sqrt(50 * 2) = 10
  // columns and 5 rows. The minimum of 1 keeps the next division valid.
  std::int32_t columns = std::max(Trunc32(std::sqrt(std::max(0.0, static_cast<double>(total) * factor))), 1);
  std::int32_t rows = Clamp32(CeilDiv(total, columns));

  // Sorted as a copy, so that the largest blocks are placed first while the groups below are still
  // created in name order. Streets of equal area stay in name order.
  std::vector<CStreet*> order = streets;
  std::stable_sort(order.begin(), order.end(), [](const CStreet* a, const CStreet* b) {
    return std::int64_t{a->m_blockWidth} * a->m_blockHeight >
           std::int64_t{b->m_blockWidth} * b->m_blockHeight;
  });
  std::vector<CPlaceGrid::Block> blocks;
  for (const CStreet* s : order) blocks.push_back({s->m_blockWidth, s->m_blockHeight});
  grid.Reset(0, 0);
  grid.PlaceInTries(blocks.data(), blocks.size(), columns, rows, 1);
  // blocks[i] belongs to order[i], so the positions are handed back by index; a negative column
  // means the street found no place.
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i]->m_blockCol = blocks[i].column;
    order[i]->m_blockRow = blocks[i].row;
  }

  // These tests come before the old groups are removed, so a view that is too small leaves them in
  // place.
  if (columns < 1 || rows < 1) return false;
  std::int32_t s = std::min(width / columns, height / rows);
  if (s > kMaxGroupCell) s = kMaxGroupCell;
  if (s < kMinCell) return false;

  while (!RootGroup.SubGroups.empty()) RootGroup.SubGroups.RemoveGroup(RootGroup.SubGroups.back().get());
  SizeLiftGrp = {s, s};
  const auto newGroup = [this](CGroupVector& into, std::unique_ptr<CGroupB> group, const std::wstring& name,
                               std::uint32_t colour, const PanelRect& rect) -> CGroupB& {
    // House groups also take their number from the root's list, not from the street group that
    // holds them.
    group->Number = RootGroup.SubGroups.MaxNumber() + 1;
    group->Rect = rect;
    group->Name = name;
    group->Color = colour;
    group->m_modified = true;
    // Taken before the move empties `group`. The reference outlives growth of the vector because
    // the group is a separate heap object.
    CGroupB& added = *group;
    into.push_back(std::move(group));
    added.XMLCreate();
    return added;
  };
  for (CStreet* street : streets) {
    if (street->m_blockCol < 0) continue;
    const std::int64_t c = street->m_blockCol, r = street->m_blockRow;
    CGroupB& streetGroup =
        newGroup(RootGroup.SubGroups, CreateGroup(), street->Name, kStreetColour,
                 Rect(c * s, r * s, (c + street->m_blockWidth) * s, (r + street->m_blockHeight) * s));
    for (CNodeB* h : street->m_children) {
      auto* home = As<CHome>(h);
      if (!home) continue;
      if (home->m_blockCol < 0) {
        // The street group's element was already created with the normal colour, so the change has
        // to be saved again.
        streetGroup.Color = kCrowdedStreetColour;
        streetGroup.XMLSave();
        continue;
      }
      // Measured from the street group, whose own position is not added. With s = 64, block column
      // 2 gives 128 + 32 = 160 and block row 1 gives 64 + 48 = 112.
      const std::int64_t left = home->m_blockCol * std::int64_t{s} + s / 2;
      const std::int64_t top = home->m_blockRow * std::int64_t{s} + 3 * s / 4;
      CGroupB& houseGroup =
          newGroup(streetGroup.SubGroups, streetGroup.CreateGroup(), home->Name, kHouseColour,
                   Rect(left, top, left + std::int64_t{home->m_blockWidth} * s,
                        top + std::int64_t{home->m_blockHeight} * s));
      for (CNodeB* l : home->m_children) {
        auto* lift = As<CLift>(l);
        if (!lift) continue;
        auto member = houseGroup.CreateMember();
        member->GUID = lift->GUID;
        member->Lift = lift;
        // The same half-cell and three-quarter-cell margins as for the house, this time from the
        // lift's own block position.
        member->Point = {Clamp32(std::int64_t{lift->m_blockCol} * s + s / 2),
                         Clamp32(std::int64_t{lift->m_blockRow} * s + 3 * s / 4)};
        member->m_modified = true;
        houseGroup.AddMember(std::move(member))->XMLCreate();
      }
    }
  }
  return true;
}
