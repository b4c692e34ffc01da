// The six journal reports' dialogs offscreen: their own controls and checks, the heading each
// writes, the form it asks for, and a run against a database that is not there, which still forms
// the report with the failure's mark.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "console/config/tests/ReportReader.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "reports/app/tests/ReportPark.h"
#include "reports/app/widgets/ChoiceLists.h"
#include "reports/app/widgets/EpisodeDlgs.h"
#include "reports/app/widgets/TreeLiftRpt.h"
#include "reports/data/SDBConnect.h"

namespace {

using namespace vexo::tavrin;

// Takes the place of the report's viewer. It keeps the bytes of the data file rather than its
// path, so checks made after the dialog has closed do not depend on the file still being there.
struct Recorder : IFormedReport {
  std::vector<std::pair<std::string, std::wstring>> runs;  // the data file, the form
  std::vector<std::wstring> titles;
  bool RunKolum(CReportData& data, const std::wstring& form, const std::wstring& title) override {
    std::ifstream in(data.Path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    runs.emplace_back(s.str(), form);
    titles.push_back(title);
    return true;
  }
};

// Collects the texts instead of opening a modal box, which would stop an offscreen test until
// someone answered it. Questions are answered with Cancel.
struct Boxes : vexo::DialogBoxes {
  std::vector<std::wstring> shown;
  void Message(const std::wstring& text, vexo::BoxIcon) override { shown.push_back(text); }
  vexo::BoxAnswer AskYesNoCancel(const std::wstring&) override { return vexo::BoxAnswer::Cancel; }
};

struct Fixture {
  // The body runs once the members are built. It turns the runtime directory to the temporary one
  // for the whole process and loads a park of a single lift, number 11.
  Fixture() {
    ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    tavrin_test::LoadPark(root, {{L"Центр", L"Мира", L"1", L"Л1", L"001", 11, L"", L"", L""}}, L"Парк №1");
  }
  // The dialog gets pointers to the fixture's members, so a test declares the fixture before its
  // dialog and the dialog is destroyed first.
  ReportDlgEnv Env() { return {&root, &formed, &profile, &boxes, nullptr}; }
  EpisodeDbEnv Db() { return {&first, &second, 0, nullptr}; }
  // Stays ahead of profile, whose path is made from it: members are built in the order they are
  // declared and destroyed in reverse.
  vexo::test::TempDir dir;
  tavrin_test::ReportRoot root;
  Recorder formed;
  Boxes boxes;
  vexo::AppProfile profile{L"Tavrin", dir / "profile.txt"};
  SDBConnect first{0}, second{1};  // never opened
};

// The dialogs name their controls by the decimal text of the control's number, which makes the
// number enough to find one. The result is null when there is no such child of type T.
template <class T>
T* Child(QWidget& dlg, int id) {
  return dlg.findChild<T*>(QString::number(id));
}

// Shows the dialog, saves its picture, checks every lift and presses "Получить"; true when the
// report ran to its end.
bool RunDialog(CReportDlg& dlg, const char* picture) {
  dlg.show();
  if (!QTest::qWaitForWindowExposed(&dlg)) return false;
  EXPECT_TRUE(dlg.grab().save(QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/") + QString::fromLatin1(picture)));
  dlg.Tree().CheckAll();
  QTest::mouseClick(Child<QPushButton>(dlg, CReportDlg::kStart), Qt::LeftButton);
  // The dialog hides itself once its run is over. One that refuses its input stays visible, so the
  // wait ends after 60 seconds with false.
  return QTest::qWaitFor([&] { return !dlg.isVisible(); }, 60000);
}

// Parses the first run only; at() throws when nothing was formed, so tests check the number of
// runs beforehand.
configtest::Report Formed(const Fixture& f) { return configtest::ReadReport(f.formed.runs.at(0).first); }

// Lets a braced list stand inside the test macros, which cannot take one as an argument by itself.
std::vector<std::wstring> V(std::initializer_list<std::wstring> values) { return values; }

}  // namespace

TEST(EpisodeDialogs, Pril1ChecksTheMinimumOnlyOutsideTheAbsenceModeAndFormsByTheMode) {
  struct Case {
    const char* name;
    bool absence;
    const wchar_t* form;
  } cases[] = {{"episodes", false, L"Pril1"}, {"absence", true, L"Pril1NoErr"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    CPril1 dlg(f.Env(), f.Db());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Происшествия и неисправности на лифтах"));
    // One above the upper limit of 60. In the absence mode the value stays there behind the hidden
    // field, and the run must succeed all the same, which proves that the check is skipped.
    Child<QLineEdit>(dlg, CPril1::kMinimum)->setText(QStringLiteral("61"));
    Child<QCheckBox>(dlg, CPril1::kAbsence)->setChecked(c.absence);
    EXPECT_EQ(Child<QLineEdit>(dlg, CPril1::kMinimum)->isHidden(), c.absence);
    if (!c.absence) {
      dlg.show();
      dlg.Tree().CheckAll();
      QTest::mouseClick(Child<QPushButton>(dlg, CReportDlg::kStart), Qt::LeftButton);
      ASSERT_EQ(f.boxes.shown, V({L"Пожалуйста введите целое число между 0 и 60."}));
      EXPECT_FALSE(dlg.Running());
      // The limit itself is accepted, so the run further down goes through with it.
      Child<QLineEdit>(dlg, CPril1::kMinimum)->setText(QStringLiteral("60"));
    }
    // Drops whatever the dialog selected at its start, so that field 20 of the document must hold
    // exactly the texts of rows 7 and 9, in that order.
    dlg.FaultList()->clearSelection();
    dlg.FaultList()->item(7)->setSelected(true);
    dlg.FaultList()->item(9)->setSelected(true);
    ASSERT_TRUE(RunDialog(dlg, c.absence ? "tavrin_pril1_absence.png" : "tavrin_pril1.png"));
    ASSERT_EQ(f.formed.runs.size(), 1u);
    EXPECT_EQ(f.formed.runs[0].second, c.form);
    const auto r = Formed(f);
    EXPECT_EQ(r.document.at(20), V({dlg.FaultList()->item(7)->text().toStdWString(),
                                    dlg.FaultList()->item(9)->text().toStdWString()}));
    ASSERT_FALSE(r.items.empty());
    EXPECT_TRUE(r.items.back().fields.count(51)) << "the missing database marks the report incomplete";
    EXPECT_NE(f.formed.titles[0].find(L"(Отчет неполный)"), std::wstring::npos);
  }
}

TEST(EpisodeDialogs, Pril2TakesItsCountFromOneToTwenty) {
  Fixture f;
  CPril2 dlg(f.Env(), f.Db());
  EXPECT_EQ(Child<QComboBox>(dlg, CPril2::kKind)->currentText(), QStringLiteral("одинаковые происшествия"));
  EXPECT_EQ(Child<QLineEdit>(dlg, CPril2::kCount)->text(), QStringLiteral("2"));
  // Zero lies just below the range and 20 is its upper end: the first must bring the box, the
  // second must reach the report.
  Child<QLineEdit>(dlg, CPril2::kCount)->setText(QStringLiteral("0"));
  dlg.show();
  dlg.Tree().CheckAll();
  QTest::mouseClick(Child<QPushButton>(dlg, CReportDlg::kStart), Qt::LeftButton);
  EXPECT_EQ(f.boxes.shown, V({L"Пожалуйста введите целое число между 1 и 20."}));
  Child<QLineEdit>(dlg, CPril2::kCount)->setText(QStringLiteral("20"));
  Child<QComboBox>(dlg, CPril2::kKind)->setCurrentIndex(1);
  ASSERT_TRUE(RunDialog(dlg, "tavrin_pril2.png"));
  ASSERT_EQ(f.formed.runs.size(), 1u);
  EXPECT_EQ(f.formed.runs[0].second, L"Pril2");
  EXPECT_EQ(Formed(f).document.at(4), V({L"20"}));
  EXPECT_EQ(Formed(f).document.count(20), 0u) << "no list of the faults";
}

TEST(EpisodeDialogs, Pril3AndPril5HaveNoInputsOfTheirOwn) {
  Fixture f;
  {
    CPril3 dlg(f.Env(), f.Db());
    EXPECT_EQ(dlg.FaultList(), nullptr);
    ASSERT_TRUE(RunDialog(dlg, "tavrin_pril3.png"));
  }
  {
    CPril5 dlg(f.Env(), f.Db());
    ASSERT_TRUE(RunDialog(dlg, "tavrin_pril5.png"));
  }
  ASSERT_EQ(f.formed.runs.size(), 2u);
  EXPECT_EQ(f.formed.runs[0].second, L"Pril3");
  EXPECT_EQ(f.formed.runs[1].second, L"Pril5");
  // rfind with position 0 can match only at the very start, so this checks how the heading begins
  // and leaves its remainder open.
  EXPECT_EQ(f.formed.titles[1].rfind(L"Происшествия, связанные с угрозой безопасности эксплуатации лифтов", 0), 0u);
}

TEST(EpisodeDialogs, Pril4NeedsAFaultFirstOfAll) {
  Fixture f;
  CPril4 dlg(f.Env(), f.Db());
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("`"));
  auto* faults = Child<QComboBox>(dlg, CPril4::kFault);
  ASSERT_EQ(faults->count(), 27);
  // Entries are looked up by their text because the number that matters is in the item's data, not
  // in its row.
  const int chain = faults->findText(QStringLiteral("Разрыв цепи безопасности"));
  ASSERT_GE(chain, 0);
  EXPECT_EQ(faults->itemData(chain).toInt(), 145);
  EXPECT_EQ(faults->itemData(faults->findText(QStringLiteral("Нет связи"))).toInt(), 213);
  dlg.show();
  // No lift is checked yet either, so the message shown tells which of the two checks comes first.
  // RunDialog checks the lifts later.
  QTest::mouseClick(Child<QPushButton>(dlg, CReportDlg::kStart), Qt::LeftButton);
  EXPECT_EQ(f.boxes.shown, V({L"Не выбрана несправность"})) << "before the lifts are looked at";
  faults->setCurrentIndex(chain);
  ASSERT_TRUE(RunDialog(dlg, "tavrin_pril4.png"));
  ASSERT_EQ(f.formed.runs.size(), 1u);
  EXPECT_EQ(Formed(f).document.at(8), V({L"Разрыв цепи безопасности"}));
}

TEST(EpisodeDialogs, Pril6TakesItsKeyAndItsOwnDaysInEitherOrder) {
  Fixture f;
  CPril6 dlg(f.Env(), f.Db());
  EXPECT_EQ(dlg.ProgressOffset(), 1);
  auto* from = Child<QDateTimeEdit>(dlg, CPril6::kFrom);
  auto* to = Child<QDateTimeEdit>(dlg, CPril6::kTo);
  ASSERT_TRUE(from && to);
  EXPECT_EQ(from->date(), QDate::currentDate());
  EXPECT_EQ(dlg.findChild<CPeriodCalendar*>()->isHidden(), true) << "the pickers in its place";
  dlg.show();
  // With the lifts checked, the key that has not been filled in is what the box must be about.
  dlg.Tree().CheckAll();
  QTest::mouseClick(Child<QPushButton>(dlg, CReportDlg::kStart), Qt::LeftButton);
  EXPECT_EQ(f.boxes.shown, V({L"Пожалуйста введите целое число между 1 и 65535."}));
  Child<QLineEdit>(dlg, CPril6::kKey)->setText(QStringLiteral("77"));
  // The first day is later than the second on purpose, and both carry a time. The document must
  // show 20.03 before 10.03, so the days are neither swapped nor refused.
  from->setDateTime(QDateTime(QDate(2026, 3, 20), QTime(15, 30)));
  to->setDateTime(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
  ASSERT_TRUE(RunDialog(dlg, "tavrin_pril6.png"));
  ASSERT_EQ(f.formed.runs.size(), 1u);
  EXPECT_EQ(f.formed.runs[0].second, L"Pril6");
  const auto r = Formed(f);
  EXPECT_EQ(r.document.at(1), V({L"20.03.2026"})) << "kept as given, at midnight";
  EXPECT_EQ(r.document.at(2), V({L"10.03.2026"}));
  EXPECT_EQ(r.document.at(4), V({L"77"}));
  // Either form of "no owner" passes: field 50 left out, or present with one empty text.
  EXPECT_TRUE(r.document.count(50) == 0 || r.document.at(50) == V({L""})) << "no key found: no owner";
}
