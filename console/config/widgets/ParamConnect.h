#pragma once
// The connection parameters dialog "Параметры подключения": the controls of one connection entry
// and of the console-wide settings over vexo::ParamConnect, which decides everything. Both
// buttons, Escape and the close box ask whether to save; the dialog is accepted once the entry
// was written. GUI thread only.
#include <QDialog>
#include <map>
#include <memory>

#include "console/config/ParamConnectLogic.h"
#include "console/config/widgets/DialogBoxesQt.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;

class CParamConnect final : public QDialog, private vexo::DialogControls {
  Q_OBJECT

 public:
  // The entry and the list outlive the dialog; so do the boxes when given (none: Qt's).
  CParamConnect(CPult& entry, CListDisp& list, vexo::ParamConnect::Mode mode, bool profileSwitch,
                vexo::DialogBoxes* boxes = nullptr, QWidget* parent = nullptr);
  ~CParamConnect() override;

  vexo::ParamConnect& Logic() { return m_logic; }
  // The control with that number, for the tests.
  QWidget* Control(int control) const;

  void accept() override { OnOK(); }
  void reject() override { OnOK(); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnOK();
  QLineEdit* AddEdit(int control, bool digits = false);
  QAbstractButton* AddCheck(int control, const QString& label);
  void Wire();

  // vexo::DialogControls
  std::wstring GetText(int control) const override;
  void SetText(int control, const std::wstring& text) override;
  bool GetCheck(int control) const override;
  void SetCheck(int control, bool checked) override;
  int GetIndex(int control) const override;
  void SetIndex(int control, int index) override;
  void Enable(int control, bool enabled) override;
  void Focus(int control) override;

  vexo::ParamConnect m_logic;
  vexo::QtDialogBoxes m_ownBoxes;
  vexo::DialogBoxes* m_boxes;
  std::map<int, QLineEdit*> m_edits;
  std::map<int, QAbstractButton*> m_checks;
  QComboBox* m_type = nullptr;
  bool m_closing = false;
};
