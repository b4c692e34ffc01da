// Zarvo, the dispatcher console. Without a display it runs offscreen; VEXO_SCREENSHOT names a
// PNG file that receives the main window once it is up and every ten seconds after (the path is printed).
#include <unistd.h>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "console/shell/app/ZarvoProgram.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char c = 1;
  [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  ZarvoProgram::Options options;
  for (int i = 1; i < argc; ++i) options.args.push_back(QString::fromLocal8Bit(argv[i]).toStdWString());
  ZarvoProgram program(std::move(options));
  if (!program.InitInstance()) return program.ExitInstance();

  // Ctrl+C and a stop close the console as its exit command does; a close the operator cancels
  // leaves it running.
  if (::pipe(g_signalPipe) == 0) {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [&program] {
      char c;
      fd_set set;
      FD_ZERO(&set);
      FD_SET(g_signalPipe[0], &set);
      timeval none{0, 0};
      if (::select(g_signalPipe[0] + 1, &set, nullptr, nullptr, &none) > 0 &&
          ::read(g_signalPipe[0], &c, 1) == 1) {
        if (program.Frame()) program.Frame()->close();
      }
    });
    poll->start(100);
  }
  if (const char* shot = std::getenv("VEXO_SCREENSHOT"); shot && *shot) {
    const QString path = QString::fromLocal8Bit(shot);
    // Once the park has loaded, then again every ten seconds, so the picture follows the events.
    auto shoot = [&program, path](bool tell) {
      if (!program.Frame()) return;
      if (program.Frame()->grab().save(path) && tell)
        std::printf("Screenshot of the main window: %s (renewed every 10 s)\n", qPrintable(path));
      std::fflush(stdout);
    };
    QTimer::singleShot(1500, &app, [shoot] { shoot(true); });
    auto* again = new QTimer(&app);
    QObject::connect(again, &QTimer::timeout, &app, [shoot] { shoot(false); });
    again->start(10000);
  }
  return program.Run();
}
