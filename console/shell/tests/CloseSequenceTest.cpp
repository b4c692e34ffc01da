#include "console/shell/CloseSequence.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Records every step as one line.
class Steps : public ICloseParts {
 public:
  // Used up from the front, one per question. Once empty, a question gets kNo, so an unexpected
  // question does not stop the run but shows up as an extra "ask" line.
  std::vector<CloseAnswer> answers;
  std::vector<std::wstring> steps;

  CloseAnswer AskYesNoCancel(const std::wstring& text) override {
    steps.push_back(L"ask " + text);
    const CloseAnswer a = answers.empty() ? CloseAnswer::kNo : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return a;
  }
  void SaveLiftParams() override { steps.push_back(L"save lift params"); }
  void RebuildRoot() override { steps.push_back(L"rebuild"); }
  void SaveStructure() override { steps.push_back(L"save structure"); }
  void KillClockTimer() override { steps.push_back(L"kill 1"); }
  void StorePanelPlacement() override { steps.push_back(L"panel placement"); }
  void Disconnect() override { steps.push_back(L"disconnect"); }
  void SendExitEvent(const std::wstring& text) override { steps.push_back(L"event " + text); }
  void Log(const std::wstring& text) override { steps.push_back(L"log " + text); }
  void Sleep(std::chrono::milliseconds time) override {
    steps.push_back(L"sleep " + std::to_wstring(time.count()));
  }
  void StopRoot() override { steps.push_back(L"stop root"); }
  void CloseWindow() override { steps.push_back(L"close"); }
};

using Lines = std::vector<std::wstring>;
// The complete shutdown when a user closes the window and does not cancel. The order is part of
// the check: the exit event, for example, is expected after the disconnect.
const Lines kTail = {L"kill 1",   L"panel placement", L"disconnect", L"event Выход - Park",
                     L"log Stop", L"sleep 1000",      L"stop root",  L"close"};

// Takes head by value because it grows into the result: one question in head gives nine lines, the
// question and then the eight of kTail.
Lines Then(Lines head, const Lines& tail = kTail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(CloseMainFrame, AsksFirstAndACancelLeavesEverythingRunning) {
  struct Case {
    const char* name;
    CloseState state;
    std::vector<CloseAnswer> answers;
    bool closed;
    Lines want;
  };
  // liftParamsChanged is already set here, so the work mode row shows that the mode keeps the
  // question away, not a lack of changes.
  const CloseState work{2, false, true, true, L"Выход", L"Park"};
  CloseState settings = work;
  settings.mode = 1;
  CloseState config = work;
  config.mode = 3;
  CloseState settingsClean = settings;
  settingsClean.liftParamsChanged = false;
  // Changed lift parameters and a waiting kCancel would stop a user's close. Here the answer is
  // never taken, and the window still closes.
  CloseState byServer = settings;
  byServer.byServer = true;
  const std::wstring liftQuestion = L"ask Сохранить изменения параметров лифтов на сервере ?";
  const Case cases[] = {
      {"work mode asks nothing", work, {}, true, kTail},
      {"settings, yes saves the lift parameters",
       settings,
       {CloseAnswer::kYes},
       true,
       Then({liftQuestion, L"save lift params"})},
      {"settings, no", settings, {CloseAnswer::kNo}, true, Then({liftQuestion})},
      {"settings, cancel stops nothing", settings, {CloseAnswer::kCancel}, false, {liftQuestion}},
      {"settings without changes", settingsClean, {}, true, kTail},
      {"configuration, yes saves the structure",
       config,
       {CloseAnswer::kYes},
       true,
       Then({L"rebuild", L"ask Сохранить изменения ?", L"save structure"})},
      {"configuration, cancel stops nothing",
       config,
       {CloseAnswer::kCancel},
       false,
       {L"rebuild", L"ask Сохранить изменения ?"}},
      {"ordered by the server: no question, no event",
       byServer,
       {CloseAnswer::kCancel},
       true,
       {L"kill 1", L"panel placement", L"disconnect", L"log Stop (from server)", L"stop root", L"close"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Steps steps;
    steps.answers = c.answers;
    EXPECT_EQ(CloseMainFrame(steps, c.state), c.closed);
    EXPECT_EQ(steps.steps, c.want);
  }
}

}  // namespace
