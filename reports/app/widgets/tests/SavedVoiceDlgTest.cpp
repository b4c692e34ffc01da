// The saved talks' dialog offscreen: its own controls in place of the calendar, a run to the
// formed report "SavedVoice", and no closing while the worker runs.
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <fstream>
#include <latch>
#include <sstream>

#include <gtest/gtest.h>

#include "console/config/tests/ReportReader.h"
#include "platform/testsupport/TempDir.h"
#include "reports/app/tests/ReportPark.h"
#include "reports/app/tests/SavedVoiceTestSupport.h"
#include "reports/app/widgets/SavedVoiceDlg.h"
#include "reports/app/widgets/TreeLiftRpt.h"

namespace {

using namespace vexo::tavrin;

// One talk of lift 11 whose frames wait for the test before the first one is read.
struct HeldTalk final : ITalkSources, IRowSource<TalkHeader>, IRowSource<StoredFrame> {
  // One object serves as the talks' source and the frames' source. A talk is ready only for lift
  // 11, so the second lift of the park yields none.
  IRowSource<TalkHeader>& Talks(std::int32_t lift, const vexo::OleDate& from, const vexo::OleDate&, int) override {
    given = lift == 11;
    start = from;
    return *this;
  }
  IRowSource<StoredFrame>& Frames(std::int32_t) override { return *this; }
  bool Next(TalkHeader& row) override {
    if (!given) return false;
    given = false;
    // The number and the time reappear in the file name checked at the end: 42 and 12.03.2026
    // 09:00 give W0000042_20260312_090000.wav.
    row = {42, vexo::OleDate::FromParts(2026, 3, 12, 9, 0, 0), 3, L"Петрова"};
    return true;
  }
  // The first call reports that the worker has arrived and then blocks it until the test lets go.
  // Later calls pass straight through, because next has moved on from 0.
  bool Next(StoredFrame& row) override {
    if (next == 0) {
      reached.count_down();
      open.wait();
    }
    if (next >= frames.size()) return false;
    row = frames[next++];
    return true;
  }
  std::vector<StoredFrame> frames = tavrin_test::ToneFrames(3);
  std::size_t next = 0;
  bool given = false;
  vexo::OleDate start;
  // A latch cannot be reset, so one HeldTalk serves a single run.
  std::latch reached{1}, open{1};
};

// Reads the data file during the call, while the caller's CReportData is sure to exist, and forms
// nothing.
struct Shown : IFormedReport {
  std::string bytes;
  std::wstring form;
  bool RunKolum(CReportData& data, const std::wstring& f, const std::wstring&) override {
    bytes = tavrin_test::FileBytes(data.Path());
    form = f;
    return true;
  }
};

struct NoBoxes : vexo::DialogBoxes {
  std::vector<std::wstring> shown;
  void Message(const std::wstring& text, vexo::BoxIcon) override { shown.push_back(text); }
  vexo::BoxAnswer AskYesNoCancel(const std::wstring&) override { return vexo::BoxAnswer::Cancel; }
};

// Holds the worker at a known point, asks the dialog to close there, and expects it to close only
// once the worker is let go and has finished.
TEST(SavedVoiceDialog, ExportsTheChosenLiftsTalksAndClosesOnlyAfterTheWorker) {
  vexo::test::TempDir runtime, folder;
  ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  tavrin_test::ReportRoot root;
  tavrin_test::LoadPark(root, {{L"Центр", L"Ленина", L"2", L"Л1", L"00123", 11, L"ЖЭУ-1", L"", L""},
                               {L"Центр", L"Ленина", L"4", L"Л1", L"00124", 12, L"", L"", L""}});
  Shown formed;
  NoBoxes boxes;
  auto held = std::make_unique<HeldTalk>();
  // Kept because the lambda below moves the ownership away, and a second call of it would return
  // null. The pointer is good only as long as the new owner keeps the object.
  HeldTalk* talk = held.get();
  CSavedVoiceDlg dlg(ReportDlgEnv{&root, &formed, nullptr, &boxes, nullptr},
                     [&held]() -> std::unique_ptr<ITalkSources> { return std::move(held); }, folder.Path());
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Экспорт сохранённых переговоров диспетчеров"));
  EXPECT_FALSE(dlg.findChild<QCheckBox*>(QStringLiteral("1293"))->isVisible()) << "no spreadsheet";
  auto* minLength = dlg.findChild<QSpinBox*>(QStringLiteral("1023"));
  auto* from = dlg.findChild<QDateTimeEdit*>(QStringLiteral("1046"));
  ASSERT_TRUE(minLength && from && dlg.findChild<QDateTimeEdit*>(QStringLiteral("1047")));
  EXPECT_EQ(minLength->value(), 3);
  EXPECT_EQ(minLength->maximum(), 180);
  // The time of day is set on purpose: the report and the query must both start at the date alone.
  from->setDateTime(QDateTime(QDate(2026, 3, 1), QTime(15, 30)));
  minLength->setValue(5);

  auto* start = dlg.findChild<QPushButton*>(QStringLiteral("1000"));
  // No lift is checked yet, so this click must end in the message and start nothing.
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_EQ(boxes.shown, std::vector<std::wstring>{L"Не выбран ни один лифт"});
  dlg.Tree().CheckAll();
  EXPECT_TRUE(dlg.grab().save(QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/tavrin_saved_voice.png")));
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(dlg.Running());
  // Blocks the dialog's own thread without processing events, so the worker has to reach its first
  // frame without help from that thread.
  talk->reached.wait();
  // The worker is certainly inside the run here, waiting on open, so the refusal to close does not
  // depend on timing.
  dlg.close();
  EXPECT_TRUE(dlg.isVisible()) << "closing waits for 32776";
  // From here events must be processed again, which qWaitFor does, so that the dialog can learn of
  // the worker's end and close.
  talk->open.count_down();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, 60000));
  EXPECT_EQ(dlg.result(), QDialog::Accepted);

  EXPECT_EQ(formed.form, L"SavedVoice");
  const configtest::Report r = configtest::ReadReport(formed.bytes);
  EXPECT_EQ(r.document.at(1), std::vector<std::wstring>{L"01.03.2026"});
  EXPECT_EQ(r.document.at(4), std::vector<std::wstring>{L"5"});
  EXPECT_EQ(talk->start.Value(), vexo::OleDate::FromParts(2026, 3, 1).Value()) << "cut to midnight";
  ASSERT_EQ(r.items.size(), 3u) << "the talk, the break, the closing record";
  EXPECT_EQ(r.items[0].fields.at(5), std::vector<std::wstring>{L"W0000042_20260312_090000.wav"});
  // The close came as a stop: the talk's file holds what was read after it, finished.
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "W0000042_20260312_090000.wav"));
}

}  // namespace
