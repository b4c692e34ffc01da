#pragma once
// The main of a benchmark that paints or builds widgets: Qt's offscreen platform unless another is
// asked for, and the benchmark's own views and data released before the application goes.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <functional>

namespace vexo::bench {

inline int RunWithQt(int argc, char** argv, const std::function<void()>& release = {}) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (release) release();
  return 0;
}

}  // namespace vexo::bench
