#pragma once
// The console's open tool dialogs: it opens them on a lift, tells the services when one is gone,
// posts the main frame's slot messages to all of them and closes them all before the structure
// they work on goes (the reload, the program's end). GUI thread; the registry is the link's.
#include <QPointer>
#include <cstdint>
#include <functional>
#include <vector>

#include "console/lifttools/widgets/PanoraDlg.h"
#include "console/lifttools/widgets/ToolDialog.h"

class CLift;
class CUserRights;
class CSlot;
class CUserRights;
class QWidget;

namespace vexo {
class AppServices;
namespace tooldlg {
class ToolRegistry;
}  // namespace tooldlg
}  // namespace vexo

class ProgramToolDialogs final : public vexo::tooldlg::IToolDialogHost {
 public:
  // rights: the console's, read when a keypad or terminal opens.
  ProgramToolDialogs(vexo::tooldlg::ToolRegistry& registry, vexo::AppServices& services,
                     const CUserRights* rights = nullptr)
      : m_registry(registry), m_services(services), m_rights(rights) {}
  ~ProgramToolDialogs() override { CloseAll(); }

  // The inputs check on the lift; a failed subscription is logged and shown, and nothing opens.
  void OpenInputsCheck(CLift& lift);
  // The NVRAM transfer on the lift; the load needs right 2 or 19 on it. Failures as above.
  void OpenNvramTransfer(CLift& lift, const CUserRights* rights);
  void OpenQualityTest(CLift& lift, const CUserRights* rights);
  // The firmware pages of the lift's unit; clearing, loading and activating need right 2 or 17
  // on it. Failures as above.
  void OpenFirmware(CLift& lift, const CUserRights* rights);
  // The lift state panel for the lift; null when its subscription fails (logged and shown).
  vexo::IPanora* OpenPanora(CLift& lift, bool extended, bool maximised);
  // What the program adds to a panel's parts: its settings, background, switches and rights.
  std::function<void(vexo::tooldlg::CPanoraDlg::Parts&)> panoraParts;
  // The service-tool keypad and the control station's terminal on the lift, likewise.
  void OpenKeypad(CLift& lift);
  void OpenStationTerminal(CLift& lift);
  // 0x8008 or 0x8009 to every open dialog, with the slot.
  void PostAll(std::uint32_t message, CSlot* slot);
  void CloseAll();

  void ToolDialogGone() override;

 private:
  vexo::tooldlg::ToolRegistry& m_registry;
  template <class Dialog>
  void OpenOnUnit(CLift& lift);
  // Makes and shows the dialog; a failed subscription is logged and shown.
  template <class Dialog, class Parts>
  void Show(CLift& lift, Parts parts);
  std::function<void(const std::wstring&)> MainLog();

  vexo::AppServices& m_services;
  const CUserRights* m_rights;
  std::vector<QPointer<vexo::tooldlg::CToolDialog>> m_open;
};
