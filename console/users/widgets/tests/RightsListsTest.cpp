// The rights grids offscreen in a small host that plays their owner dialog: clicks by the mouse,
// the marks and the changed flag, the painted colours of both shadings (screenshots under the
// build folder) and what each grid repaints after a click.
#include <QApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "console/users/widgets/RightsLists.h"

namespace {

using namespace vexo::rights;

void Screenshot(QWidget& window, const char* name) {
  const auto folder = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
}

// The owner: the 23 rights in code order, one column per group (or user).
class Host : public QWidget {
 public:
  // The list leaves the unique_ptr and gets this widget as its parent, which deletes it from then
  // on. Its columns must be set before the names are filled in.
  Host(std::unique_ptr<RightsList> list, int columns) : m_list(list.release()) {
    m_list->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    QStringList headers{QStringLiteral("Право")};
    QList<int> widths{330};
    for (int c = 1; c < columns; ++c) {
      headers << QString::number(c);
      widths << (c <= 2 ? 70 : 26);
    }
    m_list->SetColumns(headers, widths);
    QStringList names;
    // The names come from consecutive string resources, 42073 for row 0 up to 42095 for row 22.
    for (int r = 0; r < kRowCount; ++r) names << QString::fromStdWString(StrFromRes(42073 + r));
    m_list->SetRightNames(names);
    m_list->verticalHeader()->setDefaultSectionSize(20);
    // Changed must report the clicks of the test and nothing from the filling above.
    m_list->ClearChanged();
    // Large enough to show every cell without scrolling, as Click and Painted do not scroll. With
    // 34 columns that is 330 + 140 + 31 * 26 + 30 = 1306 wide, and 23 * 20 + 60 = 520 high.
    resize(330 + 2 * 70 + (columns - 3) * 26 + 30, 23 * 20 + 60);
    show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
  }
  RightsList& List() { return *m_list; }
  void Click(int row, int column) {
    const QRect cell = m_list->visualRect(m_list->model()->index(row, column));
    // A failed assertion leaves only this method; the calling test runs on with the failure
    // recorded.
    ASSERT_TRUE(cell.isValid());
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, cell.center());
  }
  // A pixel near the cell's corner, clear of the mark and the grid lines.
  QColor Painted(const QImage& image, int row, int column) {
    const QRect cell = m_list->visualRect(m_list->model()->index(row, column));
    // The image shows the whole host, so the cell's place in the viewport is mapped to the host
    // first.
    const QPoint at = m_list->viewport()->mapTo(this, cell.topLeft() + QPoint(4, 4));
    // A grabbed image is measured in device pixels, so the point is scaled on screens with a ratio
    // other than 1.
    return image.pixelColor(at * image.devicePixelRatio());
  }
  // One character per row: "." for no mark, "X" for the plain mark, "v" for any other text. Access
  // and right 7 marked read "v......v" followed by dots.
  std::string Marks(int column) const {
    std::string out;
    for (int r = 0; r < kRowCount; ++r) {
      const QTableWidgetItem* cell = m_list->item(r, column);
      out += cell && !cell->text().isEmpty() ? (cell->text() == QStringLiteral("X") ? 'X' : 'v') : '.';
    }
    return out;
  }

 private:
  RightsList* m_list;
};

// Records the regions the list's cells are repainted in.
class PaintSpy : public QObject {
 public:
  // A table paints its cells on the viewport, not on the view itself, so the filter has to sit
  // there.
  explicit PaintSpy(QWidget* viewport) { viewport->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    // Several paint events may follow one click, so their regions are added up; returning false
    // lets the painting go on.
    if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
    return false;
  }
  QRegion painted;
};

}  // namespace

// The steps run in order on one grid, each starting from the marks the one before it left. Marking
// a right brings access, unmarking it leaves access in place, and unmarking access clears the
// column, here right 22 too. Both grids must follow the same rules, and column 2 must stay empty
// throughout.
TEST(RightsLists, MouseClicksToggleByTheRules) {
  struct Step {
    const char* name;
    int row, column;
    const char* column1;
  };
  //                     rows 0..22
  const Step steps[] = {
      {"names column", 7, 0, "......................."},
      {"empty access", 0, 1, "v......................"},
      {"access again", 0, 1, "......................."},
      {"switch-on brings access", 7, 1, "v......v..............."},
      {"another right", 22, 1, "v......v..............v"},
      {"switch-on away", 7, 1, "v.....................v"},
      {"access away takes all", 0, 1, "......................."},
  };
  for (const bool groups : {true, false}) {
    SCOPED_TRACE(groups ? "groups" : "users");
    std::unique_ptr<RightsList> list;
    if (groups)
      list = std::make_unique<CListRightGroups>(false);
    else
      list = std::make_unique<CListRightUsers>(false);
    Host host(std::move(list), 3);
    for (const auto& s : steps) {
      SCOPED_TRACE(s.name);
      // Cleared before each click so that the flag speaks for this step alone; a click on the
      // names column must leave it false.
      host.List().ClearChanged();
      host.Click(s.row, s.column);
      EXPECT_EQ(host.Marks(1), s.column1);
      EXPECT_EQ(host.Marks(2), ".......................");
      EXPECT_EQ(host.List().Changed(), s.column != 0);
      EXPECT_EQ(host.List().item(7, 0)->text(), QStringLiteral("включение лифта"));
    }
  }
}

TEST(RightsLists, PlainMarksShowAnX) {
  Host host(std::make_unique<CListRightUsers>(true), 3);
  host.Click(8, 2);
  // Right 8 is marked and brings access in row 0, both as "X".
  EXPECT_EQ(host.Marks(2), "X.......X..............");
  EXPECT_EQ(host.List().MarkText(), QStringLiteral("X"));
}

// Columns 1 and 33 get the same clicks, but only column 1 may turn grey; column 33 keeps the
// parity colours despite its marks. Column 2, without marks, and the names in column 0 stay plain
// as well.
TEST(RightsLists, TheGroupsGridShadesWhatControlAndSettingsImply) {
  const QColor white(255, 255, 255), yellow(255, 255, 192), greyOdd(224, 224, 224), greyEven(192, 192, 192);
  struct Case {
    const char* name;
    int markedRow;  // with access, in columns 1 and 33
    const char* shot;
    const char* rows;  // "." parity colour, "#" grey, rows 0..22
  };
  const Case cases[] = {
      {"control", 1, "RightGroupsControl.png", "...######.#.#.#.#.#.###"},
      {"settings", 2, "RightGroupsSettings.png", ".#.####################"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(std::make_unique<CListRightGroups>(false), 34);
    host.Click(c.markedRow, 1);
    host.Click(c.markedRow, 33);
    QApplication::processEvents();
    Screenshot(host, c.shot);
    const QImage image = host.grab().toImage();
    for (int r = 0; r < kRowCount; ++r) {
      SCOPED_TRACE(r);
      const bool even = r % 2 == 0;
      const QColor parity = even ? yellow : white;
      // Grey keeps the alternation of rows. With control marked, row 4 is 192 and row 3 is 224,
      // while row 9 is not implied and stays white.
      EXPECT_EQ(host.Painted(image, r, 1), c.rows[r] == '#' ? (even ? greyEven : greyOdd) : parity);
      EXPECT_EQ(host.Painted(image, r, 0), parity);
      EXPECT_EQ(host.Painted(image, r, 2), parity);
      EXPECT_EQ(host.Painted(image, r, 33), parity);
    }
  }
}

// Settings are marked in column 1, which would grey nearly the whole column in the groups grid;
// here each row must still show yellow or white by its parity.
TEST(RightsLists, TheUsersGridHasTheParityOnlyAndRepaintsOnlyWhatChanged) {
  Host users(std::make_unique<CListRightUsers>(false), 5);
  users.Click(2, 1);
  QApplication::processEvents();
  Screenshot(users, "RightUsers.png");
  const QImage image = users.grab().toImage();
  for (int r = 0; r < kRowCount; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(users.Painted(image, r, 1), r % 2 == 0 ? QColor(255, 255, 192) : QColor(255, 255, 255));
  }

  // A click that marks "настройка" and access in a fresh grid repaints those two cells in the
  // users grid and the whole list in the groups grid, whose shading follows.
  const auto repainted = [](Host& host) {
    // The view repaints the cell it leaves as current; the click's cell is current already.
    host.List().setCurrentCell(2, 3);
    QApplication::processEvents();
    // The spy starts after pending events are handled, so the painting from showing the window and
    // moving the current cell is not counted.
    PaintSpy spy(host.List().viewport());
    host.Click(2, 3);
    QApplication::processEvents();
    return spy.painted;
  };
  Host fresh(std::make_unique<CListRightUsers>(false), 5);
  RightsList& list = fresh.List();
  QRegion changed;
  // Rows 0 and 2 change together, since the first mark brings access. One pixel on each side is
  // allowed for the grid lines.
  for (const int r : {0, 2}) changed += list.visualRect(list.model()->index(r, 3)).adjusted(-1, -1, 1, 1);
  const QRegion usersPainted = repainted(fresh);
  EXPECT_EQ(fresh.Marks(3), "v.v....................");
  EXPECT_FALSE(usersPainted.isEmpty());
  // What was painted outside the two cells; an empty rectangle means that nothing was.
  const QRect beyond = (usersPainted - changed).boundingRect();
  EXPECT_TRUE(beyond.isEmpty()) << "painted beyond the cells: " << beyond.x() << "," << beyond.y() << " "
                                << beyond.width() << "x" << beyond.height();
  Host groups(std::make_unique<CListRightGroups>(false), 5);
  const QRegion groupsPainted = repainted(groups);
  // Taking the painted region from the whole viewport must leave nothing, which proves a full
  // repaint.
  EXPECT_TRUE((QRegion(groups.List().viewport()->rect()) - groupsPainted).isEmpty());
}
