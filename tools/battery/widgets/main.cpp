// Voltrin, the lift unit's battery test. The console starts it with -i, -p and -l and hands the
// start key on its input; by hand it takes the unit's place for the Comm server (-n -u -s -a, or
// -r) or its V7 address (-g -e -h -t -k). Without a display it runs offscreen; VEXO_SCREENSHOT
// names a PNG that gets the window after the first battery block, VEXO_PRINT a PDF it is printed
// to then. Ctrl+C or a stop request closes the window as the user would.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <iostream>

#include "platform/environment/Environment.h"
#include "platform/paths/Paths.h"
#include "platform/process/StopSignals.h"
#include "platform/text/Text.h"
#include "tools/battery/widgets/VoltrinView.h"
#include "tools/common/widgets/ToolWidgets.h"

int main(int argc, char** argv) {
  using namespace vexo::battery;
  vexo::StopSignals stopSignals;  // before any thread: a stop request closes the window
  QApplication qt(argc, argv);
  QSocketNotifier stop(stopSignals.ReadableHandle(), QSocketNotifier::Read);
  QObject::connect(&stop, &QSocketNotifier::activated, &qt, [&] {
    stopSignals.Take();
    QApplication::quit();
  });
  QApplication::setApplicationName("Voltrin");
  InstallToolRussian(qt);
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(vexo::FromUtf8(argv[i]));
  CVoltrinApp app;
  const auto box = [](const std::wstring& text) {
    std::fprintf(stderr, "Voltrin: %s\n", vexo::ToUtf8(text).c_str());
  };
  const auto errorBox = [](const std::wstring& text) { ShowErrorBox(nullptr, text); };
  if (!app.InitInstance(
          args, std::cin,
          {vexo::ProgramDir(), vexo::UserDataDir() / "Voltrin", vexo::ProgramVersion(), box, errorBox})) {
    app.ExitInstance();
    return 1;
  }
  int code = 0;
  {
    CMainFrame frame(app);
    if (!frame.View().OnInitialUpdate()) {
      app.ExitInstance();
      return 1;
    }
    frame.show();
    frame.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    frame.show();
    // The pictures once the first block has been drawn.
    const auto shot = vexo::EnvironmentValue("VEXO_SCREENSHOT");
    const auto pdf = vexo::EnvironmentValue("VEXO_PRINT");
    if ((shot && !shot->empty()) || (pdf && !pdf->empty())) {
      auto* poll = new QTimer(&frame);
      QObject::connect(poll, &QTimer::timeout, &frame, [&, poll] {
        BatteryProcedure* p = frame.View().Procedure();
        if (!p || p->Curve().empty()) return;
        poll->stop();
        if (shot && !shot->empty() && frame.grab().save(QString::fromLocal8Bit(shot->c_str())))
          std::printf("Screenshot of the main window: %s\n", shot->c_str());
        if (pdf && !pdf->empty() && frame.PrintToPdf(QString::fromLocal8Bit(pdf->c_str())))
          std::printf("Printed: %s\n", pdf->c_str());
        std::fflush(stdout);
      });
      poll->start(100);
    }
    code = qt.exec();
  }
  app.ExitInstance();
  return code;
}
