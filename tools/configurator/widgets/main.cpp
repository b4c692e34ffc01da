// Setrano, the lift unit's configurator. Without a display it runs offscreen; VEXO_SCREENSHOT names
// a PNG file that gets a picture of the window once the unit has identified itself,
// VEXO_SCREENSHOT_PAGES one once its pages are there. Ctrl+C or a stop request closes the window
// as the user would.
#include <QApplication>

#include "tools/common/widgets/ToolProgram.h"
#include "tools/configurator/widgets/SetranoDlg.h"

int main(int argc, char** argv) {
  ToolProgram program(argc, argv, ToolKind::Setrano);
  CToolApp& app = program.App();
  int code = 0;
  {
    CSetranoDlg dlg(app);
    dlg.onUnit = [&] { program.Screenshot(dlg); };
    dlg.onPages = [&] { program.Screenshot(dlg, "VEXO_SCREENSHOT_PAGES"); };
    program.OnStop([&] { dlg.reject(); });
    code = dlg.exec() == QDialog::Accepted ? 0 : 0;
  }
  app.ExitInstance();
  return code;
}
