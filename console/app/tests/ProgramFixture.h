#pragma once
// The program in a temporary folder with answering boxes, a recording start and recorded sleeps:
// what the window tests share. Screenshots go under the build folder.
#include <stdlib.h>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/testsupport/LogTestSupport.h"
#include "console/model/JourRecord.h"
#include "console/app/ZarvoProgram.h"
#include "console/app/dialogs/Connect.h"
#include "console/shell/tests/ConnectTestSupport.h"
#include "platform/environment/Environment.h"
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
  std::vector<CloseAnswer> answers;
  bool unattended = false;

  void MessageBox(const std::wstring& text) override { messages.push_back(text); }
  std::vector<std::thread::id> errorThreads;  // where each error box came up
  void ErrorBox(const std::wstring& text) override {
    errors.push_back(text);
    errorThreads.push_back(std::this_thread::get_id());
  }
  std::vector<bool> twoButtons;  // per question: asked with Yes and No only, no Cancel
  CloseAnswer AskYesNoCancel(const std::wstring& text) override {
    twoButtons.push_back(false);
    return Answer(text);
  }
  bool AskYesNo(const std::wstring& text) override {
    twoButtons.push_back(true);
    return Answer(text) == CloseAnswer::kYes;
  }
  void InfoMsg(const std::wstring& text, bool red, int seconds) override {
    infos.push_back({text, red, seconds});
  }
  bool Unattended() const override { return unattended; }

 private:
  CloseAnswer Answer(const std::wstring& text) {
    questions.push_back(text);
    if (answers.empty()) return CloseAnswer::kNo;
    const CloseAnswer a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
};

// The root's start as the connection dialog's worker calls it.
class RecordingRoot : public IConsoleRoot {
 public:
  bool starts = true;
  ConnectResult result;
  std::vector<vexo::RootStartArgs> requests;  // written on the worker, read after it ended
  std::vector<CJourRecord> events;
  int stops = 0;
  std::function<void()> loading;  // what the connect loads, before it answers

  bool Start(const vexo::RootStartArgs& args) override {
    requests.push_back(args);
    if (loading) loading();
    return starts;
  }
  void Stop() override { ++stops; }
  ConnectResult Connected() const override { return result; }
  bool Event(const CJourRecord& record) override {
    events.push_back(record);
    return true;
  }
};

class ProgramTest : public ::testing::Test {
 protected:
  // The instance locks and the notice sockets of the programs under test stay in the folder.
  void SetUp() override { vexo::SetEnvironmentValue("VEXO_HOME", (m_dir / "home").string()); }
  void TearDown() override {
    m_program.reset();
    vexo::SetResourceModule(nullptr);
  }

  // The program in a folder of that name, started with the arguments.
  ZarvoProgram& Make(const std::string& folder = "Zarvo", std::vector<std::wstring> args = {}) {
    m_program.reset();  // its identity is free for the next one
    m_program = std::make_unique<ZarvoProgram>(Options(folder, std::move(args)));
    return *m_program;
  }

  ZarvoProgram::Options Options(const std::string& folder, std::vector<std::wstring> args) {
    m_programDir = m_dir / folder;
    std::filesystem::create_directories(m_programDir);
    ZarvoProgram::Options options;
    options.programDir = m_programDir;
    options.dataFolder = m_dir.Path();
    options.args = std::move(args);
    options.ui = &m_ui;
    options.root = &m_root;
    options.connectTimers = &m_timers;
    options.runConnect = [this](CConnect& dialog) { return RunConnect(dialog); };
    options.sleep = [this](std::chrono::milliseconds t) { m_sleeps.push_back(t); };
    options.launch = [this](const RestartLaunch& launch) { m_launches.push_back(launch); };
    return options;
  }

  // Connects as the operator would: by itself when the password switch armed the timer, else
  // by the press; then lets the worker's messages reach the dialog until it is done.
  bool RunConnect(CConnect& dialog) {
    m_timers.onTimer = [&dialog](int id) { dialog.Session().OnTimer(id); };
    const auto* password = qobject_cast<const QLineEdit*>(dialog.Control(vexo::kIdPassword));
    m_dialogs.push_back(DialogSeen{password ? password->text().toStdWString() : std::wstring(),
                                   m_timers.IsSet(vexo::kTimerAutoConnect)});
    Screenshot(dialog, "ConnectAtStart.png");
    if (m_dialogs.back().autoConnect) {
      m_timers.Advance(std::chrono::milliseconds(500));
      QApplication::processEvents();
    } else {
      dialog.Session().OnConnect();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (dialog.Session().IsConnecting() && std::chrono::steady_clock::now() < deadline)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    m_timers.onTimer = nullptr;
    return dialog.result() == QDialog::Accepted;
  }

  std::string MainLog() {
    EXPECT_TRUE(m_program->App().m_log.WaitDrained(std::chrono::seconds(20)));
    return logtest::ReadFile(m_dir / "LogZarvoBad" / "B0000001.Bad");
  }

  static void Pump() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  static void Screenshot(QWidget& window, const char* name) { SaveScreenshot(window, name); }

 public:
  static void SaveScreenshot(QWidget& window, const char* name) {
    const auto folder = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots" / "app";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
  }

 protected:
  vexo::test::TempDir m_dir;
  std::filesystem::path m_programDir;
  RecordingUi m_ui;
  RecordingRoot m_root;
  connecttest::DrivenTimers m_timers;
  struct DialogSeen {
    std::wstring password;
    bool autoConnect;
  };
  std::vector<DialogSeen> m_dialogs;
  std::vector<std::chrono::milliseconds> m_sleeps;
  std::vector<RestartLaunch> m_launches;
  std::unique_ptr<ZarvoProgram> m_program;
};

}  // namespace apptest
