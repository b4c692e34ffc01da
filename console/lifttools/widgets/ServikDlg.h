#pragma once
// The service-tool keypad (template 1102): the handheld tool's display and 16 keys over
// ServikLogic. Each opening is a dialog of its own; it subscribes its lift and connects at once.
// GUI thread; a failed subscription raises from the constructor (the dialog is then not made).
#include <map>

#include "console/lifttools/tooldlg/ServikLogic.h"
#include "console/lifttools/widgets/UnitKeysDlg.h"

namespace vexo::tooldlg {

class CServikDlg : public CUnitKeysDlg, private ServikLogic::IHost {
 public:
  CServikDlg(CLift& lift, ToolRegistry& registry, UnitToolParts parts, QWidget* parent = nullptr);
  ~CServikDlg() override;

  ServikLogic& Logic() { return m_logic; }
  views::CDisplay* Display() const { return m_display; }

 protected:
  void OnUnitAnswers() override;
  void OnTimer(int id) override { m_logic.OnTimer(id); }

 private:
  void FailAndClose(const std::wstring& text) override { Fail(text); }
  void ShowDisplay() override;
  void ShowShift(bool shifted) override { Light(m_twoFunc, shifted); }
  void Relabel(const ServikLogic::KeyTexts& texts) override;

  ServikLogic m_logic;
  views::CDisplay* m_display = nullptr;
  std::map<int, views::CTwoFunc*> m_twoFunc;
};

}  // namespace vexo::tooldlg
