#pragma once
// What the list of the window of unviewed faults shows and does, without its widgets: a row's
// icon (one per alarm kind) and text (an intercom-only device names the first failing part of its
// slot), the order of the rows, the context menu, the exclusion of rows and the double click.
// Qt-free; GUI thread only (the alarm list calls the window under "LockErrDlg").
#include <cstdint>
#include <string>
#include <vector>

class CAlarmList;
class CLift;

namespace vexo {

// Commands of the list's menu; their texts are the strings of the same number, but the exclusion
// of a single selected row reads 34052.
inline constexpr std::uint32_t kCmdExcludeSelected = 34034;
inline constexpr std::uint32_t kStrExcludeOneSelected = 34052;
inline constexpr std::uint32_t kCmdExcludeSimilar = 34053;
inline constexpr std::uint32_t kCmdExcludeAll = 34054;
// The kind a row without a lift sorts by: after every real kind.
inline constexpr std::int32_t kNoLiftKind = 100;

// The icon resource of an alarm kind 0 to 12 (the second picture of the kind's triple), or the
// default picture.
std::int32_t NewErrKindIcon(std::int32_t kind);
// The lift's state picture (an icon resource number): that of its alarm kind.
std::int32_t NewErrRowIcon(const CLift& lift);
std::wstring NewErrRowText(const CLift& lift);
// The first failing part of an intercom-only device's slot, in the order 60 V source, emergency
// power, voice codec, battery, line; empty when none fails or the device has no slot.
std::wstring NewErrSlotText(const CLift& lift);
// An intercom-only device: a line controller's slot standing in the alarm list.
bool NewErrIsSlot(const CLift& lift);

std::int32_t NewErrRowKind(const CLift* lift);
// Kind ascending, then the display names by UTF-16 code units.
bool NewErrRowLess(const CLift* a, const CLift* b);

struct NewErrMenuItem {
  std::uint32_t command = 0;
  std::uint32_t text = 0;
  bool operator==(const NewErrMenuItem&) const = default;
};
// The menu for the selection: its size, whether its first row has a lift, the list's row count
// and whether the single row's image could be read. Empty: no menu.
std::vector<NewErrMenuItem> NewErrMenu(int selected, bool firstHasLift, int rowCount, bool imageKnown);

// Whether excluding the lift's row also takes it off the alarm list: not a call of a lift unit.
bool NewErrExcludeLeavesAlarmList(const CLift& lift);

// The rows as the commands see them. Gone: the owner window went away in the middle of a command
// (the alarm list closed it with its last row); nothing else may then be touched.
class INewErrListRows {
 public:
  virtual ~INewErrListRows() = default;
  virtual bool Gone() const = 0;
  virtual int RowCount() const = 0;
  virtual CLift* RowLift(int row) const = 0;
  virtual int RowImage(int row) const = 0;
  // The first selected row in row order, -1 for none.
  virtual int FirstSelected() const = 0;
  virtual void DeleteRow(int row) = 0;
};

// What the list reaches outside itself.
class INewErrListActions {
 public:
  virtual ~INewErrListActions() = default;
  // The root's AvtoCloseNewErr.
  virtual bool AutoClose() const = 0;
  // The owner window's cancel.
  virtual void CancelOwner() = 0;
  virtual void BlinkViews(CLift& lift) = 0;
  virtual void RunDrivLift(CLift& lift) = 0;
  virtual void RedrawLift(CLift& lift) = 0;
};

// Nothing outside: a list that is not wired yet.
class NewErrListActionsNone final : public INewErrListActions {
 public:
  bool AutoClose() const override { return false; }
  void CancelOwner() override {}
  void BlinkViews(CLift&) override {}
  void RunDrivLift(CLift&) override {}
  void RedrawLift(CLift&) override {}
};

// Runs one of the three exclusion commands; similarImage is the image of the row last
// right-clicked alone. Stops as soon as the rows are gone.
void NewErrExclude(std::uint32_t command, INewErrListRows& rows, CAlarmList& alarms,
                   INewErrListActions& actions, int similarImage);

enum class NewErrClick { kDefault, kRowDeleted, kClosed, kDropped, kOpened };
// The double click on the first selected row; kDefault when none is selected.
NewErrClick NewErrDoubleClick(INewErrListRows& rows, CAlarmList& alarms, INewErrListActions& actions);

}  // namespace vexo
