// Glossan: switches the interface language of the installed software from a dialog.
#include <QApplication>

#include "platform/paths/Paths.h"
#include "platform/text/Format.h"
#include "platform/version/Version.h"
#include "update/language/glossan/GlossanDlg.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::filesystem::path folder = vexo::ProgramDir();
  std::error_code ec;
  // A failure lands in ec and is not looked at, so it does not keep the program from starting.
  std::filesystem::create_directories(folder / "Glossan", ec);
  vexo::renovo::CBadLog log(folder, L"Glossan");
  log.Start();
  const vexo::ModuleVersion v = vexo::ProgramVersion();
  log.Log(vexo::Format(L"Start Glossan v%d.%d.%d.%d", v.major, v.minor, v.build, v.revision));
  {
    // The inner block destroys the dialog, and the session in it, before the log stops: the dialog
    // holds a reference to the log and may write to it while it lives.
    vexo::glossan::CGlossanDlg dialog(folder, vexo::glossan::BusConnector(), log);
    dialog.exec();
  }
  log.Log(L"Stop");
  log.Stop();
  return 0;
}
