#pragma once
// The service-tool keypad (template 1102): the handheld tool's display and 16 keys over
// ServikLogic. Each opening is a dialog of its own; it subscribes its lift and connects at once.
// No key of the PC keyboard reaches it. GUI thread; a failed subscription raises from the
// constructor (the dialog is then not made).
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "console/lifttools/tooldlg/ServikLogic.h"
#include "console/lifttools/widgets/ToolDialog.h"
#include "console/views/OwnerDrawn.h"

class CLift;

namespace vexo::tooldlg {

// What the tool dialogs on a unit take from the console.
struct UnitToolParts {
  IToolDialogHost* host = nullptr;
  IDialogTimers* timers = nullptr;                    // none: the dialog's own
  std::shared_ptr<const views::IKeyOwner> rights;     // none: no right on the lift
  std::function<void(const std::wstring&)> errorBox;  // none: a box with the error icon
};

class CServikDlg : public CToolDialog, private ServikLogic::IHost {
 public:
  CServikDlg(CLift& lift, ToolRegistry& registry, UnitToolParts parts, QWidget* parent = nullptr);
  ~CServikDlg() override;

  ServikLogic& Logic() { return m_logic; }
  views::CDisplay* Display() const { return m_display; }
  QAbstractButton* Key(int id) const;

 protected:
  void OnUnitAnswers() override;
  void OnTimer(int id) override { m_logic.OnTimer(id); }

 private:
  void FailAndClose(const std::wstring& text) override;
  void ShowDisplay() override;
  void ShowShift(bool shifted) override;
  void Relabel(const ServikLogic::KeyTexts& texts) override;

  UnitToolParts m_parts;
  ServikLogic m_logic;
  views::CDisplay* m_display = nullptr;
  std::map<int, views::COwnerKey*> m_keys;
  std::map<int, views::CTwoFunc*> m_twoFunc;
};

// The error box of a tool on a unit, then its window closes.
void FailToolAndClose(CToolDialog& dialog, const UnitToolParts& parts, const std::wstring& text);

}  // namespace vexo::tooldlg
