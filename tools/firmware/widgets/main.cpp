// Flasmo, the firmware loader of lift units and their devices. Without -l it asks for the
// connection in its dialog, again after each main window, until the dialog is cancelled; with -l
// it runs one main window for the unit of the command line, and with -m as well it loads that
// image without a user and ends with exit code 1 (loaded and activated), 2 (an error or a
// cancel) or 3 (the unit holds these data already). VEXO_SCREENSHOT names a PNG file that gets a
// picture of the main window once its rows show the device.
#include <QApplication>

#include "common/link/errors/ErrorXML.h"
#include "platform/text/Text.h"
#include "tools/common/widgets/ToolProgram.h"
#include "tools/firmware/BatchExit.h"
#include "tools/firmware/FirmwareImage.h"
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
void RunMain(ToolProgram& program, CToolApp& app, const ConnectValues& v,
             std::optional<FlasmoBatch> batch = {}) {
  app.m_portName = v.port;
  app.m_device = v.device;
  app.m_typConnect = v.kind;
  CFlasmoProDlg dlg(app, TargetOf(app, v), std::move(batch));
  program.OnStop([&] { dlg.reject(); });
  dlg.onRefreshed = [&] { program.Screenshot(dlg); };
  dlg.exec();
  program.OnStop({});
}

}  // namespace

int main(int argc, char** argv) {
  ToolProgram program(argc, argv, ToolKind::Flasmo);
  CToolApp& app = program.App();
  const ToolSwitches& line = app.m_line;
  ApplyResendSwitches(line, app.m_sender);
  const auto notifyFactory = flasmo::SessionBusNotifyFactory();
  flasmo::CNotifyService notify(notifyFactory.get());
  flasmo::CBatchExit batchExit(app, notify);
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
    std::optional<FlasmoBatch> batch;
    if (!line.firmware.empty()) {
      batchExit.SetPrefix(line.ident, std::max(line.device, 0));
      app.SetBatch(true, [&](const std::wstring& error) { batchExit.ExitWithError(error); });
      FlasmoBatch b;
      b.image = vexo::ToUtf8(line.firmware);
      b.exit = &batchExit;
      try {
        std::wstring logLine;
        b.trailer = CheckFirmwareFile(b.image, logLine);
        app.Log(logLine);
      } catch (const ErrorXML& e) {
        app.LogError(e.Text(), e.Code(), true);  // ends the run
      }
      batch = std::move(b);
    }
    ConnectValues v = CommandLineValues(line, LoadConnectValues(ToolKind::Flasmo));
    v.device = line.device;
    bool run = line.device >= 0 && line.device <= 254;
    if (!run) {
      CFlasmoConnect dialog(app, {});
      program.OnStop([&] { dialog.reject(); });
      run = dialog.exec() == QDialog::Accepted;
      v.device = dialog.Values().device;
    }
    if (run) RunMain(program, app, v, batch);
    // A batch window closed before its end: the run was cancelled.
    if (batch) batchExit.Exit(2, flasmo::CBatchCourse(line.ident, std::max(line.device, 0)).CancelLine());
  }
  app.ExitInstance();
  return 0;
}
