// The lift's reference data window: its eighteen disabled fields, the enlarged font, its place and
// its end, which it reports before it deletes itself.
#include "console/config/widgets/InfoLift.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "console/config/tests/EntryTestPark.h"

namespace {

// QtTest's own waits report to QtTest, not to the test: this one tells the test.
template <typename Done>
bool WaitFor(Done done, int milliseconds = 30000) {
  // Waits in steps of 10 ms and asks once more at the end, so a condition met during the last step
  // still counts. Unlike a bare processEvents(), qWait() also delivers deferred deletions, which a
  // window that deletes itself may depend on.
  for (int waited = 0; !done() && waited < milliseconds; waited += 10) QTest::qWait(10);
  return done();
}

// The first lift has all eighteen reference attributes, each with a text of its own, so a swapped
// pair of fields would show. The second has only its name and number.
constexpr const wchar_t* kPark =
    L"<PULT Name=\"Парк\"><DISP Name=\"Д1\" IdDB=\"100\"><STREET Name=\"Ленина\"><HOME Name=\"5\">"
    L"<LIFT Name=\"п1\" IdDB=\"1\" Owner=\"ТСЖ Ленина 5\" ServBrig=\"Петров\" Mehan=\"Сидоров\" "
    L"RegNum=\"РН-1042\" Model=\"ПП-0411\" Wight=\"400\" Speed=\"1,0\" TotlStop=\"9\" JobYear=\"1987\" "
    L"DatTO=\"12.05.2027\" Manuf=\"КМЗ\" Reduct=\"РЧ-160\" ElDriver=\"АИР-132\" Kanat=\"770\" "
    L"SkafManag=\"УЛ-2\" SignalMan=\"Кузнецов\" FactoryNumLU=\"140233\" Comment=\"Ключ у консьержа\"/>"
    L"<LIFT Name=\"п2\" IdDB=\"2\"/></HOME></STREET></DISP></PULT>";

struct Park {
  // The member is built before this body runs, so the lift is ready as soon as a Park is declared.
  // It is declared ahead of the windows, which are given references to its lifts.
  Park() { park.Load(kPark); }
  CLift& Lift(std::size_t i) { return park.Lift(park.Home(0, 0, 0), i); }
  vexo::test::EntryTestPark park;
};

TEST(InfoLiftWindowTest, ShowsTheLiftsReferenceTextsInDisabledFields) {
  Park park;
  InfoLift* window = new InfoLift(40, 30, park.Lift(0), false, {});
  // The window deletes itself after closing, so the test never deletes it here; the QPointer turns
  // null when that has happened.
  const QPointer<InfoLift> alive = window;
  struct Row {
    int id;
    const char* text;
  };
  const Row rows[] = {
      {1093, "ТСЖ Ленина 5"}, {1095, "Петров"},  {1097, "Сидоров"},
      {1099, "РН-1042"},      {1101, "ПП-0411"}, {1103, "400"},
      {1105, "1,0"},          {1107, "9"},       {1109, "1987"},
      {1111, "12.05.2027"},   {1113, "КМЗ"},     {1115, "РЧ-160"},
      {1117, "АИР-132"},      {1119, "770"},     {1121, "УЛ-2"},
      {1122, "Кузнецов"},     {1100, "140233"},  {1289, "Ключ у консьержа"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    ASSERT_NE(window->Control(row.id), nullptr);
    EXPECT_EQ(window->Text(row.id), QString::fromUtf8(row.text));
    EXPECT_FALSE(window->Control(row.id)->isEnabled());
  }
  // The test never calls show(): the constructor has already put the window on screen.
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isModal());
  const QString dir = QString::fromUtf8(VEXO_BINARY_DIR) + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  window->grab().save(dir + QStringLiteral("/infolift.png"));
  window->close();
  // Waiting for the deletion also keeps the window from outliving the park it was built on.
  EXPECT_TRUE(WaitFor([&] { return !alive; }));
}

TEST(InfoLiftWindowTest, ALiftWithoutDataShowsEighteenEmptyFields) {
  Park park;
  InfoLift* window = new InfoLift(0, 0, park.Lift(1), false, {});
  int fields = 0;
  // Goes through the window's own layout table, so a field added there is checked as well, and the
  // count of 18 below then has to change with it.
  for (const vexo::InfoLiftField& field : vexo::kInfoLiftLayout) {
    SCOPED_TRACE(field.control);
    ASSERT_NE(window->Control(field.control), nullptr);
    EXPECT_TRUE(window->Text(field.control).isEmpty());
    EXPECT_FALSE(window->Control(field.control)->isEnabled());
    ++fields;
  }
  EXPECT_EQ(fields, 18);
  // Showing the data made no reference block for the lift.
  EXPECT_TRUE(park.Lift(1).Refs().ServBrig.empty());
  // This window was never closed, so nothing else will delete it.
  delete window;
}

TEST(InfoLiftWindowTest, TheEnlargedInterfaceMakesEightPointsTwelve) {
  Park park;
  // The application font is global, so it is put back at the end. The checks in between are
  // non-fatal, which lets the test reach that line even when one of them fails.
  const QFont saved = QApplication::font();
  QFont eight = saved;
  eight.setPointSize(8);
  // Must be set before the windows are made: both take their size from 8 points, one keeping it
  // and the other enlarging it by half.
  QApplication::setFont(eight);
  InfoLift* normal = new InfoLift(0, 0, park.Lift(0), false, {});
  InfoLift* big = new InfoLift(0, 0, park.Lift(0), true, {});
  EXPECT_EQ(normal->font().pointSize(), 8);
  EXPECT_EQ(big->font().pointSize(), 12);
  // The fields have to follow the window's font; a window enlarged alone would leave its texts
  // small.
  EXPECT_EQ(big->Control(1093)->font().pointSize(), 12);
  EXPECT_GT(big->width(), normal->width());
  const QString dir = QString::fromUtf8(VEXO_BINARY_DIR) + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  big->grab().save(dir + QStringLiteral("/infolift-enlarged.png"));
  delete normal;
  delete big;
  QApplication::setFont(saved);
}

TEST(InfoLiftWindowTest, StandsAtItsPlaceAndReportsItsEndBeforeItGoes) {
  Park park;
  int closedCalls = 0;
  QPointer<InfoLift> window = new InfoLift(210, 120, park.Lift(0), false, [&] { ++closedCalls; });
  QApplication::processEvents();
  const QSize size = window->size();
  // The frame's corner is compared, so the given place is that of the whole window with its title
  // bar, not of its client area.
  EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(210, 120));
  EXPECT_EQ(window->size(), size);
  QTest::keyClick(window.data(), Qt::Key_Escape);
  // Checked straight after the key, before any waiting: the report comes while the window still
  // exists.
  EXPECT_EQ(closedCalls, 1);
  EXPECT_TRUE(WaitFor([&] { return !window; }));
  // The deletion itself must not report a second time.
  EXPECT_EQ(closedCalls, 1);
  // The close box reports once as well.
  window = new InfoLift(0, 0, park.Lift(0), false, [&] { ++closedCalls; });
  window->close();
  // The counter runs on from the first window, so 2 means one report from each.
  EXPECT_EQ(closedCalls, 2);
  EXPECT_TRUE(WaitFor([&] { return !window; }));
  EXPECT_EQ(closedCalls, 2);
}

}  // namespace
