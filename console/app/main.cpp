// Zarvo, the dispatcher console. Without a display it runs offscreen; VEXO_SCREENSHOT names a
// PNG file that receives the main window once it is up and every ten seconds after (the path is printed).
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "console/app/Russian.h"
#include "console/app/ZarvoProgram.h"
#include "platform/environment/Environment.h"
#include "platform/process/Process.h"
#include "platform/process/StopSignals.h"
#include "platform/text/Text.h"

int main(int argc, char** argv) {
  // Ctrl+C and a stop reach the program from its first moment, whatever it inherited: a background
  // job of a shell without job control starts with both ignored.
  vexo::StopSignals stops;
  // The password switch's value is copied and then blanked in the argument memory that the
  // process list shows every local user.
  std::map<const char*, std::wstring> given;
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = vexo::FromUtf8(argv[i]);
    if (IsPasswordSwitch(arg)) vexo::BlankArgument(argv[i], 2);
    given.emplace(argv[i], std::move(arg));
  }
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  SetDialogFont();
  if (!InstallRussian(app))
    std::fputs("Zarvo: Qt's Russian translations (qt6-translations-l10n) were not found: "
               "Qt's own buttons and dialogs stay in English\n", stderr);
  ZarvoProgram::Options options;
  // Qt took its own switches out of the vector; what is left are the console's, as given.
  for (int i = 1; i < argc; ++i) {
    const auto it = given.find(argv[i]);
    options.args.push_back(it != given.end() ? it->second : QString::fromLocal8Bit(argv[i]).toStdWString());
  }
  given.clear();
  options.passwordLine = []() -> std::optional<std::wstring> {
    const auto line = vexo::ReadPipedLine();
    if (!line) return std::nullopt;
    return vexo::FromUtf8(*line);
  };
  ZarvoProgram program(std::move(options));

  // Ctrl+C and a stop close the console as its exit command does; a close the operator cancels
  // leaves it running. Before the main window works, or while its close still runs, they end the
  // program at once.
  bool started = false;
  bool closing = false;
  auto* poll = new QTimer(&app);
  QObject::connect(poll, &QTimer::timeout, &app, [&program, &started, &closing, &stops] {
    if (stops.Take() == 0) return;
    if (!started || closing || !program.Frame()) {
      std::fputs("Zarvo: stopped by a signal\n", stderr);
      program.Put(L"Stopped by a signal");
      program.App().m_log.WaitDrained(std::chrono::seconds(2));
      program.ExitInstance();
      std::_Exit(130);
    }
    closing = true;
    program.Frame()->close();
    closing = false;
  });
  poll->start(100);

  if (!program.InitInstance()) {
    program.ExitInstance();
    return 1;
  }
  started = true;
  if (const auto shot = vexo::EnvironmentValue("VEXO_SCREENSHOT"); shot && !shot->empty()) {
    const QString path = QString::fromLocal8Bit(shot->c_str());
    // Once the park has loaded, then again every ten seconds, so the picture follows the events.
    auto shoot = [&program, path](bool tell) {
      if (!program.Frame()) return;
      if (program.Frame()->grab().save(path) && tell)
        std::printf("Screenshot of the main window: %s (renewed every 10 s)\n", qPrintable(path));
      // Each other open window beside it, named by its title: "shot-Panora.png".
      const QString stem = path.endsWith(QStringLiteral(".png")) ? path.chopped(4) : path;
      for (QWidget* window : QApplication::topLevelWidgets())
        if (window != program.Frame() && window->isVisible() && !window->windowTitle().isEmpty())
          window->grab().save(stem + QStringLiteral("-") + window->windowTitle().left(40).replace(QLatin1Char('/'), QLatin1Char('_')) +
                              QStringLiteral(".png"));
      std::fflush(stdout);
    };
    QTimer::singleShot(1500, &app, [shoot] { shoot(true); });
    auto* again = new QTimer(&app);
    QObject::connect(again, &QTimer::timeout, &app, [shoot] { shoot(false); });
    again->start(10000);
  }
  return program.Run();
}
