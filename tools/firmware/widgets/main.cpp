// Flasmo, the firmware loader of lift units and their devices. Without -l it asks for the
// connection in its dialog, again after each main window, until the dialog is cancelled; with -l
// it runs one main window for the unit of the command line. VEXO_SCREENSHOT names a PNG file that
// gets a picture of the main window once the link is proved.
#include <QApplication>
#include <QTimer>

#include "tools/common/widgets/ToolProgram.h"
#include "tools/firmware/widgets/FlasmoProDlg.h"

namespace {

LinkTarget TargetOf(const CToolApp& app, const ConnectValues& v) {
  LinkTarget t;
  t.kind = v.kind;
  t.portName = v.port;
  t.address = v.address;
  t.port = v.ipPort;
  t.ident = v.ident;
  t.device = v.device;
  t.keyText = app.m_line.hasAddress ? app.m_line.key : v.key;
  t.commandLine = app.m_line.hasAddress;
  t.local = IPv4HostOrder(app.m_line.local);
  t.gateway = IPv4HostOrder(app.m_line.gateway);
  return t;
}

// One main window: the link opens once it shows.
void RunMain(ToolProgram& program, CToolApp& app, const ConnectValues& v) {
  app.m_portName = v.port;
  app.m_device = v.device;
  app.m_typConnect = v.kind;
  CFlasmoProDlg dlg(app, TargetOf(app, v));
  program.OnStop([&] { dlg.reject(); });
  QTimer::singleShot(0, &dlg, [&] {
    if (dlg.OpenLink()) program.Screenshot(dlg);
  });
  dlg.exec();
  program.OnStop({});
}

}  // namespace

int main(int argc, char** argv) {
  ToolProgram program(argc, argv, ToolKind::Flasmo);
  CToolApp& app = program.App();
  const ToolSwitches& line = app.m_line;
  ApplyResendSwitches(line, app.m_sender);
  if (!line.hasAddress) {
    std::wstring key;
    for (;;) {
      CFlasmoConnect dialog(app, key);
      program.OnStop([&] { dialog.reject(); });
      if (dialog.exec() != QDialog::Accepted) break;
      const ConnectValues v = dialog.Values();
      key = v.key;
      RunMain(program, app, v);
    }
  } else {
    app.m_typConnect = line.cloudKey ? kTypCloudKey : kTypIp;
    ConnectValues v = CommandLineValues(line, LoadConnectValues(ToolKind::Flasmo));
    v.device = line.device;
    bool run = line.device >= 0 && line.device <= 254;
    if (!run) {
      CFlasmoConnect dialog(app, {});
      program.OnStop([&] { dialog.reject(); });
      run = dialog.exec() == QDialog::Accepted;
      v.device = dialog.Values().device;
    }
    if (run) RunMain(program, app, v);
  }
  app.ExitInstance();
  return 0;
}
