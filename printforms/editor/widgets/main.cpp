// Formex, the editor of print forms and viewer of formed reports. Without a display it runs
// offscreen; VEXO_SCREENSHOT names a PNG file that gets a picture of the window once the document
// is shown. Ctrl+C or a stop request closes the window as the user would.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/environment/Environment.h"
#include "platform/paths/Paths.h"
#include "platform/process/StopSignals.h"
#include "platform/text/Text.h"
#include "printforms/editor/widgets/FormexApp.h"
#include "printforms/editor/widgets/MainFrame.h"

int main(int argc, char** argv) {
  vexo::StopSignals stops;
  QApplication app(argc, argv);
  InstallFontSubstitutes();
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(vexo::FromUtf8(argv[i]));
  QtFormexUi ui;
  FormexApp formex(std::move(args), vexo::ProgramDir(), ui);
  QSocketNotifier stopped(stops.ReadableHandle(), QSocketNotifier::Read);
  QObject::connect(&stopped, &QSocketNotifier::activated, &app, [&] {
    stops.Take();
    if (formex.Frame()) formex.Frame()->close();
    QApplication::quit();
  });
  if (!formex.InitInstance()) {
    formex.ExitInstance();
    return 1;
  }
  if (const auto shot = vexo::EnvironmentValue("VEXO_SCREENSHOT"); shot && !shot->empty()) {
    const QString path = QString::fromLocal8Bit(shot->c_str());
    QTimer::singleShot(0, &app, [&formex, path] {
      if (formex.Frame() && formex.Frame()->grab().save(path))
        std::printf("Screenshot of the main window: %s\n", qPrintable(path));
      std::fflush(stdout);
    });
  }
  const int code = app.exec();
  formex.ExitInstance();
  return code;
}
