// The check-point dialog offscreen over a scripted selection: loading, refusal, the marks and
// deletions of the list, the grid of the row clicked, and a screenshot of each grid layout.
#include "console/app/dialogs/JurnikDlg.h"

#include <map>

#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "console/app/dialogs/tests/DialogTestSupport.h"
#include "console/model/Lift.h"
#include "console/views/OwnerDrawn.h"
#include "console/views/RecordsList.h"

namespace {

using vexo::OleDate;
using vexo::views::CheckPointData;
using vexo::views::CRecordsList;

constexpr std::int32_t kLift = 12;

// A selection held in memory. It ignores the dates asked for, and its count of closes tells the
// tests that loading is over.
class Source : public vexo::views::ICheckPointSource {
 public:
  // The count is filled in even when the selection is refused, so the caller has to go by the
  // return value.
  bool Open(std::int32_t lift, const OleDate&, const OleDate&, std::uint32_t& count) override {
    opened = lift;
    count = static_cast<std::uint32_t>(records.size());
    return !refuse;
  }
  bool Fetch(std::int32_t, std::uint32_t) override { return true; }
  // Indexes start at 1, so index 1 reads records[0]; 0 or an index past the end makes at() throw.
  // Record n is stamped 45000 + n, which gives each row its own time.
  std::optional<CheckPointData> Read(std::uint32_t index, std::int32_t) override {
    const auto& d = records.at(index - 1);
    return CheckPointData{kLift, OleDate(45000.0 + index), static_cast<std::uint32_t>(d.size()), d};
  }
  void Close() override { ++closed; }
  std::vector<std::vector<std::uint8_t>> records;
  bool refuse = false;
  std::int32_t opened = 0;
  int closed = 0;
};

// Like a real long record: the code, then five groups of three bytes. The first byte of a group is
// low shifted by k and cut to 8 bits, so 0x81 becomes 0x02 for k = 1. The other two are 0x21 * k
// and 12 * k, giving 0x84 and 48 in the last group.
std::vector<std::uint8_t> Long(std::uint8_t code, std::uint8_t low) {
  std::vector<std::uint8_t> d(16, 0);
  d[0] = code;
  for (int k = 0; k < 5; ++k) {
    d[1 + 3 * k] = static_cast<std::uint8_t>(low << k);
    d[2 + 3 * k] = static_cast<std::uint8_t>(0x21 * k);
    d[3 + 3 * k] = static_cast<std::uint8_t>(12 * k);
  }
  return d;
}

// The source is filled before the dialog is built on it. The dialog is the last member, so it is
// destroyed while the source still exists.
struct Dialog {
  explicit Dialog(std::vector<std::vector<std::uint8_t>> records, bool refuse = false) : lift(nullptr) {
    lift.IdDB = kLift;
    source.records = std::move(records);
    source.refuse = refuse;
    CJurnikDlg::Parts parts;
    parts.source = &source;
    parts.now = [] { return OleDate(45200.0); };
    parts.info = [this](const std::wstring& t) { infos.push_back(t); };
    dlg = std::make_unique<CJurnikDlg>(lift, parts);
    dlg->show();
  }
  CRecordsList& List() { return dlg->List(); }
  QRect RowRect(int row) { return List().visualItemRect(List().topLevelItem(row)); }
  void Click(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The click goes to the viewport because visualItemRect gives its rectangle in the viewport's
    // coordinates.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, mods, RowRect(row).center());
  }
  CLift lift;
  Source source;
  std::vector<std::wstring> infos;
  std::unique_ptr<CJurnikDlg> dlg;
};

TEST(JurnikDlg, FirstTickLoadsTheLastRecordOnTop) {
  Dialog d({Long(3, 1), {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}});
  // Showing the dialog loads nothing yet; the rows arrive once events are pumped.
  EXPECT_EQ(d.List().topLevelItemCount(), 0);
  ASSERT_TRUE(dialogtest::PumpUntil([&] { return d.source.closed == 1; }));
  EXPECT_EQ(d.source.opened, kLift);
  ASSERT_EQ(d.List().topLevelItemCount(), 2);
  // Record 2 (short form, flag bit 12) on top, record 1 below.
  EXPECT_EQ(d.List().topLevelItem(0)->text(0).toStdWString(), L"Авария главного привода по УКСЛ");
  EXPECT_EQ(d.List().topLevelItem(1)->text(0).toStdWString(), L" Многократный реверс дверей");
  EXPECT_EQ(d.List().topLevelItem(1)->text(1).toStdWString(), vexo::views::TimeText(OleDate(45001.0)));
  // Picture 0 is what a freshly loaded row carries. The tests below see 1 on a marked row and -1
  // on a plain one.
  EXPECT_EQ(d.List().PictureAt(0), 0);
  EXPECT_TRUE(d.infos.empty());
  EXPECT_TRUE(d.dlg->isVisible());
  EXPECT_FALSE(d.List().header()->sectionsClickable());
}

TEST(JurnikDlg, RefusedSelectionTellsAndCloses) {
  Dialog d({}, true);
  ASSERT_TRUE(dialogtest::PumpUntil([&] { return !d.dlg->isVisible(); }));
  EXPECT_EQ(d.infos, (std::vector<std::wstring>{L"Данные не обнаружены"}));
  EXPECT_EQ(d.dlg->result(), QDialog::Rejected);
}

// A selection of no records is still opened and closed like any other. Unlike a refusal, it brings
// no message and leaves the dialog open.
TEST(JurnikDlg, NoRecordStaysOpenAndEmpty) {
  Dialog d({});
  ASSERT_TRUE(dialogtest::PumpUntil([&] { return d.source.closed == 1; }));
  QApplication::processEvents();
  EXPECT_TRUE(d.dlg->isVisible());
  EXPECT_EQ(d.List().topLevelItemCount(), 0);
  EXPECT_TRUE(d.infos.empty());
}

TEST(JurnikDlg, DoubleClickMarksThenLeavesPlain) {
  Dialog d({Long(3, 1)});
  ASSERT_TRUE(dialogtest::PumpUntil([&] { return d.List().topLevelItemCount() == 1; }));
  const QPoint at = d.RowRect(0).center();
  d.Click(0);  // a real double click begins with a press that selects the row
  QTest::mouseDClick(d.List().viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(d.List().PictureAt(0), 1);
  EXPECT_FALSE(d.List().RecordAt(0)->isNew);
  // The second double click takes the mark away but does not make the record new again: the
  // picture goes 0, 1, -1.
  QTest::mouseDClick(d.List().viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(d.List().PictureAt(0), -1);
  EXPECT_FALSE(d.List().RecordAt(0)->marked);
}

TEST(JurnikDlg, PopupCommandsWorkOnTheSelection) {
  Dialog d({Long(1, 1), Long(2, 1), Long(3, 1), Long(4, 1), Long(5, 1)});
  ASSERT_TRUE(dialogtest::PumpUntil([&] { return d.List().topLevelItemCount() == 5; }));
  CRecordsList& list = d.List();
  std::vector<std::vector<int>> menus;
  int pick = 0;
  // Stands in for the popup menu: it notes the commands offered and returns pick as the choice.
  // pick is captured by reference, so it has to be set before the right click that opens the menu;
  // 0 chooses nothing.
  list.SetPopup([&](const std::vector<CRecordsList::MenuItem>& items, const QPoint&) {
    std::vector<int> ids;
    for (const auto& i : items) ids.push_back(i.command);
    menus.push_back(ids);
    return pick;
  });
  d.Click(1);
  d.Click(2, Qt::ControlModifier);
  d.Click(4, Qt::ControlModifier);  // rows 1, 2 and 4 selected, the mark on 4
  pick = CRecordsList::kCmdMarkOld;
  QTest::mouseClick(list.viewport(), Qt::RightButton, Qt::NoModifier, d.RowRect(4).center());
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0], (std::vector<int>{12008, 12011, 12007}));
  // The command reaches all three selected rows, and the two outside the selection keep their
  // picture.
  for (int row : {1, 2, 4}) EXPECT_EQ(list.PictureAt(row), -1) << row;
  EXPECT_EQ(list.PictureAt(0), 0);
  EXPECT_EQ(list.PictureAt(3), 0);

  pick = CRecordsList::kCmdMark;
  QTest::mouseClick(list.viewport(), Qt::RightButton, Qt::NoModifier, d.RowRect(4).center());
  // The menu follows the state of the rows. 12008 is gone now that the selected rows are no longer
  // new, and once row 4 is marked 12009 stands in the place of 12011.
  EXPECT_EQ(menus.back(), (std::vector<int>{12011, 12007}));
  EXPECT_EQ(list.PictureAt(4), 1);
  pick = 0;
  QTest::mouseClick(list.viewport(), Qt::RightButton, Qt::NoModifier, d.RowRect(4).center());
  EXPECT_EQ(menus.back(), (std::vector<int>{12009, 12007}));

  // Rows 1, 2 and 4 go; the codes 5 4 3 2 1 stand from the top, so 5 and 2 are left.
  for (int row = 0; row < 5; ++row) list.topLevelItem(row)->setSelected(row == 1 || row == 2 || row == 4);
  list.Command(CRecordsList::kCmdDelete);
  ASSERT_EQ(list.topLevelItemCount(), 2);
  EXPECT_EQ(list.RecordAt(0)->code, 5u);
  EXPECT_EQ(list.RecordAt(1)->code, 2u);
}

TEST(JurnikDlg, ClickShowsTheRowInTheGridWithAScreenshotOfEachLayout) {
  // Twelve bytes make a short record, which the grid shows in its flag layout. Being the last
  // record it lands in row 0, above the long one in row 1.
  std::vector<std::uint8_t> flags = {0x20, 0x3D, 0x15, 0x2A, 0x3F, 0, 0x11, 0x0F, 1, 0x10, 0x08, 0};
  Dialog d({Long(17, 0x81), flags});
  ASSERT_TRUE(dialogtest::PumpUntil([&] { return d.List().topLevelItemCount() == 2; }));
  // The grid has no values until a row is picked, so the pointer is null after loading.
  EXPECT_EQ(d.dlg->Grid().Values(), nullptr);
  d.Click(1);
  ASSERT_NE(d.dlg->Grid().Values(), nullptr);
  EXPECT_FALSE(d.dlg->Grid().Values()->flagLayout);
  // This agrees with the last byte of group k = 2, which is 12 * 2 = 24, shown in tenths.
  EXPECT_EQ(d.dlg->Grid().Values()->values[2], L"2.4");
  dialogtest::SaveScreenshot(*d.dlg, "jurnik_table.png");
  // A key moves the selection up, and the grid follows.
  QTest::keyClick(&d.List(), Qt::Key_Up);
  EXPECT_TRUE(d.dlg->Grid().Values()->flagLayout);
  dialogtest::SaveScreenshot(*d.dlg, "jurnik_flags.png");
}

}  // namespace
