#pragma once
// The control station's remote terminal (template 12106): its two-line display and 16 keys over
// SvetraLogic. Each opening is a dialog of its own; it subscribes its lift and connects at once.
// GUI thread; a failed subscription raises from the
// constructor (the dialog is then not made).
#include <map>

#include "console/lifttools/tooldlg/SvetraLogic.h"
#include "console/lifttools/widgets/UnitKeysDlg.h"

class QPlainTextEdit;

namespace vexo::tooldlg {

class CSvetraDlg : public CUnitKeysDlg, private SvetraLogic::IHost {
 public:
  CSvetraDlg(CLift& lift, ToolRegistry& registry, UnitToolParts parts, QWidget* parent = nullptr);
  ~CSvetraDlg() override;

  SvetraLogic& Logic() { return m_logic; }
  QPlainTextEdit* Display() const { return m_display; }

 protected:
  void OnUnitAnswers() override;
  void OnTimer(int id) override { m_logic.OnTimer(id); }

 private:
  void FailAndClose(const std::wstring& text) override { Fail(text); }
  void ShowDisplay() override;
  void ShowShift(bool shifted) override { Light(m_twoFunc, shifted); }

  SvetraLogic m_logic;
  QPlainTextEdit* m_display = nullptr;
  std::map<int, views::CTwoFuncSvetra*> m_twoFunc;
};

}  // namespace vexo::tooldlg
