// Novira: runs the updates of the installed software from the desktop's notification area, at
// once or every day at its hour, and shows what the update service reported.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include "platform/paths/Paths.h"
#include "platform/process/Process.h"
#include "platform/resources/LangLib.h"
#include "platform/version/Version.h"
#include "update/runner/widgets/MainFrame.h"

using namespace vexo;
using namespace vexo::novira;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The frame is hidden, so without this closing the last visible window, such as the notice list,
  // would end the program.
  app.setQuitOnLastWindowClosed(false);
  // Set before the translator loads: the QLocale() below takes this default, so the Russian Qt
  // texts are looked for whatever the desktop's language.
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);

  const std::filesystem::path folder = ProgramDir();
  if (LoadLangLibAtLeast(folder / "RenovoRC", ProgramVersion()) == LangLibLoad::kOlder)
    QMessageBox::warning(nullptr, QStringLiteral("Novira"), QStringLiteral("Version of RenovoRC.dll is bad"));

  NoviraSetup setup;
  // Joining an empty part leaves a separator at the end: /opt/vexo/Zarvo becomes /opt/vexo/Zarvo/.
  setup.programFolder = (folder / "").wstring();
  setup.programPath = OwnProgramPath();
  // Starts at 1 to leave out the program's own name.
  setup.args.assign(argv + 1, argv + argc);
  setup.saveList = UserDataDir() / "Novira" / CNoticeList::kFileName;
  setup.connect = glossan::BusConnector();
  CMainFrame frame(std::move(setup), SystemNoviraClock(), ipc::Bus::Session());
  QObject::connect(&frame, &CMainFrame::closing, &app, &QCoreApplication::quit);
  // When the runner does not start, the process still exits with 0; the event loop and
  // ExitInstance are both passed over.
  if (!frame.App().InitInstance(std::chrono::milliseconds(500))) return 0;
  const int result = app.exec();
  frame.App().ExitInstance();
  return result;
}
