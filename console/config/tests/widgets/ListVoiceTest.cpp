// The list of a lift's saved conversations offscreen over a header table as the remote link fills
// it (whole type-61 messages by record id) and a recording player dialog: rows, picks, the menu,
// playing, saving, the light cyan mark and the save dialog.
#include "console/config/widgets/ListVoice.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"

namespace {

using vexo::OleDate;

// Notes the calls in order and, like a working player, reports itself as playing or saving once
// started. Tests reset these flags by hand where the list should be idle again.
class RecordingPlayer : public vexo::IConversationPlayer {
 public:
  bool Playing() const override { return playing; }
  bool Saving() const override { return saving; }
  void ShowPlayButton() override { calls.push_back("play button"); }
  void StartPlayer() override {
    calls.push_back("player");
    playing = true;
  }
  void StartRecorder(const std::wstring& path) override {
    calls.push_back("recorder " + QString::fromStdWString(path).toStdString());
    saving = true;
  }
  void Put(const CDispMsg& message) override {
    // The message arrives const, so a copy is parsed. A message that does not parse fails the test
    // and leaves no entry.
    CDispMsg copy = message;
    CDispMsg::VoiceRecordCmd cmd;
    ASSERT_TRUE(copy.ParseVoiceRecordCmd(cmd));
    calls.push_back("62 " + std::to_string(cmd.record) + " " + std::to_string(cmd.command));
  }
  void ShowRunning(std::uint32_t frames, int timer) override {
    calls.push_back("running " + std::to_string(frames) + " " + std::to_string(timer));
  }
  void ReportFailure(const std::wstring&) override { calls.push_back("failure"); }
  bool playing = false, saving = false;
  std::vector<std::string> calls;
};

class ListVoiceTest : public ::testing::Test {
 protected:
  // Ids rise with the start times, so the newest first display shows them as rows 15, 12, 11. The
  // lengths come from the frame counts: 500 frames show as 01:00, that is 0.12 s a frame, so
  // 100000 give 12000 s or 200:00 and a single one 00:00.
  ListVoiceTest() {
    Add(11, OleDate::FromParts(2026, 12, 14, 9, 30, 0), 1234, 3, 500);
    Add(12, OleDate::FromParts(2026, 12, 14, 10, 5, 7), 1234, 3, 1);
    Add(15, OleDate::FromParts(2026, 12, 15, 18, 0, 59), 1234, 4, 100000);
    list.resize(220, 160);
    list.Fill();
    list.show();
    QApplication::processEvents();
  }
  // A method of its own because ASSERT_TRUE returns from the function, which a constructor does
  // not allow.
  void Add(std::uint32_t id, OleDate start, std::uint32_t lift, std::uint32_t user, std::uint32_t frames) {
    CDispMsg m;
    ASSERT_TRUE(m.MakeVoiceRecord({id, start, lift, user, frames}));
    table[id] = m;
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int r = 0; r < list.rowCount(); ++r)
      rows.push_back(list.item(r, 0)->text().toStdString() + " " + list.item(r, 1)->text().toStdString());
    return rows;
  }
  QPoint Cell(int row, int column = 0) const {
    return list.visualRect(list.model()->index(row, column)).center();
  }
  // Samples a point 3 pixels in from the cell's right edge and 3 below its top, where the text
  // does not reach, so the background is read. The cell's position is relative to the viewport and
  // is mapped to the whole widget, which is what grab() draws.
  QColor Painted(int row, int column) {
    const QImage shot = list.grab().toImage();
    const QRect cell = list.visualRect(list.model()->index(row, column));
    return shot.pixelColor(list.viewport()->mapTo(&list, cell.topLeft() + QPoint(cell.width() - 3, 3)));
  }
  // Right-clicks the row and takes the menu's command of that id.
  QStringList RightClick(int row, std::uint32_t take) {
    // Stays empty when no menu opens, which is how a test sees that the right click was ignored.
    QStringList texts;
    list.SetShowMenu([&](QMenu& menu, const QPoint&) {
      for (QAction* a : menu.actions()) {
        texts << a->text();
        if (a->data().toUInt() == take) a->trigger();
      }
    });
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, Cell(row));
    return texts;
  }

  // table and owner precede list, which is constructed from both.
  vexo::VoiceAnswers table;
  RecordingPlayer owner;
  CListVoice list{table, owner};
};

TEST_F(ListVoiceTest, RowsComeNewestFirstWithStartAndLength) {
  EXPECT_EQ(Rows(), (std::vector<std::string>{"15.12.2026 18:00:59 200:00", "14.12.2026 10:05:07 00:00",
                                              "14.12.2026 09:30:00 01:00"}));
  EXPECT_EQ(list.columnWidth(0), 130);
  EXPECT_EQ(list.columnWidth(1), 50);
  EXPECT_TRUE(list.horizontalHeader()->isHidden());
}

TEST_F(ListVoiceTest, PlayingFromTheMenuMarksTheRowInLightCyan) {
  // Taken before playing, to prove that the row does not have the mark's colour to begin with.
  const QColor plain = Painted(2, 1);
  EXPECT_NE(plain, CListVoice::PlayedColor());
  EXPECT_EQ(
      RightClick(2, vexo::kCmdPlayConversation),
      (QStringList{QStringLiteral("Воспроизвести разговор"), QStringLiteral("Экспортировать в WAV файл")}));
  // Row 2 is record 11. Playing sends command 0 and runs timer 1, where saving sends command 1 and
  // runs timer 2.
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"play button", "player", "62 11 0", "running 500 1"}));
  // Away from the row, so that neither selection nor hover tints it.
  list.clearSelection();
  list.setCurrentIndex(QModelIndex());
  QTest::mouseMove(list.viewport(), Cell(0));
  EXPECT_EQ(Painted(2, 0), CListVoice::PlayedColor());
  EXPECT_EQ(Painted(2, 1), CListVoice::PlayedColor());
  EXPECT_NE(Painted(1, 1), CListVoice::PlayedColor());
  // Filled again from the same table the mark stays.
  list.Fill();
  QApplication::processEvents();
  EXPECT_EQ(Painted(2, 1), CListVoice::PlayedColor());
  const auto dir = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(list.grab().save(QString::fromStdString((dir / "ListVoice.png").string())));
}

TEST_F(ListVoiceTest, WhilePlayingNeitherDoubleClickNorMenuDoAnything) {
  owner.playing = true;
  // Selects the row first, so the missing reaction is due to the playing state and not to a
  // missing pick.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, Cell(0));
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, Cell(0));
  EXPECT_TRUE(RightClick(0, vexo::kCmdPlayConversation).isEmpty());
  EXPECT_TRUE(owner.calls.empty());
  owner.playing = false;
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, Cell(0));
  // Started by a double click, playing skips the "play button" call that the menu makes first.
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"player", "62 15 0", "running 100000 1"}));
}

TEST_F(ListVoiceTest, WithoutAPickTheCommandsDoNothing) {
  list.RunCommand(vexo::kCmdPlayConversation);
  list.RunCommand(vexo::kCmdSaveConversation);
  EXPECT_TRUE(owner.calls.empty());
}

TEST_F(ListVoiceTest, SavingOffersTheNameAndRecordsIntoTheChosenFile) {
  QString offered;
  list.SetAskPath([&](const QString& name) -> std::optional<QString> {
    offered = name;
    return QStringLiteral("/data/") + name;
  });
  RightClick(2, vexo::kCmdSaveConversation);
  // The name is G, the lift number 1234 padded to seven digits, and the start 2026-12-14 09:30:00
  // written as 261214093000.
  EXPECT_EQ(offered, QStringLiteral("G0001234_261214093000.wav"));
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"play button", "recorder /data/G0001234_261214093000.wav",
                                                   "62 11 1", "running 500 2"}));
  // A cancelled dialog changes nothing.
  owner.saving = false;
  owner.calls.clear();
  list.SetAskPath([](const QString&) { return std::nullopt; });
  RightClick(1, vexo::kCmdSaveConversation);
  // The play button call comes before the path is asked for, so it remains even when the dialog is
  // cancelled; no recorder starts and no message is sent.
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"play button"}));
}

TEST_F(ListVoiceTest, TheSaveDialogAsksForAWaveFileAndBeforeOverwriting) {
  QString filter, suffix;
  bool confirms = false;
  // AskSavePath does not return until its dialog closes. The timer is queued beforehand and fires
  // inside the dialog's event loop, where it reads the settings and then rejects the dialog to end
  // the wait.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    filter = dialog->nameFilters().join(QStringLiteral(";;"));
    suffix = dialog->defaultSuffix();
    // The option is a negative one, so confirmation is on when it is not set.
    confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    dialog->reject();
  });
  // A rejected dialog gives no path, the same empty result that the cancelled save above relies
  // on.
  EXPECT_FALSE(CListVoice::AskSavePath(&list, QStringLiteral("G0000001_260101000000.wav")));
  EXPECT_EQ(filter, QStringLiteral("Звуковые файлы(*.wav)"));
  EXPECT_EQ(suffix, QStringLiteral("wav"));
  EXPECT_TRUE(confirms);
}

}  // namespace
