#pragma once
// "Дополнительные параметры лифта": the sheet of a lift's additional parameters over its logic
// (console/config/ParamLift.h), a tab per page with OK, Cancel and Apply. A page is filled when it
// is first shown; a change enables Apply; leaving a page runs its checks. exec() gives
// QDialog::Accepted after OK. GUI thread only.
#include <QDialog>
#include <map>
#include <memory>
#include <vector>

#include "console/config/ParamLift.h"
#include "console/config/widgets/DialogBoxesQt.h"

class QPushButton;
class QTabWidget;

namespace vexo {

// One page: its controls by number for the page's exchange.
class ParamLiftPage final : public QWidget, public DialogControls {
  Q_OBJECT
 public:
  ParamLiftPage(ParamPageLogic& logic, std::function<void()> changed, QWidget* parent = nullptr);
  ParamPageLogic& Logic() { return m_logic; }
  QWidget* Control(int control) const;
  template <typename T>
  T* Add(int control, T* widget);
  // Fills the controls once, without the fill's own change notifications.
  void FirstShow();

  std::wstring GetText(int control) const override;
  void SetText(int control, const std::wstring& text) override;
  bool GetCheck(int control) const override;
  void SetCheck(int control, bool checked) override;
  int GetIndex(int control) const override;
  void SetIndex(int control, int index) override;
  void Enable(int control, bool enabled) override;
  void Focus(int control) override;

 protected:
  bool event(QEvent* event) override;

 private:
  void Changed();
  void Wire(QWidget* widget);

  ParamPageLogic& m_logic;
  std::function<void()> m_changed;
  std::map<int, QWidget*> m_controls;
  bool m_filling = false;
};

}  // namespace vexo

class ParamLift final : public QDialog {
  Q_OBJECT
 public:
  // boxes: the message boxes (none: Qt's).
  ParamLift(CLift& lift, vexo::ParamLiftLogic::Env env, vexo::DialogBoxes* boxes = nullptr,
            QWidget* parent = nullptr);
  ~ParamLift() override;

  vexo::ParamLiftLogic& Logic() { return m_logic; }
  QTabWidget* Tabs() const { return m_tabs; }
  vexo::ParamLiftPage& Page(std::size_t i) { return *m_pages[i]; }
  QPushButton* OkButton() const { return m_ok; }
  QPushButton* ApplyButton() const { return m_apply; }
  QPushButton* CancelButton() const { return m_cancel; }

  void accept() override;
  void reject() override;
  // Apply: false when a page refused (it is on top then).
  bool Apply();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnPageChange(int now);
  QWidget* BuildPage(vexo::ParamPageLogic& logic);

  vexo::ParamLiftLogic m_logic;
  vexo::QtDialogBoxes m_ownBoxes;
  vexo::DialogBoxes* m_boxes;
  QTabWidget* m_tabs;
  std::vector<vexo::ParamLiftPage*> m_pages;
  QPushButton *m_ok, *m_cancel, *m_apply;
  int m_current = 0;
  bool m_switching = false;
};
