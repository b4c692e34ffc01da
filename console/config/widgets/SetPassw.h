#pragma once
// The new-password dialog ("Новый пароль") for one of the console's local passwords: two masked
// fields, "Сохранить" stores the password (SetPasswLogic) and ends with OK, "Отмена" stores
// nothing. Controls are named by their numbers. GUI thread only.
#include <QDialog>

#include "console/config/SetPasswLogic.h"

class QLineEdit;
class QPushButton;

class SetPassw final : public QDialog, private vexo::DialogControls {
 public:
  SetPassw(int mode, vexo::AppProfile& profile, vexo::DialogBoxes& boxes, QWidget* parent = nullptr,
           vexo::SetPasswLogic::MakeValue make = {});

  int Mode() const { return m_logic.Mode(); }
  QLineEdit* Edit(int control) const;

  void accept() override;

 private:
  // vexo::DialogControls
  std::wstring GetText(int control) const override;
  void SetText(int control, const std::wstring& text) override;
  bool GetCheck(int) const override { return false; }
  void SetCheck(int, bool) override {}
  int GetIndex(int) const override { return -1; }
  void SetIndex(int, int) override {}
  void Enable(int control, bool enabled) override;
  void Focus(int control) override;

  vexo::SetPasswLogic m_logic;
  vexo::DialogBoxes& m_boxes;
  QLineEdit* m_new;
  QLineEdit* m_repeat;
};
