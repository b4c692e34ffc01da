/*
 * Checks the logic behind several small dialogs without opening a window. Fakes stand in for the
 * message sink, the sound tests and the timers, and write down each call of interest as a value or
 * a line of text. The tests then compare whole recorded sequences, so a missing, extra or
 * reordered call fails as well. Most cases are rows of a table, each run with fresh objects and
 * named by SCOPED_TRACE.
 */
#include "console/shell/SmallDialogLogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/model/PunctB.h"
#include "console/shell/ViewLiftLogic.h"
#include "platform/messages/MessageSink.h"
#include "platform/xml/Xml.h"

namespace vexo {
namespace {

// The defaulted equality lets a whole list of posts be compared at once, order included.
struct Posted {
  std::uint32_t message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
  bool operator==(const Posted&) const = default;
};
class RecordingSink : public IMessageSink {
 public:
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
    posted.push_back({message, wParam, lParam});
  }
  std::vector<Posted> posted;
};

// NumberedLifts changes what type 2 opens as: the row {2, numbered} gives mode 6 with radio 1057
// and the panels choice disabled, while type 3 stays mode 3 either way. The radio id must also map
// back to the mode, so both directions of the table are checked. In these rows the two-column box
// is enabled just for mode 6.
TEST(ViewLiftLogic, OpensWithThePointsModeAndFlags) {
  struct Row {
    const char* name;
    int typViewLift;
    bool numbered;
    bool twoCol;
    int mode;
    int radio;
    bool panelsEnabled;
    bool twoColEnabled;
  } rows[] = {
      {"panels", 2, false, false, 2, 1219, true, false},
      {"panels on numbered lifts read as streets", 2, true, false, 6, 1057, false, true},
      {"table on numbered lifts", 3, true, false, 3, 1220, false, false},
      {"free groups", 5, false, false, 5, 1245, true, false},
      {"streets in two columns", 6, false, true, 6, 1057, true, true},
      {"providers", 7, false, false, 7, 1099, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CPunctB point(nullptr);
    point.TypViewLift = r.typViewLift;
    point.NumberedLifts = r.numbered;
    point.TwoCol = r.twoCol;
    const ViewLiftLogic logic(point);
    EXPECT_EQ(logic.Mode(), r.mode);
    EXPECT_EQ(ViewLiftLogic::RadioOfMode(logic.Mode()), r.radio);
    EXPECT_EQ(ViewLiftLogic::ModeOfRadio(r.radio), r.mode);
    EXPECT_EQ(logic.PanelsEnabled(), r.panelsEnabled);
    EXPECT_EQ(logic.TwoColEnabled(), r.twoColEnabled);
    EXPECT_EQ(logic.TwoCol(), r.twoCol);
  }
}

// Message 32845 carries the old and the new mode, 34299 the old and the new two-column flag. A
// mode change takes precedence: going from 2 to 6 with the flag set as well posts only {32845, 2,
// 6}, though both attributes are written. The old mode is the one the dialog opened with, so
// numbered panels report 6 and not their stored type 2.
TEST(ViewLiftLogic, OkPostsAndWritesOnlyWhatChanged) {
  struct Row {
    const char* name;
    int typViewLift;
    bool numbered;
    bool twoCol;
    int chosen;
    bool chosenTwoCol;
    std::vector<Posted> posted;
    const wchar_t* typAfter;  // the element's TypViewLift, null when not written
    const wchar_t* twoColAfter;  // null when written absent, as a clear flag is
  } rows[] = {
      {"numbered panels unchanged", 2, true, false, 6, false, {}, nullptr, nullptr},
      {"numbered panels to table", 2, true, false, 3, false, {{32845, 6, 3}}, L"3", nullptr},
      {"panels to streets in two columns", 2, false, false, 6, true, {{32845, 2, 6}}, L"6", L"1"},
      {"streets, two columns on", 6, false, false, 6, true, {{34299, 0, 1}}, L"6", L"1"},
      {"streets, two columns off", 6, false, true, 6, false, {{34299, 1, 0}}, L"6", nullptr},
      {"table, the flag alone changes nothing", 3, false, false, 3, true, {}, nullptr, nullptr},
      {"providers to free groups", 7, false, false, 5, false, {{32845, 7, 5}}, L"5", nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    XmlDocument doc = XmlDocument::Create();
    CPunctB point(nullptr);
    // Each row gets a new element without attributes, so an attribute found after Apply was
    // written by Apply.
    point.m_element = doc.AppendChild(doc.CreateElement(L"DISP"));
    point.TypViewLift = r.typViewLift;
    point.NumberedLifts = r.numbered;
    point.TwoCol = r.twoCol;
    ViewLiftLogic logic(point);
    logic.ChooseMode(r.chosen);
    logic.SetTwoCol(r.chosenTwoCol);
    RecordingSink sink;
    // Apply must return true exactly when it posted something.
    EXPECT_EQ(logic.Apply(point, sink), !r.posted.empty());
    EXPECT_EQ(sink.posted, r.posted);
    // A row that writes nothing must also leave the point unmodified, otherwise an OK without
    // changes would count as an edit.
    EXPECT_EQ(point.m_modified, r.typAfter != nullptr);
    const auto typ = point.m_element.GetAttribute(L"TypViewLift");
    const auto two = point.m_element.GetAttribute(L"TwoCol");
    if (!r.typAfter) {
      EXPECT_FALSE(typ);
      continue;
    }
    ASSERT_TRUE(typ);
    EXPECT_EQ(*typ, r.typAfter);
    if (!r.twoColAfter) {
      EXPECT_FALSE(two);
      continue;
    }
    ASSERT_TRUE(two);
    EXPECT_EQ(*two, r.twoColAfter);
  }
}

// Writes its calls into a log shared with the other sound test, so the order between the two can
// be checked. Switching to playback leaves running set; a test ends the playback by clearing that
// public flag itself.
class FakeTest : public ISoundTest {
 public:
  explicit FakeTest(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
  void Start(int a, int b, const std::wstring& port) override {
    running = true;
    // Narrows the port one character at a time, which is enough for ASCII names such as
    // /dev/ttyS1.
    m_log.push_back(m_name + " start " + std::to_string(a) + "," + std::to_string(b) + "," +
                    std::string(port.begin(), port.end()));
  }
  void SwitchToPlayback() override { m_log.push_back(m_name + " playback"); }
  void Feed(std::span<const std::uint8_t>) override {}
  void Stop() override {
    running = false;
    m_log.push_back(m_name + " stop");
  }
  bool IsRunning() const override { return running; }
  bool running = false;

 private:
  std::vector<std::string>& m_log;
  std::string m_name;
};

class FakeAudio : public IConnectAudio {
 public:
  std::vector<std::wstring> WaveInNames() const override { return {}; }
  std::vector<std::wstring> WaveOutNames() const override { return {}; }
  ISoundTest& SoftTest() override { return soft; }
  ISoundTest& HardTest() override { return hard; }
  void PlayLoop(int) override {}
  void StopSound() override {}
  // Declared before the two tests because they keep a reference to it: members are destroyed in
  // reverse order, so the log outlives them.
  std::vector<std::string> log;
  FakeTest soft{log, "soft"};
  FakeTest hard{log, "hard"};
};

class FakeTimers : public IDialogTimers {
 public:
  void SetTimer(int id, int ms) override {
    log.push_back("set " + std::to_string(id) + " " + std::to_string(ms));
  }
  void KillTimer(int id) override { log.push_back("kill " + std::to_string(id)); }
  std::vector<std::string> log;
};

// Follows one run from Start to its end, once per sound path. Timer 0 drives OnSecond at 1000 ms;
// timer 1 is set to 100 ms only once the listening phase has been reached, and OnStep then polls
// for the end of the playback.
TEST(VoiceLoopLogic, CountsSpeakingThenListeningAndEndsWithTheTest) {
  struct Row {
    const char* name;
    VoiceLoopLogic::Path path;
    std::string start;
  } rows[] = {
      {"sound card", {false, 0, 0, L""}, "soft start 0,0,"},
      {"hardware converter", {true, 3, 1, L"/dev/ttyS1"}, "hard start 3,1,/dev/ttyS1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FakeAudio audio;
    FakeTimers timers;
    VoiceLoopLogic logic(audio, timers, r.path, {});
    std::vector<std::wstring> shown{logic.Start()};
    EXPECT_EQ(audio.log, (std::vector<std::string>{r.start}));
    EXPECT_EQ(timers.log, (std::vector<std::string>{"set 0 1000"}));
    // Start already gave the first text, so the 14 ticks add the other 11 of the 12 expected; the
    // three ticks left over must give no text.
    for (int second = 0; second < 14; ++second)
      if (auto text = logic.OnSecond()) shown.push_back(*text);
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Говорите (5)", L"Говорите (4)", L"Говорите (3)",
                                                L"Говорите (2)", L"Говорите (1)", L"Говорите (0)",
                                                L"Слушайте (5)", L"Слушайте (4)", L"Слушайте (3)",
                                                L"Слушайте (2)", L"Слушайте (1)", L"Слушайте (0)"}));
    EXPECT_EQ(timers.log, (std::vector<std::string>{"set 0 1000", "set 1 100"}));
    // OnStep answers false while the sound test in use is still running, and the timers have to
    // stay alive until then.
    EXPECT_FALSE(logic.OnStep()) << "the playback still runs";
    (r.path.hard ? audio.hard : audio.soft).running = false;  // nothing left to play
    // Forgets the entries so far, so the comparison below sees only what ending the run does.
    audio.log.clear();
    EXPECT_TRUE(logic.OnStep());
    EXPECT_EQ(timers.log, (std::vector<std::string>{"set 0 1000", "set 1 100", "kill 0", "kill 1"}));
    // Both tests are stopped, the hardware one first, whichever path the run used.
    EXPECT_EQ(audio.log, (std::vector<std::string>{"hard stop", "soft stop"}));
  }
}

// The loop counts the ticks that returned false. With 10 seconds that is 9, and the tick that
// ended the loop is the tenth, hence the + 1.
TEST(WaitCountdown, EndsAfterItsSeconds) {
  WaitCountdown wait(10);
  int ticks = 0;
  while (!wait.Tick()) ++ticks;
  EXPECT_EQ(ticks + 1, 10);
  EXPECT_EQ(wait.Left(), 0);
}

// The results are 1 to keep the text, 2 to drop it and 0 to stay in the dialog. An empty text
// gives 2 at once, without a question, since there is nothing to lose.
TEST(ReasonOnClose, AsksOnlyAboutAText) {
  struct Row {
    const char* name;
    std::wstring text;
    int answer;
    int result;
    int asked;
  } rows[] = {
      {"empty text", L"", 1, 2, 0},
      {"Yes keeps it", L"Застрял", 1, 1, 1},
      {"No drops it", L"Застрял", 2, 2, 1},
      {"Cancel stays open", L"Застрял", 0, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    int asked = 0;
    // The comma expression counts the question before answering it, so asked stays 0 when the
    // callback is not used.
    EXPECT_EQ(ReasonOnClose(r.text, [&] { return ++asked, r.answer; }), r.result);
    EXPECT_EQ(asked, r.asked);
  }
}

// The flag selects the first or the second phrase, and the user's name follows after one blank.
TEST(UserStructCaption, NamesTheUser) {
  EXPECT_EQ(UserStructCaption(L"Доступны для", L"Недоступны для", L"Иванов", true), L"Доступны для Иванов");
  EXPECT_EQ(UserStructCaption(L"Доступны для", L"Недоступны для", L"Иванов", false),
            L"Недоступны для Иванов");
}

}  // namespace
}  // namespace vexo
