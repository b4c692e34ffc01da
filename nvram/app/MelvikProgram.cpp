/*
 * Starts the Qt application, gets a link to the unit and runs the main dialog on it, blocking in
 * one dialog's event loop after another. The link comes either from the connection dialog or
 * straight from the switches, and both ways meet in one local pointer. That pointer must outlive
 * the main dialog, which works on the link by reference. Every return goes through the same
 * closing step.
 */
#include "nvram/app/MelvikProgram.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <iostream>

#include "nvram/MelvikApp.h"
#include "nvram/MelvikRoads.h"
#include "nvram/app/MelvikDlg.h"
#include "platform/environment/Environment.h"
#include "platform/paths/Paths.h"
#include "platform/process/StopSignals.h"
#include "platform/text/Text.h"

namespace vexo::nvram {

namespace {

void Screenshot(QWidget& window) {
  const auto path = EnvironmentValue("VEXO_SCREENSHOT");
  if (!path || path->empty()) return;
  // The path is printed only when the picture was really saved.
  if (window.grab().save(QString::fromLocal8Bit(path->c_str())))
    std::printf("Screenshot of the main window: %s\n", path->c_str());
  std::fflush(stdout);
}

}  // namespace

int RunMelvik(int argc, char** argv) {
  StopSignals stops;
  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Melvik"));
  InstallQtRussian(qt);
  // A stop request closes the window the user would close, and ends whatever box is open.
  QDialog* running = nullptr;
  QSocketNotifier notifier(stops.ReadableHandle(), QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &qt, [&] {
    // Taken first, because the notifier fires again for as long as its handle stays readable.
    stops.Take();
    if (running) running->close();
    QCoreApplication::exit(0);
  });
  QtMelvikUi ui;
  CMelvikApp app;
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(FromUtf8(argv[i]));
  CMelvikApp::Setup setup;
  setup.programDir = ProgramDir();
  setup.box = [&ui](const std::wstring& text) { ui.Message(text, IMelvikUi::Icon::kNone); };
  setup.stopBox = [&ui](const std::wstring& text) { ui.Message(text, IMelvikUi::Icon::kError); };
  const auto end = [&app] {
    app.ExitInstance();
    return 0;
  };
  if (!app.InitInstance(args, std::cin, setup)) return end();

  CMelvikApp::Roads env;
  env.box = setup.box;
  env.stopBox = setup.stopBox;
  // The tool link's reports come from its threads: shown on the GUI thread.
  env.report = [&ui](const std::wstring& text) {
    // The text is captured by value, since the call runs later, when the caller's string may be
    // gone.
    QMetaObject::invokeMethod(qApp, [&ui, text] { ui.Message(text, IMelvikUi::Icon::kNone); }, Qt::QueuedConnection);
  };
  CMelvikRoads roads(env);
  std::unique_ptr<IMelvikLink> link;
  // Read before the connection dialog runs: a connect there overwrites the mode with Cloud or
  // Direct.
  const bool byHand = app.m_start.mode == MelvikMode::Dialog;
  if (byHand) {
    ConnectionDialog connection(app, roads, ui);
    running = &connection;
    const bool opened = connection.exec() == QDialog::Accepted;
    running = nullptr;
    if (!opened) return end();
    link = connection.TakeLink();
  } else {
    link = roads.Open(app);
    if (!link) return end();
  }
  {
    // The inner block destroys the dialog before the link it refers to is reset, and the link is
    // stopped while the dialog still exists.
    CMelvikDlg dlg(app, *link, ui, byHand);
    dlg.onPages = [&dlg] { Screenshot(dlg); };
    running = &dlg;
    dlg.exec();
    running = nullptr;
    link->Stop();
  }
  link.reset();
  return end();
}

}  // namespace vexo::nvram
