// A stand-in console for the single-instance test of the notice a refused start sends. The
// program sends it after its error box, which nobody can close offscreen; here the box closes by
// itself. It runs the real connection dialog offscreen with the switches -r <connection> -u <user> -w, so the
// dialog connects by itself after 500 ms to a root that always starts. Once connected it keeps the identity's
// lock, listens for notices and prints "held", then "restore" for every notice of its own identity (what the
// main frame does with it) and "other <id>" for any other. A refused start prints "error: <text>" as its
// error box would show it and ends with code 3.
#include <cstdio>
#include <string>

#include <QApplication>

#include "console/app/dialogs/Connect.h"
#include "console/app/dialogs/OpeningChannel.h"
#include "console/model/ListDisp.h"
#include "console/shell/ConnectSession.h"
#include "console/shell/ZarvoApp.h"
#include "console/shell/tests/NullConnectAudio.h"
#include "platform/paths/Paths.h"
#include "platform/text/Text.h"

namespace {

class AlwaysStarts final : public vexo::IConnectRoot {
 public:
  bool Start(const vexo::RootStartArgs&) override { return true; }
  void Stop() override {}
};

class NoParams final : public vexo::IParamConnect {
 public:
  bool Run(CPult&, bool) override { return false; }
};

class Host final : public vexo::IConnectHost {
 public:
  void SetOpenDialog(vexo::IMessageSink*) override {}
  void RestoreMainWindow() override {}
  void StartFrameTimer(int, int) override {}
};

void Print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) return 2;
  OpeningListener listener;
  if (!listener.Listen()) return 5;

  CZarvoApp zarvo({vexo::UserDataDir(), {}});
  CListDisp list(vexo::UserDataDir(), {});
  AlwaysStarts root;
  vexo::NullConnectAudio audio;
  NoParams params;
  Host host;
  OpeningBroadcast broadcast;
  std::atomic<bool> abort{false};
  vexo::ConnectOptions options;

  vexo::ConnectEnv env;
  env.log = &zarvo.m_log;
  env.waitThreadStop = [&zarvo](const std::atomic<std::uint32_t>& running, std::wstring_view thread) {
    zarvo.WaitThreadStop(running, thread);
  };
  env.list = &list;
  env.root = &root;
  env.audio = &audio;
  env.param = &params;
  env.host = &host;
  env.broadcast = &broadcast;
  env.abort = &abort;
  env.options = &options;
  env.switches.connection = QString::fromLocal8Bit(argv[1]).toStdWString();
  env.switches.user = QString::fromLocal8Bit(argv[2]).toStdWString();
  env.switches.password = L"pw";
  env.serialPorts = [] { return std::vector<std::wstring>{}; };

  CConnect* shown = nullptr;
  CConnect::Boxes boxes;
  boxes.error = [&shown](const std::wstring& text) {
    Print("error: " + vexo::ToUtf8(text));
    shown->done(3);
  };
  boxes.info = [](const std::wstring& text) { Print("info: " + vexo::ToUtf8(text)); };
  boxes.ask = [](const std::wstring&) { return false; };
  CConnect dialog(env, nullptr, boxes);
  shown = &dialog;
  const int result = dialog.exec();
  if (result != QDialog::Accepted) return result;

  const vexo::InstanceLock lock = dialog.Session().TakeInstanceLock();
  const std::uint32_t identity = dialog.Session().Identity();
  QObject::connect(&listener, &OpeningListener::opening, [identity](quint32 got) {
    Print(got == identity ? "restore" : "other " + std::to_string(got));
  });
  Print("held");
  return app.exec();
}
