#pragma once
// What the programs Setrano and Flasmo share around their windows: the start of the Qt
// application (Russian texts, error boxes, Ctrl+C closing the window), the shell's start from the
// process's own folder, arguments and standard input, and the screenshot that VEXO_SCREENSHOT asks
// for (a PNG of the window, its path printed) once the link to the unit is proved.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/common/ToolApp.h"

class QApplication;
class QSocketNotifier;
namespace vexo {
class StopSignals;
}

class ToolProgram {
 public:
  ToolProgram(int& argc, char** argv, ToolKind kind);
  ~ToolProgram();

  CToolApp& App() { return m_app; }
  QApplication& Qt() { return *m_qt; }
  // A stop signal calls this (closing the window the user would close).
  void OnStop(std::function<void()> stop) { m_stop = std::move(stop); }
  // Writes the window's picture when the variable names a file for it; once per variable.
  void Screenshot(QWidget& window, const char* variable = "VEXO_SCREENSHOT");

 private:
  std::unique_ptr<vexo::StopSignals> m_signals;
  std::unique_ptr<QApplication> m_qt;
  std::unique_ptr<QSocketNotifier> m_notifier;
  CToolApp m_app;
  std::function<void()> m_stop;
  std::vector<std::string> m_shots;
};
