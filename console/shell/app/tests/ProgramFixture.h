/*
 * Runs a ZarvoProgram whose boxes, connection start, sleeps and relaunches are replaced by
 * recorders. Make wires the recorders into the options and builds the program; the test then
 * drives it and compares the collected vectors. Answers and connect results must be set before the
 * program asks for them.
 */
#pragma once
// The program in a temporary folder with answering boxes, a recording start and recorded sleeps:
// what the window tests share. Screenshots go under the build folder.
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/testsupport/LogTestSupport.h"
#include "console/model/JourRecord.h"
#include "console/shell/app/ZarvoProgram.h"
#include "platform/resources/Resources.h"
#include "platform/testsupport/TempDir.h"

namespace apptest {

class RecordingUi : public ProgramUi {
 public:
  std::vector<std::wstring> messages, errors, questions;
  struct Info {
    std::wstring text;
    bool red;
    int seconds;
  };
  std::vector<Info> infos;
  // Used up from the front, one for each question.
  std::vector<CloseAnswer> answers;

  void MessageBox(const std::wstring& text) override { messages.push_back(text); }
  void ErrorBox(const std::wstring& text) override { errors.push_back(text); }
  CloseAnswer AskYesNoCancel(const std::wstring& text) override {
    questions.push_back(text);
    // An unexpected question gets No instead of stopping the test, and it still shows up in
    // questions.
    if (answers.empty()) return CloseAnswer::kNo;
    const CloseAnswer a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  void InfoMsg(const std::wstring& text, bool red, int seconds) override {
    infos.push_back({text, red, seconds});
  }
};

class RecordingStart : public IConsoleStart {
 public:
  // Returned by each Start, so a test changes it beforehand to act out another outcome.
  ConnectResult result{true, false, true, false, false};
  std::vector<ConnectRequest> requests;
  std::vector<CJourRecord> events;
  int stops = 0;
  std::function<void()> loading;  // what the connect loads, before it answers

  ConnectResult Start(const ConnectRequest& request, std::atomic<bool>&) override {
    // Recorded before loading runs, so that callback can already look at the request.
    requests.push_back(request);
    if (loading) loading();
    return result;
  }
  bool Event(const CJourRecord& record) override {
    events.push_back(record);
    return true;
  }
  void Stop() override { ++stops; }
};

class ProgramTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The program goes first, while the recorders it points to still exist. The resource module is
    // process-wide and is cleared so that one test's module does not carry over to the next.
    m_program.reset();
    vexo::SetResourceModule(nullptr);
  }

  // The program in a folder of that name, started with the arguments.
  ZarvoProgram& Make(const std::string& folder = "Zarvo", std::vector<std::wstring> args = {}) {
    m_programDir = m_dir / folder;
    std::filesystem::create_directories(m_programDir);
    ZarvoProgram::Options options;
    options.programDir = m_programDir;
    // The data folder is the temporary root, not the program folder, so MainLog finds the log at
    // the same place whatever folder name was given.
    options.dataFolder = m_dir.Path();
    options.args = std::move(args);
    options.ui = &m_ui;
    options.start = &m_start;
    options.sleep = [this](std::chrono::milliseconds t) { m_sleeps.push_back(t); };
    options.launch = [this](const RestartLaunch& launch) { m_launches.push_back(launch); };
    m_program = std::make_unique<ZarvoProgram>(std::move(options));
    return *m_program;
  }

  std::string MainLog() {
    // Needs an earlier Make. The log is given up to 20 seconds to drain, because reading sooner
    // could miss its last lines.
    EXPECT_TRUE(m_program->App().m_log.WaitDrained(std::chrono::seconds(20)));
    return logtest::ReadFile(m_dir / "LogZarvoBad" / "B0000001.Bad");
  }

  static void Pump() {
    // Repeated so that events posted while others are handled also get their turn. It does not
    // wait for timers that are not yet due.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  static void Screenshot(QWidget& window, const char* name) { SaveScreenshot(window, name); }

 public:
  static void SaveScreenshot(QWidget& window, const char* name) {
    const auto folder = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots" / "shell_app";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
  }

 protected:
  vexo::test::TempDir m_dir;
  std::filesystem::path m_programDir;
  RecordingUi m_ui;
  RecordingStart m_start;
  std::vector<std::chrono::milliseconds> m_sleeps;
  std::vector<RestartLaunch> m_launches;
  // Declared after everything its options point to, so it is destroyed before them even without
  // TearDown.
  std::unique_ptr<ZarvoProgram> m_program;
};

}  // namespace apptest
