// The chart parameters dialog offscreen: the four values back unchanged on "Получить", a changed
// day with its time of day kept, a start after the end as it is, the division's minutes, and
// "Отменить" that hands back nothing new; a screenshot under the build folder.
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include <gtest/gtest.h>

#include "console/config/widgets/ParamGraf.h"

namespace {

using vexo::OleDate;
using Values = vexo::paramgraf::Values;

// Controls are found by object name, which is their id in decimal. A missing one is reported and
// null is still returned, because ASSERT_NE cannot be used in a function that returns a value.
template <typename T>
T* Child(QWidget& w, int id) {
  T* c = w.findChild<T*>(QString::number(id));
  EXPECT_NE(c, nullptr) << id;
  return c;
}

// Each case opens a fresh dialog on the same given values, edits it from inside exec() and presses
// a button by its id.
TEST(ParamGrafDialog, GivesBackWhatWasChosen) {
  // The start, 10 March 13:45:07, lies after the end, 2 March 08:00:01. The odd seconds would show
  // a time of day that was lost or rounded.
  const Values given{OleDate::FromParts(2026, 3, 10, 13, 45, 7), OleDate::FromParts(2026, 3, 2, 8, 0, 1), 2, 7};
  struct Case {
    const char* name;
    std::function<void(CParamGraf&)> edit;
    int button;
    Values want;
  };
  const Case cases[] = {
      {"unchanged, a start after the end as it is", nullptr, 1, given},
      {"a new day keeps the time of day",
       [](CParamGraf& d) {
         // The editor holds a date only: the day becomes 12 March while 08:00:01 must come from
         // the given end.
         Child<QDateEdit>(d, CParamGraf::kEnd)->setDate(QDate(2026, 3, 12));
         Child<QComboBox>(d, CParamGraf::kKind)->setCurrentIndex(3);
         Child<QComboBox>(d, CParamGraf::kDivision)->setCurrentIndex(10);
       },
       1, Values{given.start, OleDate::FromParts(2026, 3, 12, 8, 0, 1), 3, 10}},
      {"cancel",
       [](CParamGraf& d) { Child<QComboBox>(d, CParamGraf::kKind)->setCurrentIndex(0); }, 2, given},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CParamGraf dialog;
    dialog.SetValues(given);
    // Index 7 in the list is the 30 minutes that kDivisionMinutes[7] gives below; the labels and
    // the table must keep the same order.
    EXPECT_EQ(Child<QComboBox>(dialog, CParamGraf::kDivision)->currentText(), QStringLiteral("30минут"));
    EXPECT_EQ(Child<QDateEdit>(dialog, CParamGraf::kStart)->date(), QDate(2026, 3, 10));
    // exec() blocks, so the work is queued first and runs in its event loop; the references stay
    // valid because exec() returns within this same pass.
    QTimer::singleShot(0, [&] {
      // Calling an empty std::function throws, and the unchanged case has none.
      if (c.edit) c.edit(dialog);
      if (c.button == 1) {
        const auto folder = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(folder);
        dialog.grab().save(QString::fromStdString((folder / "ParamGraf.png").string()));
      }
      // Button 1 ends the dialog as accepted and button 2 as rejected.
      Child<QPushButton>(dialog, c.button)->click();
    });
    const int result = dialog.exec();
    EXPECT_EQ(result, c.button == 1 ? QDialog::Accepted : QDialog::Rejected);
    if (result == QDialog::Accepted) {
      EXPECT_EQ(dialog.Values().start, c.want.start);
      EXPECT_EQ(dialog.Values().end, c.want.end);
      EXPECT_EQ(dialog.Values().kind, c.want.kind);
      EXPECT_EQ(dialog.Values().division, c.want.division);
    }
  }
  // A division is an index and not a number of minutes, and the table is not in rising order: 0
  // gives 60, 7 gives 30, 10 gives 10.
  EXPECT_EQ(vexo::paramgraf::kDivisionMinutes[7], 30);
  EXPECT_EQ(vexo::paramgraf::kDivisionMinutes[0], 60);
  EXPECT_EQ(vexo::paramgraf::kDivisionMinutes[10], 10);
}

}  // namespace
