/*
 * Drives the conversation player dialog against a fake audio device and a fake server, both held
 * by the fixture. The dialog's callbacks record what it sends, asks, reports and warns, and the
 * tests compare those records with the state of its controls. Frames are put straight into the
 * player or the file writer, and the dialog's timer handler is called by hand, so progress and
 * endings are checked at chosen moments.
 */
#include "console/lifttools/widgets/AudioPlayer.h"

#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "console/lifttools/widgets/tests/WaitFor.h"
#include "platform/audio/FakeAudioBackend.h"
#include "platform/testsupport/TempDir.h"

namespace {

using vexo::OleDate;
constexpr std::uint32_t kLift = 12;
// An upper limit for waiting on the player's or writer's end, not a delay: a passing test goes on
// as soon as the end comes.
constexpr auto kBound = std::chrono::seconds(10);

// Leaves a picture of the window under the build directory for viewing; nothing is compared, and a
// failed write does not fail the test.
void Save(QWidget& window, const char* name) {
  const QString dir = QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/screenshots");
  QDir().mkpath(dir);
  window.grab().save(dir + QStringLiteral("/") + QString::fromUtf8(name) + QStringLiteral(".png"));
}

// Headers differ in id, minute and frame count. The minute decides which is newer, and the frame
// count becomes the progress bar's maximum.
CDispMsg Header(std::uint32_t id, int minute, std::uint32_t frames) {
  CDispMsg m;
  m.MakeVoiceRecord({id, OleDate::FromParts(2026, 12, 17, 10, minute, 5), kLift, 0, frames});
  return m;
}

// One frame of 97 bytes: four groups of 24 that start with 0x03, at offsets 0, 24, 48 and 72, and
// one last zero byte.
std::vector<std::uint8_t> Speechless() {
  std::vector<std::uint8_t> p(97, 0);
  for (int f = 0; f < 4; ++f) p[f * 24] = 0x03;
  return p;
}

class AudioPlayerTest : public ::testing::Test {
 protected:
  AudioPlayerTest() {
    audio.SetDevices({}, {L"card"});
    CAudioPlayer::Parts parts;
    parts.lift = kLift;
    parts.liftName = L"Лифт 12, Ленина 5";
    parts.answers = &answers;
    parts.play = &play;
    parts.save = &save;
    parts.put = [this](const CDispMsg& m) { sent.push_back(m); };
    parts.requestList = [this](const OleDate& from, const OleDate& to) {
      // The request is noted before the failure is thrown, so a failed request still counts as
      // asked.
      asked.push_back({from, to});
      if (failRequest) throw ErrorXML(L"Список переговоров не получен", 5);
      for (const auto& [id, m] : server) answers[id] = m;
    };
    parts.reportError = [this](const std::wstring& text, std::uint32_t) { errors.push_back(text); };
    parts.warn = [this](const QString& text) { warnings.push_back(text.toStdWString()); };
    parts.beep = [this] { ++beeps; };
    parts.from = OleDate::FromParts(2026, 11, 17, 9, 0, 0);
    parts.to = OleDate::FromParts(2026, 12, 17, 9, 0, 0);
    answers[99] = Header(99, 1, 3);  // a stale list: the dialog starts empty
    dialog = std::make_unique<CAudioPlayer>(std::move(parts));
    dialog->show();
    // Three entries, but FillAndPick expects two rows: the one with id 0 and an empty message must
    // not appear in the list.
    server = {{40, Header(40, 15, 25)}, {41, Header(41, 20, 50)}, {0, CDispMsg{}}};
  }
  // The dialog points to the answers, the player and the writer below, so it goes before them.
  ~AudioPlayerTest() override { dialog.reset(); }

  // Loads the list and picks a row by a real mouse click. The newest comes first: row 0 is record
  // 41 (10:20), row 1 is record 40 (10:15). A failed assertion leaves only this helper, not the
  // calling test.
  void FillAndPick(int row) {
    dialog->Select();
    ASSERT_EQ(dialog->List().rowCount(), 2);
    const QRect cell = dialog->List().visualRect(dialog->List().model()->index(row, 0));
    QTest::mouseClick(dialog->List().viewport(), Qt::LeftButton, {}, cell.center());
  }
  // Picks the voice messages out of everything sent. The loop works on copies, so the record in
  // sent stays as it was.
  std::vector<CDispMsg::Voice> VoiceSent() {
    std::vector<CDispMsg::Voice> out;
    for (CDispMsg m : sent)
      if (CDispMsg::Voice v; m.ParseVoice(v)) out.push_back(v);
    return out;
  }
  std::vector<CDispMsg::VoiceRecordCmd> CommandsSent() {
    std::vector<CDispMsg::VoiceRecordCmd> out;
    for (CDispMsg m : sent)
      if (CDispMsg::VoiceRecordCmd c; m.ParseVoiceRecordCmd(c)) out.push_back(c);
    return out;
  }

  // The order matters: the audio device uses the clock and the player uses the device, so each is
  // built after what it refers to and destroyed before it.
  vexo::ManualAudioClock clock;
  vexo::FakeAudioBackend audio{clock};
  vexo::PlayWav play{audio, [] { return -1; }};
  std::vector<std::wstring> logged;
  vexo::SaveWav save{[this](const std::wstring& t) { logged.push_back(t); }};
  vexo::VoiceAnswers answers;
  std::map<std::uint32_t, CDispMsg> server;
  bool failRequest = false;
  std::vector<CDispMsg> sent;
  std::vector<std::pair<OleDate, OleDate>> asked;
  std::vector<std::wstring> errors, warnings;
  int beeps = 0;
  std::unique_ptr<CAudioPlayer> dialog;
};

TEST_F(AudioPlayerTest, OpensEmptyWithTheLiftInItsTitle) {
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Переговоры - Лифт 12, Ленина 5"));
  // The constructor put record 99 there, so an empty map shows that the dialog cleared the
  // caller's answers.
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(dialog->List().rowCount(), 0);
  EXPECT_FALSE(dialog->PlayButton().isEnabled());
  EXPECT_FALSE(dialog->ShowsStopIcon());
}

// The end must be strictly later than the start: equal dates are refused with the same warning as
// reversed ones, and no request goes out.
TEST_F(AudioPlayerTest, SelectAsksForThePeriodOrRefusesIt) {
  struct Case {
    const char* name;
    OleDate from, to;
    bool asks;
  };
  const OleDate noon = OleDate::FromParts(2026, 12, 17, 12, 0, 0);
  const Case cases[] = {
      {"start before end", OleDate::FromParts(2026, 12, 1, 0, 0, 0), noon, true},
      {"start equals end", noon, noon, false},
      {"start after end", noon, OleDate::FromParts(2026, 12, 1, 0, 0, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one dialog and its records, so what the previous case left is cleared first.
    asked.clear();
    warnings.clear();
    answers.clear();
    dialog->SetPeriod(c.from, c.to);
    EXPECT_TRUE(dialog->SelectButton().isEnabled()) << "a date change offers the select";
    dialog->Select();
    if (c.asks) {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].first, c.from);
      EXPECT_EQ(asked[0].second, c.to);
      EXPECT_TRUE(warnings.empty());
      EXPECT_EQ(dialog->List().rowCount(), 2);
      // A successful select disables its own button until a date changes, and play stays disabled
      // because no row is picked yet.
      EXPECT_FALSE(dialog->SelectButton().isEnabled());
      EXPECT_FALSE(dialog->PlayButton().isEnabled());
    } else {
      EXPECT_TRUE(asked.empty());
      EXPECT_EQ(warnings, std::vector<std::wstring>{L"Дата начала периода больше даты конца периода"});
    }
  }
  // A valid period whose request throws: the error text is reported and the select remains
  // available for another try.
  failRequest = true;
  dialog->SetPeriod(OleDate::FromParts(2026, 12, 1, 0, 0, 0), noon);
  dialog->Select();
  EXPECT_EQ(errors, std::vector<std::wstring>{L"Список переговоров не получен"});
  EXPECT_TRUE(dialog->SelectButton().isEnabled()) << "the buttons keep their state";
}

// Playing: the request, the progress, a stream that ends by itself, and the next tick.
TEST_F(AudioPlayerTest, PlaysUntilTheStreamEndsAndTheTickResets) {
  FillAndPick(1);  // the older, 40
  Save(*dialog, "audio-player-list");
  EXPECT_TRUE(dialog->PlayButton().isEnabled());
  QTest::mouseClick(&dialog->PlayButton(), Qt::LeftButton);
  ASSERT_TRUE(play.Running());
  ASSERT_EQ(CommandsSent().size(), 1u);
  EXPECT_EQ(CommandsSent()[0].record, 40u);
  EXPECT_TRUE(dialog->ShowsStopIcon());
  EXPECT_TRUE(dialog->TimerActive(1));
  // Record 40 was made with 25 frames, so ten played blocks put the bar at 10 of 25.
  EXPECT_EQ(dialog->Progress().maximum(), 25);
  for (int i = 0; i < 10; ++i) play.PutFrame(Speechless());
  ASSERT_TRUE(audio.WaitVoice(10));
  // The device has the tenth block a moment before the player counts it.
  ASSERT_TRUE(vexo::drivlift::test::WaitFor([&] { return play.Blocks() == 10; }));
  dialog->OnTimer(1);
  EXPECT_EQ(dialog->Progress().value(), 10);
  Save(*dialog, "audio-player-playing");

  // An empty frame marks the end of the stream. The player ends by itself, but the dialog notices
  // only at its next tick.
  play.PutFrame({});
  ASSERT_TRUE(play.WaitEnded(kBound));
  EXPECT_TRUE(dialog->ShowsStopIcon()) << "nothing changes before the tick";
  dialog->OnTimer(1);
  EXPECT_EQ(dialog->Progress().value(), 0);
  EXPECT_FALSE(dialog->TimerActive(1));
  EXPECT_FALSE(dialog->ShowsStopIcon());
  EXPECT_TRUE(dialog->PlayButton().isEnabled());
  EXPECT_TRUE(VoiceSent().empty()) << "an ended stream needs no stop message";
}

// The play button and the close box while something runs.
TEST_F(AudioPlayerTest, StoppingAndClosing) {
  vexo::test::TempDir dir;
  const auto path = dir / "G0000012_261217101505.wav";
  struct Case {
    const char* name;
    bool saving;
    bool byButton;  // else the close box
  };
  const Case cases[] = {
      {"button stops playing", false, true},
      {"close stops playing", false, false},
      {"button stops saving", true, true},
      {"close refused while saving", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    beeps = 0;
    answers.clear();
    // The case that closes while playing hides the dialog without destroying it, so it is shown
    // again for the next one.
    dialog->show();
    FillAndPick(0);  // 41
    if (c.saving) {
      dialog->List().SetAskPath([&](const QString&) { return QString::fromStdString(path.string()); });
      dialog->List().SaveToFile();
      ASSERT_TRUE(save.Running());
      EXPECT_TRUE(dialog->TimerActive(2));
      save.PutFrame(Speechless());
    } else {
      dialog->List().Play();
      ASSERT_TRUE(play.Running());
    }
    if (c.byButton)
      QTest::mouseClick(&dialog->PlayButton(), Qt::LeftButton);
    else
      dialog->reject();
    // True for the last case alone; the beep, the visible window and the running save all follow
    // from it.
    const bool refused = c.saving && !c.byButton;
    EXPECT_EQ(beeps, refused ? 1 : 0);
    EXPECT_EQ(dialog->isVisible(), refused || c.byButton);
    EXPECT_EQ(save.Running(), refused);
    EXPECT_FALSE(play.Running());
    const auto voice = VoiceSent();
    // Stopping playback sends one voice message of 97 zero bytes linked to record 41. Stopping a
    // save, or being refused, sends none.
    if (!c.saving) {
      ASSERT_EQ(voice.size(), 1u);
      EXPECT_EQ(voice[0].lift, kLift);
      EXPECT_EQ(voice[0].kind, 1);
      EXPECT_EQ(voice[0].data, std::vector<std::uint8_t>(97, 0));
      EXPECT_EQ(voice[0].b1, 0);
      const CDispMsg::Ident16 link{41, 0, 0, 0};
      EXPECT_EQ(voice[0].link, link);
    } else {
      EXPECT_TRUE(voice.empty());
    }
    if (c.byButton) {
      EXPECT_FALSE(dialog->ShowsStopIcon());
      EXPECT_TRUE(dialog->PlayButton().isEnabled());
    }
    if (refused) {
      // The save now ends normally; after the tick has stopped timer 2 the same close request
      // succeeds.
      save.PutFrame({});
      ASSERT_TRUE(save.WaitEnded(kBound));
      dialog->OnTimer(2);
      EXPECT_FALSE(dialog->TimerActive(2));
      dialog->reject();
      EXPECT_FALSE(dialog->isVisible()) << "closes once the file is written";
      // The 44-byte WAV header plus 1920 bytes of sound from the single frame put above; the
      // closing empty frame adds nothing. The saving case before it used the same path, so
      // leftover data would show in the size.
      EXPECT_EQ(std::filesystem::file_size(path), 44u + 1920u);
    }
  }
}

}  // namespace
