/*
 * Brings up stop signals, Qt and the shell in that order, and starts the shell once error boxes
 * and the signal notifier are in place. A stop signal arrives through a socket notifier, so the
 * stop callback runs in the Qt event loop and not in a signal handler. At the end the error
 * display is removed while Qt still exists, because it posts its boxes to the application object.
 */
#include "tools/common/widgets/ToolProgram.h"

#include <algorithm>

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <iostream>

#include "common/link/errors/ErrorDisplay.h"
#include "platform/environment/Environment.h"
#include "platform/paths/Paths.h"
#include "platform/process/StopSignals.h"
#include "platform/text/Text.h"
#include "platform/version/Version.h"
#include "tools/common/widgets/ToolWidgets.h"

ToolProgram::ToolProgram(int& argc, char** argv, ToolKind kind)
    : m_signals(std::make_unique<vexo::StopSignals>()),
      m_qt(std::make_unique<QApplication>(argc, argv)),
      m_app(kind) {
  QApplication::setApplicationName(kind == ToolKind::Setrano ? "Setrano" : "Flasmo");
  InstallToolRussian(*m_qt);
  InstallToolErrorDisplay();
  m_notifier = std::make_unique<QSocketNotifier>(m_signals->ReadableHandle(), QSocketNotifier::Read);
  QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_qt.get(), [this] {
    m_signals->Take();
    if (m_stop) m_stop();
    QApplication::quit();
  });
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(vexo::FromUtf8(argv[i]));
  m_app.InitInstance(
      {vexo::ProgramDir(), vexo::UserDataDir(), std::move(args), &std::cin, vexo::ProgramVersion()});
}

ToolProgram::~ToolProgram() {
  vexo::SetErrorDisplay({});
  m_notifier.reset();
}

void ToolProgram::Screenshot(QWidget& window, const char* variable) {
  if (std::find(m_shots.begin(), m_shots.end(), variable) != m_shots.end()) return;
  const auto path = vexo::EnvironmentValue(variable);
  if (!path || path->empty()) return;
  // Noted before saving, so a failed save is not retried; an unset variable is not noted and may
  // still work later.
  m_shots.emplace_back(variable);
  if (window.grab().save(QString::fromLocal8Bit(path->c_str())))
    std::printf("Screenshot of the main window: %s\n", path->c_str());
  std::fflush(stdout);
}
