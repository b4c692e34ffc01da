/*
 * Decides what the list of unviewed faults shows for a lift and what its menu commands and double
 * click do. Icon, text and order come from the lift alone, so the same lift state gives the same
 * row. Commands work through the rows interface: a row is deleted first, then its lift may leave
 * the alarm list, which can close the window. Because of that, the exclusion loops check after
 * each row whether the rows still exist and stop if they do not.
 */
#include "console/config/NewErrRows.h"

#include "common/link/errors/ErrorXML.h"
#include "common/link/netdoc/Disp.h"
#include "common/link/netdoc/Slot.h"
#include "console/model/AlarmList.h"
#include "console/model/Lift.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace vexo {

namespace {

// The slot faults an intercom-only device reports (byte * 6 + bit) and their texts, in the order
// in which the first one set names the row.
struct SlotFault {
  // Counts from 0: fault 14 is byte 2, bit 2 (2 * 6 + 2), and 24 is byte 4, bit 0.
  int fault;
  std::uint32_t text;
};
constexpr SlotFault kSlotFaults[] = {{14, 33108}, {15, 33110}, {24, 34347}, {16, 33116}, {3, 33106}};

// Counts from 0 within the kind's three pictures.
constexpr int kIconColumn = 1;

}  // namespace

bool NewErrIsSlot(const CLift& lift) { return lift.IsLineController(); }

std::int32_t NewErrKindIcon(std::int32_t kind) { return CLift::StateIconResource(false, kind, kIconColumn); }

std::int32_t NewErrRowIcon(const CLift& lift) { return NewErrKindIcon(lift.GetAlarmKind()); }

std::wstring NewErrSlotText(const CLift& lift) {
  const CSlot* slot = lift.CDev::Slot;
  if (!slot) return {};
  // Both numbers stay 0 in the text when the slot has no UM, and subNet also when the UM has no
  // Pult.
  std::int32_t subNet = 0, um = 0;
  if (slot->UM) {
    um = slot->UM->Number;
    if (slot->UM->Pult) subNet = slot->UM->Pult->Number;
  }
  // The first match wins, so the order of the table is the priority: with faults 3 and 16 both
  // set, the text of 16 is returned.
  for (const SlotFault& f : kSlotFaults)
    if (slot->m_faults.Test(f.fault)) return Format(StrFromRes(f.text), subNet, um, slot->Number);
  return {};
}

// A slot in which none of the listed faults is set falls back to the display name, so its row does
// not go blank for that reason.
std::wstring NewErrRowText(const CLift& lift) {
  if (NewErrIsSlot(lift)) {
    std::wstring slot = NewErrSlotText(lift);
    if (!slot.empty()) return slot;
  }
  return lift.GetDisplayName2();
}

std::int32_t NewErrRowKind(const CLift* lift) { return lift ? lift->GetAlarmKind() : kNoLiftKind; }

bool NewErrRowLess(const CLift* a, const CLift* b) {
  const std::int32_t ka = NewErrRowKind(a), kb = NewErrRowKind(b);
  if (ka != kb) return ka < kb;
  // Reached with equal kinds only. Two rows without lifts count as equal, which keeps this a valid
  // ordering for a sort and keeps null out of the name compare below.
  if (!a || !b) return false;
  // The window sorts its rows at every new alarm: no UTF-16 copies of the names for each compare.
  return LessInUtf16(a->GetDisplayName2(), b->GetDisplayName2());
}

// With one row selected out of five and its image known, the menu has three items: this row,
// similar rows, all rows. With an unknown image the middle one is left out, as there is nothing to
// compare by. Two or more selected rows give a single item.
std::vector<NewErrMenuItem> NewErrMenu(int selected, bool firstHasLift, int rowCount, bool imageKnown) {
  if (selected <= 0 || !firstHasLift) return {};
  if (selected >= 2) return {{kCmdExcludeSelected, kCmdExcludeSelected}};
  std::vector<NewErrMenuItem> menu{{kCmdExcludeSelected, kStrExcludeOneSelected}};
  if (rowCount > 1) {
    if (imageKnown) menu.push_back({kCmdExcludeSimilar, kCmdExcludeSimilar});
    menu.push_back({kCmdExcludeAll, kCmdExcludeAll});
  }
  return menu;
}

// An intercom-only device leaves the alarm list whatever its kind. For other lifts a call stays
// there although its row goes.
bool NewErrExcludeLeavesAlarmList(const CLift& lift) {
  return lift.Addr == CDev::kIntercomOnly || lift.GetAlarmKind() != CAlarmList::kKindCall;
}

namespace {

// Deletes the row and, unless it is a call of a lift unit, takes its lift off the alarm list
// (which may close the window with its last row). False once the rows are gone.
bool ExcludeRow(int row, INewErrListRows& rows, CAlarmList& alarms, INewErrListActions& actions) {
  // Fetched before the delete, because afterwards the same index means the next row.
  CLift* lift = rows.RowLift(row);
  rows.DeleteRow(row);
  if (lift && NewErrExcludeLeavesAlarmList(*lift)) {
    if (const std::size_t at = alarms.Find(*lift); at != CAlarmList::kNotFound) {
      alarms.Remove(at);
      actions.RedrawLift(*lift);
    }
  }
  return !rows.Gone();
}

}  // namespace

void NewErrExclude(std::uint32_t command, INewErrListRows& rows, CAlarmList& alarms,
                   INewErrListActions& actions, int similarImage) {
  if (rows.Gone()) return;
  switch (command) {
    case kCmdExcludeSelected:
      // Asked anew after each delete, since the remaining rows move up. The loop relies on
      // DeleteRow taking the selected row away.
      for (int row = rows.FirstSelected(); row >= 0; row = rows.FirstSelected())
        if (!ExcludeRow(row, rows, alarms, actions)) return;
      break;
    case kCmdExcludeSimilar:
      // The index moves on only past rows that stay. With images 3, 5, 3 and similarImage 3, row 0
      // is deleted, the 5 is then at row 0 and is passed, and the last 3 is deleted at row 1.
      for (int row = 0; row < rows.RowCount();) {
        if (rows.RowImage(row) != similarImage) {
          ++row;
          continue;
        }
        if (!ExcludeRow(row, rows, alarms, actions)) return;
      }
      break;
    case kCmdExcludeAll:
      // The count is taken once, and row 0 is deleted that many times as the rest move up.
      for (int n = rows.RowCount(); n > 0; --n)
        if (!ExcludeRow(0, rows, alarms, actions)) return;
      break;
    default:
      break;
  }
}

NewErrClick NewErrDoubleClick(INewErrListRows& rows, CAlarmList& alarms, INewErrListActions& actions) {
  const int row = rows.FirstSelected();
  if (row < 0) return NewErrClick::kDefault;
  CLift* lift = rows.RowLift(row);
  // A row without a lift has nothing to open, so the double click just removes it. The window is
  // cancelled only if that was the last row and automatic closing is on.
  if (!lift) {
    rows.DeleteRow(row);
    if (actions.AutoClose() && rows.RowCount() == 0) {
      actions.CancelOwner();
      return NewErrClick::kClosed;
    }
    return NewErrClick::kRowDeleted;
  }
  if (NewErrIsSlot(*lift)) {
    alarms.Drop(*lift, false);
    return NewErrClick::kDropped;
  }
  actions.BlinkViews(*lift);
  actions.RunDrivLift(*lift);
  return NewErrClick::kOpened;
}

}  // namespace vexo
