// The report dialogs' windows offscreen: the lift tree's order, texts and check propagation, the
// choice lists, and the dialog frame from "Получить" to the formed report, with its refusal to
// close while the worker runs.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "console/config/tests/ReportReader.h"
#include "console/model/EventTexts.h"
#include "platform/testsupport/TempDir.h"
#include "reports/app/tests/ReportPark.h"
#include "reports/app/widgets/ChoiceLists.h"
#include "reports/app/widgets/IdleLift.h"
#include "reports/app/widgets/ReportDlg.h"
#include "reports/app/widgets/TreeLiftRpt.h"

namespace {

using namespace vexo::tavrin;
using tavrin_test::ParkLift;

// Loaded out of order on purpose for the sorting checks: street "B" before "A", house "2" before
// "1", "Л2" before "Л1", and the points against the alphabet. The numbers 11 to 15 are the IdDB
// values by which the tests and their event sources pick a lift.
const std::vector<ParkLift> kPark = {
    {L"Центр", L"B", L"2", L"Л1", L"00123", 11, L"ЖЭУ-1", L"", L""},
    {L"Центр", L"B", L"1", L"Л2", L"00124", 12, L"", L"", L""},
    {L"Центр", L"B", L"1", L"Л1", L"00125", 13, L"", L"", L""},
    {L"Центр", L"A", L"7", L"Л1", L"00200", 14, L"", L"", L""},
    {L"Запад", L"C", L"1", L"Л1", L"00300", 15, L"", L"", L""},
};

// Gives the direct children only, in the order the tree shows them.
QStringList Texts(QTreeWidgetItem* item) {
  QStringList t;
  for (int i = 0; i < item->childCount(); ++i) t << item->child(i)->text(0);
  return t;
}

// Item views take their mouse events on the viewport, and the item rectangles are in its
// coordinates, so the widget passed here is the viewport and not the view.
void Click(QWidget* viewport, const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
  QTest::mouseClick(viewport, button, Qt::NoModifier, at);
}

// Shows the park's tree with every branch open. The root is declared before the tree and so
// outlives it, which keeps the nodes behind the rows valid for as long as the tree exists.
struct TreeFixture {
  TreeFixture() {
    tavrin_test::LoadPark(root, kPark);
    tree.resize(300, 400);
    tree.Fill(root);
    // Rows under a closed branch have no rectangle, so the clicks on streets, houses and lifts
    // need the whole tree opened.
    tree.expandAll();
    tree.show();
    // EXPECT, because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&tree));
  }
  // Both indexes count rows as shown, after the sorting: Street(0, 1) is "B", though the park
  // lists it first.
  QTreeWidgetItem* Street(int point, int street) { return tree.topLevelItem(point)->child(street); }
  void ClickBox(QTreeWidgetItem* item) { Click(tree.viewport(), tree.CheckRect(item).center()); }
  tavrin_test::ReportRoot root;
  CTreeLiftRpt tree;
};

TEST(ReportLiftTree, PointsKeepTheirOrderTheRestIsSortedAndLiftsShowTheirId) {
  TreeFixture f;
  ASSERT_EQ(f.tree.topLevelItemCount(), 2);
  EXPECT_EQ(f.tree.topLevelItem(0)->text(0), QStringLiteral("Центр"));
  EXPECT_EQ(f.tree.topLevelItem(1)->text(0), QStringLiteral("Запад"));
  EXPECT_EQ(Texts(f.tree.topLevelItem(0)), (QStringList{"A", "B"}));
  EXPECT_EQ(Texts(f.Street(0, 1)), (QStringList{"1", "2"}));
  // Sorted by the lift's name, not its number: "Л1" comes first with 00125, ahead of "Л2" with
  // 00124, and also against the order of loading.
  EXPECT_EQ(Texts(f.Street(0, 1)->child(0)),
            (QStringList{QStringLiteral("Л1 - 00125"), QStringLiteral("Л2 - 00124")}));
  EXPECT_EQ(f.Street(0, 1)->child(1)->child(0)->text(0), QStringLiteral("Л1 - 00123"));
  EXPECT_EQ(f.tree.topLevelItem(0)->checkState(0), Qt::Unchecked);
}

TEST(ReportLiftTree, AClickedBoxGoesDownAndNothingGoesUp) {
  TreeFixture f;
  QTreeWidgetItem* street = f.Street(0, 1);  // "B"
  f.ClickBox(street);
  EXPECT_EQ(street->checkState(0), Qt::Checked);
  for (QTreeWidgetItem* house : {street->child(0), street->child(1)}) {
    EXPECT_EQ(house->checkState(0), Qt::Checked);
    for (int i = 0; i < house->childCount(); ++i) EXPECT_EQ(house->child(i)->checkState(0), Qt::Checked);
  }
  EXPECT_EQ(f.tree.topLevelItem(0)->checkState(0), Qt::Unchecked) << "the point above stays";
  EXPECT_EQ(f.Street(0, 0)->checkState(0), Qt::Unchecked) << "the sibling street stays";

  // The first lift of house "1" is "Л1" with IdDB 13. Taking its check away leaves the house and
  // the street checked, so a checked parent does not mean that all its lifts are; the chosen lifts
  // have to be asked for one by one with IsChecked.
  QTreeWidgetItem* lift = street->child(0)->child(0);
  f.ClickBox(lift);
  EXPECT_EQ(lift->checkState(0), Qt::Unchecked);
  EXPECT_EQ(street->checkState(0), Qt::Checked);
  EXPECT_EQ(street->child(0)->checkState(0), Qt::Checked);
  const auto* l13 = dynamic_cast<CLiftB*>(f.tree.NodeOf(lift));
  ASSERT_TRUE(l13);
  EXPECT_EQ(l13->IdDB, 13);
  EXPECT_FALSE(f.tree.IsChecked(*l13));
  EXPECT_TRUE(f.tree.IsChecked(*dynamic_cast<CLiftB*>(f.tree.NodeOf(street->child(0)->child(1)))));

  // Beside the box a click only selects; space changes nothing.
  QTreeWidgetItem* point = f.tree.topLevelItem(1);
  const QRect row = f.tree.visualItemRect(point);
  // In the middle of the same row but 30 pixels right of the box, so the click hits the item and
  // misses its box.
  Click(f.tree.viewport(), QPoint(f.tree.CheckRect(point).right() + 30, row.center().y()));
  EXPECT_EQ(f.tree.currentItem(), point);
  EXPECT_EQ(point->checkState(0), Qt::Unchecked);
  EXPECT_EQ(point->child(0)->checkState(0), Qt::Unchecked);
  // A Qt tree would toggle the current item's box on space. It is tried on an unchecked and on a
  // checked row, so a change in either direction would show.
  QTest::keyClick(&f.tree, Qt::Key_Space);
  EXPECT_EQ(point->checkState(0), Qt::Unchecked);
  f.tree.setCurrentItem(street);
  QTest::keyClick(&f.tree, Qt::Key_Space);
  EXPECT_EQ(street->checkState(0), Qt::Checked);

  f.tree.UncheckAll();
  EXPECT_EQ(street->checkState(0), Qt::Unchecked);
  // Both calls reach every level: the lift that differed from its parents is checked again, and so
  // is the second point, whose box was not clicked.
  f.tree.CheckAll();
  EXPECT_EQ(lift->checkState(0), Qt::Checked);
  EXPECT_EQ(f.tree.topLevelItem(1)->checkState(0), Qt::Checked);
}

TEST(ReportChoiceLists, FillsShowTheOwnersChoice) {
  // Braces set every flag to false, so the list starts with nothing selected and
  // ReadFaultSelection answers false for the empty choice.
  FaultChoice none{};
  CListErrorRpt faults(none);
  ASSERT_TRUE(faults.Fill());
  EXPECT_EQ(faults.count(), 43);
  EXPECT_TRUE(faults.SelectedCodes().empty());
  EXPECT_EQ(faults.item(0)->text(), QStringLiteral("Вставлен сервисный ключ/Сообщение ZAD"));
  EXPECT_EQ(faults.item(42)->data(Qt::UserRole).toInt(), 42);
  EXPECT_FALSE(faults.ReadFaultSelection());

  EventTextTable texts;
  FillEventTexts(texts);
  // A count of 0 with no codes means the whole list, so all 83 messages are selected. Filling must
  // not be read as "none chosen" here, unlike the fault list above.
  std::int32_t count = 0;
  std::vector<std::int32_t> codes;
  CListMessage all(count, codes);
  ASSERT_TRUE(all.Fill(texts));
  EXPECT_EQ(all.count(), 83);
  EXPECT_EQ(all.SelectedCodes().size(), 83u);
  // The row is not the code in this list: row 25 holds 226 and row 82 holds 46. Code that needs
  // the event has to take it from the item's user data.
  EXPECT_EQ(all.item(25)->data(Qt::UserRole).toInt(), 226);
  EXPECT_EQ(all.item(34)->data(Qt::UserRole).toInt(), 192);
  EXPECT_EQ(all.item(82)->data(Qt::UserRole).toInt(), 46);

  // With a count of 1 only the code in the vector is selected, 213, which stands in row 36.
  std::int32_t one = 1;
  std::vector<std::int32_t> link{213};
  CListMessage single(one, link);
  single.Fill(texts);
  ASSERT_EQ(single.SelectedCodes(), std::vector<std::int32_t>{213});
  EXPECT_EQ(single.item(36)->text(), QStringLiteral("Нет связи"));

  FaultChoice idle{};
  CListError first(idle);
  // The two fills differ in code 16 alone, so the second argument decides whether it belongs to
  // the default choice.
  first.Fill(true, L"Пожарная опасность");
  EXPECT_EQ(first.SelectedCodes(), (std::vector<std::int32_t>{7, 18, 19, 20, 40}));
  first.Fill(true, L"");
  EXPECT_EQ(first.SelectedCodes(), (std::vector<std::int32_t>{7, 16, 18, 19, 20, 40}));
}

TEST(ReportChoiceLists, ClicksToggleTheItemUnderThePointerOnly) {
  FaultChoice flags{};
  // The selection is followed from here: {3}, a left click on 1 gives {1, 3}, a right click on 3
  // gives {1}, and the double click on 5 gives {1, 5}.
  flags[3] = true;
  CListErrorRpt list(flags);
  list.Fill();
  list.resize(250, 2000);  // room below the last item
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  const QPoint second = list.visualItemRect(list.item(1)).center();
  Click(list.viewport(), second);
  EXPECT_EQ(list.SelectedCodes(), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(list.currentItem(), list.item(1));
  Click(list.viewport(), list.visualItemRect(list.item(3)).center(), Qt::RightButton);
  EXPECT_EQ(list.SelectedCodes(), std::vector<std::int32_t>{1});
  EXPECT_EQ(list.currentItem(), list.item(1)) << "a right click leaves the focus";
  const QRect last = list.visualItemRect(list.item(list.count() - 1));
  // Makes sure that the point 15 pixels below the last item is still inside the viewport;
  // otherwise the click would prove nothing.
  ASSERT_LT(last.bottom() + 20, list.viewport()->height());
  Click(list.viewport(), QPoint(last.center().x(), last.bottom() + 15));
  EXPECT_EQ(list.SelectedCodes(), std::vector<std::int32_t>{1}) << "below the last item nothing changes";
  // Were the item toggled twice, the two would cancel out and leave {1}.
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                     list.visualItemRect(list.item(5)).center());
  EXPECT_EQ(list.SelectedCodes(), (std::vector<std::int32_t>{1, 5}))
      << "the double click's own press counts once";
}

// ---- the dialog frame ----

struct Recorder : IFormedReport {
  // The data file's whole content paired with the name of the form, one entry for each report
  // handed over.
  std::vector<std::pair<std::string, std::wstring>> runs;
  bool RunKolum(CReportData& data, const std::wstring& form, const std::wstring&) override {
    // Read within the call, so the later checks do not depend on how long the data file stays on
    // disk.
    std::ifstream in(data.Path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    runs.emplace_back(s.str(), form);
    return true;
  }
};

// Keeps the message texts in order instead of stopping the test in a modal box. A question is
// answered with Cancel.
struct Boxes : vexo::DialogBoxes {
  std::vector<std::wstring> shown;
  void Message(const std::wstring& text, vexo::BoxIcon) override { shown.push_back(text); }
  vexo::BoxAnswer AskYesNoCancel(const std::wstring&) override { return vexo::BoxAnswer::Cancel; }
};

// A gate the test opens: the step of the first lift waits on it.
struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  bool reached = false;
  // Runs on the worker thread. It reports its arrival and then sleeps; wait() gives the lock back
  // meanwhile, so the test can get in. As the condition is checked before sleeping, a gate opened
  // beforehand lets it straight through.
  void Reach() {
    std::unique_lock hold(lock);
    reached = true;
    changed.notify_all();
    changed.wait(hold, [&] { return open; });
  }
  void Open() {
    std::lock_guard hold(lock);
    open = true;
    changed.notify_all();
  }
  bool WaitReached() {
    std::unique_lock hold(lock);
    // Gives the value of the condition, so a worker that does not arrive within a minute yields
    // false and a failed check instead of a hang.
    return changed.wait_for(hold, std::chrono::seconds(60), [&] { return reached; });
  }
};

// A report with the smallest possible step, one record for each lift, whose first lift waits at
// the gate. The gate is held by reference and must outlive the dialog; in these tests it belongs
// to the fixture, which is declared before the dialog.
class TestReportDlg final : public CReportDlg {
 public:
  TestReportDlg(ReportDlgEnv env, Gate& gate)
      : CReportDlg(std::move(env), QStringLiteral("Тестовый отчет"), L"Pril1"), m_gate(gate) {}
  // The worker is ended here and not left to the base class: by the time the base destructor runs,
  // the overrides and the gate reference of this class are gone, while the worker could still use
  // them.
  ~TestReportDlg() override { EndWorker(); }
  SheetHeading Sheet() override { return {L"Отчет", {}, {L"№ п/п"}}; }
  std::unique_ptr<ILiftStep> MakeStep(ReportOutput& output, const Period&) override {
    struct Step : ILiftStep {
      // Keeps both references, so the output and the gate have to live as long as the step.
      Step(ReportOutput& out, Gate& gate) : out(out), gate(gate) {}
      bool Lift(std::size_t index, CLiftB& lift, const std::atomic<std::uint8_t>& abort) override {
        if (index == 0) gate.Reach();
        // Looked at after the gate, so an abort given while the first lift waits takes effect at
        // once: the step returns false and writes no record.
        if (abort.load()) return false;
        out.WriteRecord({{1, std::to_wstring(out.NextRecord(1))}, {2, lift.Name.Wide()}});
        return true;
      }
      ReportOutput& out;
      Gate& gate;
    };
    return std::make_unique<Step>(output, m_gate);
  }
  std::wstring Form() const override { return L"Pril1"; }
  std::wstring Title() const override { return L"Тестовый отчет"; }
  // Logic() is read-only to callers, and ending the worker changes it, hence the cast.
  void EndWorker() { const_cast<ReportDialogLogic&>(Logic()).EndWorker(); }

 private:
  Gate& m_gate;
};

struct DialogFixture {
  DialogFixture() {
    ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    tavrin_test::LoadPark(root, kPark, L"Парк №1");
  }
  // First of the members, so it is there when the profile's path is built from it and it goes
  // last, after everything that may keep files in it.
  vexo::test::TempDir dir;
  tavrin_test::ReportRoot root;
  Recorder formed;
  Boxes boxes;
  vexo::AppProfile profile{L"Tavrin", dir / "profile.txt"};
  Gate gate;
};

TEST(ReportDialogFrame, RunsToTheFormedReportAndRefusesToCloseMeanwhile) {
  DialogFixture f;
  // Each value holds 32 flags: List1 covers the codes 0 to 31, List2 those from 32. A 1 in List1
  // is bit 0, so only code 0 is selected. Written before the dialog is built, which is when the
  // choice is read.
  f.profile.WriteProfileString(L"Pril1", L"List1", L"1");
  f.profile.WriteProfileString(L"Pril1", L"List2", L"0");
  TestReportDlg dlg(ReportDlgEnv{&f.root, &f.formed, &f.profile, &f.boxes, nullptr}, f.gate);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_EQ(dlg.FaultList()->SelectedCodes(), std::vector<std::int32_t>{0}) << "the saved choice";

  // The buttons carry their control numbers as object names: 1000 starts, 1001 breaks the run off,
  // 1002 cancels.
  auto* start = dlg.findChild<QPushButton*>(QStringLiteral("1000"));
  auto* brk = dlg.findChild<QPushButton*>(QStringLiteral("1001"));
  auto* cancel = dlg.findChild<QPushButton*>(QStringLiteral("1002"));
  ASSERT_TRUE(start && brk && cancel);
  EXPECT_FALSE(brk->isEnabled());

  // Lifts are checked before faults. With no lift checked the first refusal comes; with all
  // checked and the faults cleared, the second.
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_EQ(f.boxes.shown, std::vector<std::wstring>{L"Не выбран ни один лифт"});
  dlg.Tree().CheckAll();
  dlg.findChild<QPushButton*>(QStringLiteral("1031"))->click();  // "Очистить"
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_EQ(f.boxes.shown.back(), L"Не выбрана несправность");
  dlg.findChild<QPushButton*>(QStringLiteral("1033"))->click();  // "Исходное выделение"
  EXPECT_EQ(dlg.FaultList()->SelectedCodes().size(), 24u);

  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(dlg.Running());
  // From here the worker stands at the first lift, so the run cannot end between the checks of the
  // buttons below.
  ASSERT_TRUE(f.gate.WaitReached());
  EXPECT_FALSE(start->isEnabled());
  EXPECT_FALSE(cancel->isEnabled());
  EXPECT_TRUE(brk->isEnabled());
  EXPECT_TRUE(dlg.grab().save(QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/tavrin_report_dialog.png")));

  dlg.close();  // acts as "Прервать"
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_FALSE(brk->isEnabled());
  // Opened only after the close, so that the abort is already set when the first step goes on;
  // opened earlier, the run might form the full report.
  f.gate.Open();
  // Waiting this way keeps the event loop going, which the dialog needs to learn of the worker's
  // end and close itself.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, 60000));
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // A run that was broken off still hands over its report, once, and the dialog ends as accepted.
  ASSERT_EQ(f.formed.runs.size(), 1u);
  const configtest::Report r = configtest::ReadReport(f.formed.runs[0].first);
  // Field 3 of the document carries the park's name as given in the fixture.
  EXPECT_EQ(r.document.at(3), std::vector<std::wstring>{L"Парк №1"});
  ASSERT_FALSE(r.items.empty());
  EXPECT_EQ(r.items.back().fields.at(10), std::vector<std::wstring>{L"0"}) << "broken at the first lift";
}

TEST(ReportDialogFrame, SaveKeepsTheListsChoiceInTheReportsSection) {
  DialogFixture f;
  f.gate.Open();
  TestReportDlg dlg(ReportDlgEnv{&f.root, &f.formed, &f.profile, &f.boxes, nullptr}, f.gate);
  EXPECT_EQ(dlg.FaultList()->SelectedCodes().size(), 24u) << "nothing saved: the default";
  dlg.FaultList()->clearSelection();
  dlg.FaultList()->item(0)->setSelected(true);
  // Codes 0 and 42 lie in different halves of the saved choice: bit 0 of List1 gives 1, and 42 -
  // 32 = 10 in List2 gives 2 to the power of 10, 1024.
  dlg.FaultList()->item(42)->setSelected(true);
  dlg.findChild<QPushButton*>(QStringLiteral("1032"))->click();
  EXPECT_EQ(f.profile.GetProfileString(L"Pril1", L"List1"), L"1");
  EXPECT_EQ(f.profile.GetProfileString(L"Pril1", L"List2"), L"1024");
}

// ---- the idle-lift and downtime members ----

using vexo::OleDate;

// One lift's fault 7 from 10:00 to 11:00 of every day asked for, or nothing.
struct DayEvents : IIdleEvents {
  std::vector<IdleEvent> rows;
  std::size_t next = 0;
  OleDate StartState(std::int32_t, const OleDate&) override { return OleDate::Null(); }
  bool Open(std::int32_t lift, const OleDate& from, const OleDate&) override {
    // Cleared on each opening, because one source is opened again for other lifts; rows left over
    // would be counted for the wrong one.
    rows.clear();
    next = 0;
    // True with no rows means a lift without events, which is not a failure.
    if (lift != 11) return true;
    // OleDate counts in days, so 10.0 / 24 after midnight is 10:00 and 11.0 / 24 is 11:00: one
    // hour of idling on the day the period starts.
    rows.push_back({1, OleDate(from.Value() + 10.0 / 24), 16, 7, 0});
    rows.push_back({2, OleDate(from.Value() + 11.0 / 24), 16, 7, 2});
    return true;
  }
  bool Next(IdleEvent& e) override {
    if (next >= rows.size()) return false;
    e = rows[next++];
    return true;
  }
  bool Pulse(std::uint64_t, const OleDate&, std::int32_t, std::uint32_t) override { return false; }
};

TEST(IdleLiftDialog, ExcludedDaysMarkTheTreeUntilTheDialogCloses) {
  DialogFixture f;
  CLiftB* first = nullptr;  // lift 12, whose only day is excluded
  WalkPark(f.root, [&](CNodeB& node, int depth) {
    // Depth 3 is the lift level, below point, street and house. It is tested first, which makes
    // the cast valid and keeps a node of another level with the same IdDB out.
    if (depth == 3 && node.IdDB == 12) first = static_cast<CLiftB*>(&node);
  });
  ASSERT_TRUE(first);
  first->m_excludedDays = 5;  // left from an earlier opening
  IdleSources sources;
  // Hands out a new source at each call, so no two users share a read position.
  sources.events = [](const IdleOptions&) { return std::make_unique<DayEvents>(); };
  {
    CIdleLift dlg(ReportDlgEnv{&f.root, &f.formed, &f.profile, &f.boxes, nullptr}, sources);
    EXPECT_EQ(first->m_excludedDays, 0u) << "opening clears every exclusion";
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const auto chosen = dlg.Faults().SelectedCodes();
    EXPECT_EQ(chosen, (std::vector<std::int32_t>{7, 16, 18, 19, 20, 40})) << "the first fill's defaults";
    dlg.findChild<QPushButton*>(QStringLiteral("1021"))->click();
    EXPECT_EQ(dlg.Faults().SelectedCodes(), chosen) << "nothing saved yet: the previous choice changes nothing";

    // Takes the place of the user: the dialog of days is handed to the hook, which selects its
    // single day and accepts. An ASSERT inside leaves only the lambda, not the test.
    dlg.onExcludeDay = [](CExcludeDay& day) {
      ASSERT_EQ(day.List().count(), 1);
      day.List().item(0)->setSelected(true);
      day.accept();
    };
    QTreeWidgetItem* item = dlg.Tree().ItemOf(*first);
    ASSERT_TRUE(item);
    // Brings the row into view, opening its parents, so that the rectangle for the click lies
    // inside the viewport.
    dlg.Tree().scrollToItem(item);
    QTest::mouseClick(dlg.Tree().viewport(), Qt::RightButton, Qt::NoModifier,
                      dlg.Tree().visualItemRect(item).center());
    EXPECT_EQ(first->m_excludedDays, 1u);
    EXPECT_TRUE(item->text(0).startsWith(QStringLiteral("*")));
    EXPECT_TRUE(dlg.grab().save(QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/tavrin_idle_lift.png")));

    dlg.Tree().CheckAll();
    dlg.findChild<QComboBox*>(QStringLiteral("1240"))->setCurrentIndex(0);
    dlg.findChild<QPushButton*>(QStringLiteral("1000"))->click();
    // The dialog closes itself once the worker is done, and only then is the formed report there
    // to be read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, 60000));
  }
  ASSERT_EQ(f.formed.runs.size(), 1u);
  EXPECT_EQ(f.formed.runs[0].second, L"IdleLift");
  const configtest::Report r = configtest::ReadReport(f.formed.runs[0].first);
  EXPECT_EQ(r.document.at(104), std::vector<std::wstring>{L"Всего"});
  ASSERT_EQ(r.items.size(), kPark.size() + 2);
  // Only lift 11 has events, from 10:00 to 11:00, which makes the total one hour.
  EXPECT_EQ(r.items.back().fields.at(104), std::vector<std::wstring>{L"1ч"})
      << "lift 11's idle counts, the excluded lift's own day nothing";
  // The run saved the choice without a click on a save button. Bits 7 and 16 and the three from 18
  // to 20 are the chosen codes below 32, 128 + 65536 + 1835008 = 1900672; code 40 lies beyond
  // List1.
  EXPECT_EQ(f.profile.GetProfileString(L"IdleLift", L"List1"), std::to_wstring((1u << 7) | (1u << 16) | (7u << 18)));

  // The marks live in the park's nodes and not in the dialog, so they outlast it. Building the
  // next dialog clears them, and the lift's text loses its star.
  CIdleLift again(ReportDlgEnv{&f.root, &f.formed, &f.profile, &f.boxes, nullptr}, sources);
  EXPECT_EQ(first->m_excludedDays, 0u);
  EXPECT_FALSE(again.Tree().ItemOf(*first)->text(0).startsWith(QStringLiteral("*")));
}

TEST(IdleLiftDialog, ADatabaseFailureIsShownAndTheReportStillFormed) {
  DialogFixture f;
  struct Failing : DayEvents {
    bool Open(std::int32_t lift, const OleDate& from, const OleDate& to) override {
      // Thrown while the run reads its events. The run has to catch it and pass the text on to the
      // message box unchanged, once, instead of letting it leave the worker.
      if (lift == 13) throw ReportFailure(L"ERROR: отношение \"events\" не существует");
      return DayEvents::Open(lift, from, to);
    }
  };
  IdleSources sources;
  sources.events = [](const IdleOptions&) { return std::make_unique<Failing>(); };
  CIdleLift dlg(ReportDlgEnv{&f.root, &f.formed, &f.profile, &f.boxes, nullptr}, sources);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  dlg.Tree().CheckAll();
  dlg.findChild<QPushButton*>(QStringLiteral("1000"))->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, 60000));
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0], L"ERROR: отношение \"events\" не существует");
  ASSERT_EQ(f.formed.runs.size(), 1u) << "what was found before the failure is still formed";
  // The report is formed, but its outcome stays marked as incomplete, so this is what tells it
  // from a full one.
  EXPECT_FALSE(dlg.Logic().Outcome().Complete());
}

// Two records for lift 12 and none for the others, so the row of one lift and the grand total must
// show the same time.
struct OneStand : IDriveRecords {
  std::vector<DriveRecord> rows;
  std::size_t next = 0;
  OleDate StartState(std::int32_t, const OleDate&) override { return OleDate::Null(); }
  bool Open(std::int32_t lift, const OleDate& from, const OleDate&) override {
    rows.clear();
    next = 0;
    // A quarter of a day after midnight is 06:00 and half a day is 12:00, six hours apart.
    if (lift == 12) rows = {{OleDate(from.Value() + 0.25), 1, 1}, {OleDate(from.Value() + 0.5), 1, 1}};
    return true;
  }
  bool Next(DriveRecord& r) override {
    if (next >= rows.size()) return false;
    r = rows[next++];
    return true;
  }
};

TEST(DownTimeDialog, TrackBarsAgreeAndTheRunFormsTheReport) {
  DialogFixture f;
  DownSources sources;
  sources.records = [] { return std::make_unique<OneStand>(); };
  const OleDate today = OleDate::FromParts(QDate::currentDate().year(), QDate::currentDate().month(),
                                           QDate::currentDate().day());
  // The clock is fixed at 18:00 of the current day, after both records, so the result does not
  // hang on the hour at which the test runs.
  sources.now = [today] { return OleDate(today.Value() + 0.75); };
  CDownTime dlg(ReportDlgEnv{&f.root, &f.formed, &f.profile, &f.boxes, nullptr}, sources);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  // The start must stay at least an hour before the end: with the end at 24 a start of 24 is
  // pulled back to 23, and the third bar shows the length, 24 - 23 = 1.
  dlg.Bar(0).setValue(24);
  EXPECT_EQ(dlg.Bar(0).value(), 23);
  EXPECT_EQ(dlg.Bar(1).value(), 24);
  EXPECT_EQ(dlg.Bar(2).value(), 1);
  EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("1014"))->text(), QStringLiteral("23h"));
  dlg.Bar(0).setValue(6);
  // The hours from 6 to 20 take in both records, so the stand from 06:00 to 12:00 is counted in
  // full.
  dlg.Bar(1).setValue(20);
  EXPECT_TRUE(dlg.grab().save(QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/tavrin_down_time.png")));
  dlg.Tree().CheckAll();
  dlg.findChild<QPushButton*>(QStringLiteral("1000"))->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, 60000));
  ASSERT_EQ(f.formed.runs.size(), 1u);
  EXPECT_EQ(f.formed.runs[0].second, L"DownTime");
  const configtest::Report r = configtest::ReadReport(f.formed.runs[0].first);
  EXPECT_EQ(r.document.at(13), std::vector<std::wstring>{L"6"});
  ASSERT_FALSE(r.items.empty());
  EXPECT_EQ(r.items.front().fields.at(5), std::vector<std::wstring>{L"6 час. 0 мин."});
  EXPECT_EQ(r.items.back().fields.at(50), std::vector<std::wstring>{L"6 час. 0 мин."}) << "the grand total";
}

}  // namespace
