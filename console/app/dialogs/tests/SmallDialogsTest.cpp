/*
 * Drives six small dialogs and windows without running their modal loops: each test shows one,
 * feeds it timer ticks, clicks, messages or close requests by hand, then checks its result, its
 * visibility and what it reported. Fakes stand in for the dialogs' surroundings and only record
 * calls or hold a flag the test flips, and message boxes are replaced by callbacks that count or
 * answer. The load window is driven from other threads instead, so its effects appear only after
 * the GUI thread has pumped events.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <thread>

#include "console/app/dialogs/ReasonLTC.h"
#include "console/app/dialogs/UserStruct.h"
#include "console/app/dialogs/ViewLift.h"
#include "console/app/dialogs/VoiceLoop.h"
#include "console/app/dialogs/WaitBeginExecute.h"
#include "console/app/dialogs/WaitLoad.h"
#include "console/app/dialogs/tests/DialogTestSupport.h"
#include "console/model/PunctB.h"
#include "platform/messages/MessageSink.h"
#include "platform/xml/Xml.h"

namespace {

struct Posted {
  std::uint32_t message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
  bool operator==(const Posted&) const = default;
};
class RecordingSink : public vexo::IMessageSink {
 public:
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
    posted.push_back({message, wParam, lParam});
  }
  std::vector<Posted> posted;
};

// The point holds an element of the document, so doc is declared first: it is built before the
// point and destroyed after it. The constructor sets the type as a field only, so a TypViewLift
// attribute found later was written by the dialog.
struct PointFixture {
  vexo::XmlDocument doc = vexo::XmlDocument::Create();
  CPunctB point{nullptr};
  PointFixture(int typ, bool numbered, bool twoCol) {
    point.m_element = doc.AppendChild(doc.CreateElement(L"DISP"));
    point.TypViewLift = typ;
    point.NumberedLifts = numbered;
    point.TwoCol = twoCol;
  }
};

// With numbered lifts a stored type 2 is shown as streets, radio 1057, although that radio
// otherwise stands for type 6. This substitution must not count as the operator's change, so OK
// posts nothing and leaves the point unmodified.
TEST(ViewLift, NumberedPanelsOpenAsStreetsAndOkWithoutAChangePostsNothing) {
  PointFixture f(2, true, false);
  RecordingSink sink;
  CViewLift d(f.point, sink);
  d.show();
  EXPECT_TRUE(d.Radio(1057)->isChecked());
  EXPECT_FALSE(d.Radio(1219)->isEnabled());
  EXPECT_TRUE(d.TwoColumns()->isEnabled());
  dialogtest::SaveScreenshot(d, "ViewLift.png");
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(sink.posted.empty());
  EXPECT_FALSE(f.point.m_modified);
}

// A changed mode posts 32845 with the old and new type, for example 3 and 6. The flag has its own
// message, 34299, only when the mode stays: the third row changes both and still posts one
// message. Returning to the starting mode posts nothing.
TEST(ViewLift, ClicksChooseTheModeAndTheFlag) {
  struct Row {
    const char* name;
    int typ;
    bool twoCol;
    std::vector<int> clicks;  // radio ids, 1108 the check box
    std::vector<Posted> posted;
    bool twoColEnabledAfter;
    // Null means that the attribute must be absent. A change of the flag alone still writes the
    // type, as the second row shows.
    const wchar_t* typAfter;
  } rows[] = {
      {"panels to table", 2, false, {1220}, {{32845, 2, 3}}, false, L"3"},
      {"streets, two columns", 6, false, {1108}, {{34299, 0, 1}}, true, L"6"},
      {"table to streets in two columns", 3, false, {1057, 1108}, {{32845, 3, 6}}, true, L"6"},
      {"there and back again", 5, false, {1099, 1245}, {}, false, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PointFixture f(r.typ, false, r.twoCol);
    RecordingSink sink;
    CViewLift d(f.point, sink);
    d.show();
    for (int id : r.clicks) {
      // Check box and radio button pointers have no common type of their own, so one arm is cast
      // to QWidget for the conditional to compile.
      QWidget* w = id == 1108 ? static_cast<QWidget*>(d.TwoColumns()) : d.Radio(id);
      // The click lands near the left edge, on the indicator, because Qt's check boxes and radio
      // buttons ignore clicks in the empty space beyond their text.
      QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
    }
    EXPECT_EQ(d.TwoColumns()->isEnabled(), r.twoColEnabledAfter);
    d.accept();
    EXPECT_EQ(sink.posted, r.posted);
    const auto typ = f.point.m_element.GetAttribute(L"TypViewLift");
    if (r.typAfter) {
      ASSERT_TRUE(typ);
      EXPECT_EQ(*typ, r.typAfter);
    } else {
      EXPECT_FALSE(typ);
    }
  }
}

// Start and Stop set the flag, and the test clears it itself to play the end of the sound, which
// no call announces: the dialog has to poll IsRunning().
class EndingTest : public vexo::ISoundTest {
 public:
  void Start(int, int, const std::wstring&) override { running = true; }
  void SwitchToPlayback() override {}
  void Feed(std::span<const std::uint8_t>) override {}
  void Stop() override { running = false; }
  bool IsRunning() const override { return running; }
  bool running = false;
};
class Audio : public vexo::IConnectAudio {
 public:
  std::vector<std::wstring> WaveInNames() const override { return {}; }
  std::vector<std::wstring> WaveOutNames() const override { return {}; }
  vexo::ISoundTest& SoftTest() override { return soft; }
  vexo::ISoundTest& HardTest() override { return hard; }
  void PlayLoop(int) override {}
  void StopSound() override {}
  EndingTest soft, hard;
};

TEST(VoiceLoop, CountsDownAndClosesAsOkWhenThePlaybackEnds) {
  Audio audio;
  VoiceLoop d(audio, {});
  d.show();
  EXPECT_TRUE(audio.soft.running);
  std::vector<QString> texts{d.Button()->text()};
  dialogtest::SaveScreenshot(d, "VoiceLoop.png");
  // The opening caption plus one new caption from each of the 11 rounds makes the 12 expected, so
  // a round that changed nothing would show up as a missing text.
  for (int second = 0; second < 11; ++second) {
    d.OnTimer(0);
    d.OnTimer(1);
    if (texts.back() != d.Button()->text()) texts.push_back(d.Button()->text());
  }
  EXPECT_EQ(texts, (std::vector<QString>{"Говорите (5)", "Говорите (4)", "Говорите (3)", "Говорите (2)",
                                         "Говорите (1)", "Говорите (0)", "Слушайте (5)", "Слушайте (4)",
                                         "Слушайте (3)", "Слушайте (2)", "Слушайте (1)", "Слушайте (0)"}));
  // The countdown has reached zero but the fake still runs, so the dialog must wait for the
  // playback and not for its own count.
  EXPECT_TRUE(d.isVisible());
  audio.soft.running = false;  // the recording is played out
  d.OnTimer(1);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST(WaitBeginExecute, TenTicksEndWithOk) {
  std::vector<std::wstring> boxes;
  CWaitBeginExecute d(10, [&](const std::wstring& t) { boxes.push_back(t); });
  d.show();
  EXPECT_EQ(d.Bar()->maximum(), 10);
  EXPECT_EQ(d.Seconds()->text(), "10");
  // Nine ticks take the count from 10 to 1 with the window still open; the tenth closes it as OK
  // and shows no box.
  for (int tick = 1; tick < 10; ++tick) d.OnTimer(1);
  dialogtest::SaveScreenshot(d, "WaitBeginExecute.png");
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.Bar()->value(), 1);
  EXPECT_EQ(d.Seconds()->text(), "1");
  d.OnTimer(1);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(boxes.empty());
}

// Each way out must reject and show the cancel box exactly once, even where Qt routes one kind of
// closing through another.
TEST(WaitBeginExecute, EveryWayOutButOkIsACancel) {
  struct Row {
    const char* name;
    std::function<void(CWaitBeginExecute&)> leave;
  } rows[] = {
      {"cancel button",
       [](CWaitBeginExecute& d) {
         // The button is found by its caption. If the caption changes nothing is clicked, and the
         // checks on visibility and boxes fail.
         for (auto* b : d.findChildren<QPushButton*>())
           if (b->text() == "Отменить отключение") b->click();
       }},
      {"Escape", [](CWaitBeginExecute& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"close box", [](CWaitBeginExecute& d) { d.close(); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::wstring> boxes;
    CWaitBeginExecute d(10, [&](const std::wstring& t) { boxes.push_back(t); });
    d.show();
    d.OnTimer(1);
    r.leave(d);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // A fresh QDialog already has the result 0, which equals Rejected, so this check and the box
    // list prove that the dialog really ended.
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(boxes, (std::vector<std::wstring>{L"Отменено"}));
    d.OnTimer(1);  // a tick after the end changes nothing
    EXPECT_EQ(d.result(), QDialog::Rejected);
  }
}

// The question comes only when the window is closed with a text entered: OK saves unasked, and an
// empty text ends with 2 even though the prepared answer is Yes. Answers are 1 for Yes, 2 for No
// and 0 for Cancel, which keeps the window open.
TEST(ReasonLTC, EndsByTextAndAnswer) {
  struct Row {
    const char* name;
    QString text;
    bool ok;
    int answer;
    int result;  // -1 still open
    int asked;
  } rows[] = {
      {"OK", "Застрял", true, 0, 1, 0},
      {"closed empty", "", false, 1, 2, 0},
      {"closed, Yes", "Застрял", false, 1, 1, 1},
      {"closed, No", "Застрял", false, 2, 2, 1},
      {"closed, Cancel stays", "Застрял", false, 0, -1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    int asked = 0;
    CReasonLTC d({L"Застрял", L"Шум"}, QPoint(40, 50), [&](const std::wstring& q) {
      EXPECT_EQ(q, L"Введена причина голосовой связи, сохранить причину в журнале?");
      // The comma operator counts the question first and then returns the row's answer.
      return ++asked, r.answer;
    });
    d.show();
    EXPECT_EQ(d.Combo()->count(), 2);
    EXPECT_EQ(d.pos(), QPoint(40, 50));
    d.Combo()->setEditText(r.text);
    if (r.ok)
      d.accept();
    else
      d.close();
    EXPECT_EQ(asked, r.asked);
    if (r.result < 0) {
      EXPECT_TRUE(d.isVisible());
      if (asked) dialogtest::SaveScreenshot(d, "ReasonLTC.png");
    } else {
      EXPECT_FALSE(d.isVisible());
      EXPECT_EQ(d.result(), r.result);
    }
  }
}

class Tree : public vexo::IUserStructTree {
 public:
  void Init(const std::wstring& u, const std::wstring& g) override { inits.push_back(u + L"/" + g); }
  std::vector<std::wstring> inits;
};

// An empty group selects the other caption but is still passed to Init, which records "Иванов/".
// The chosen message closes the dialog with 1 and keeps its value.
TEST(UserStruct, CaptionChoiceAndSize) {
  struct Row {
    const char* name;
    std::wstring group;
    QString caption;
  } rows[] = {{"with a group", L"Диспетчеры", "Доступны для Иванов"},
              {"without", L"", "Недоступны для Иванов"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Tree tree;
    auto widget = std::make_unique<QTreeWidget>();
    CUserStruct d(std::move(widget), tree, L"Иванов", r.group);
    d.show();
    EXPECT_EQ(d.windowTitle(), r.caption);
    EXPECT_EQ(tree.inits, (std::vector<std::wstring>{L"Иванов/" + r.group}));
    d.resize(300, 200);
    QApplication::processEvents();
    // The tree fills the dialog less 4 pixels in each direction: 300 by 200 leaves 296 by 196.
    EXPECT_EQ(d.Tree()->size(), QSize(296, 196));
    if (!r.group.empty()) dialogtest::SaveScreenshot(d, "UserStruct.png");
    d.OnMessage(CUserStruct::kMsgChosen, 77);
    EXPECT_EQ(d.result(), 1);
    EXPECT_EQ(d.Chosen(), 77);
  }
}

TEST(WaitLoad, LinkThreadsDriveTheWindowOnTheGuiThread) {
  CWaitLoad load;
  std::thread link([&] {
    load.OpenLoad(L"Загрузка структуры с сервера");
    load.ShowLoad(300, 1000);
  });
  link.join();
  // The link thread has finished, but join() runs no events, so its calls are still waiting for
  // the GUI thread.
  EXPECT_EQ(load.Window(), nullptr) << "nothing is shown off the GUI thread";
  // Bar() is tested for null first because the window and its bar do not exist until the queued
  // opening has been handled.
  ASSERT_TRUE(dialogtest::PumpUntil([&] { return load.Bar() && load.Bar()->value() == 300; }));
  EXPECT_TRUE(load.Window()->isVisible());
  EXPECT_EQ(load.Label()->text(), "Загрузка структуры с сервера");
  EXPECT_EQ(load.Bar()->maximum(), 1000);
  dialogtest::SaveScreenshot(*load.Window(), "WaitLoad.png");
  std::thread([&] { load.CloseLoad(); }).join();
  ASSERT_TRUE(dialogtest::PumpUntil([&] { return load.Window() == nullptr; }));
  // ShowWait opens the window by itself, without OpenLoad, and uses its default label. Part 1 of 3
  // sets the bar to 1; part 3 of 3 closes the window without a CloseLoad.
  std::thread([&] { load.ShowWait(1, 3); }).join();
  ASSERT_TRUE(dialogtest::PumpUntil([&] { return load.Window() != nullptr; }));
  EXPECT_EQ(load.Label()->text(), "Загрузка структуры");
  EXPECT_EQ(load.Bar()->value(), 1);
  std::thread([&] { load.ShowWait(3, 3); }).join();
  ASSERT_TRUE(dialogtest::PumpUntil([&] { return load.Window() == nullptr; })) << "the last part closes it";
}

}  // namespace
