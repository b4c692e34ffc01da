#pragma once
// The inputs check (template 16102): 35 indicators of a type-6 unit's inputs, renewed every 15 s,
// over KontrixLogic. Each opening is a dialog of its own; it subscribes its lift and asks at once.
// GUI thread; a failed subscription raises from the constructor (the dialog is then not made).
#include <QString>
#include <array>
#include <functional>
#include <string>

#include "console/lifttools/tooldlg/KontrixLogic.h"
#include "console/lifttools/widgets/ToolDialog.h"

class QLineEdit;
class CLift;

namespace vexo::drivlift {
class CFlagOutDWT;
}

namespace vexo::tooldlg {

class CKontrixDlg : public CToolDialog, private KontrixLogic::IHost {
 public:
  struct Parts {
    IToolDialogHost* host = nullptr;
    IDialogTimers* timers = nullptr;                    // none: the dialog's own
    std::function<std::wstring()> now;                  // none: the local time "%H:%M.%S"
    std::function<void(const std::wstring&)> errorBox;  // none: a box with the error icon
  };
  CKontrixDlg(CLift& lift, ToolRegistry& registry, Parts parts, QWidget* parent = nullptr);
  ~CKontrixDlg() override { Detach(); }

  KontrixLogic& Logic() { return m_logic; }
  drivlift::CFlagOutDWT* Indicator(int control) const;
  QString TimeText() const;

 protected:
  void OnUnitAnswers() override;
  void OnTimer(int id) override { m_logic.OnTimer(id); }

 private:
  void FailAndClose(const std::wstring& text) override;
  void ShowInputs() override;

  Parts m_parts;
  KontrixLogic m_logic;
  std::array<drivlift::CFlagOutDWT*, KontrixLogic::kInputs> m_flags{};
  QLineEdit* m_time = nullptr;
  bool m_cyrillic = true;  // the labels shown: the Д set (the template's) or the D set
};

}  // namespace vexo::tooldlg
