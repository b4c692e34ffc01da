#pragma once
// The dialog "Сохранение текущего размещения лифтов (профиля) на сервере": a profile name of at
// most 32 characters and its type, sent to the dispatch server on "Сохранить" (vexo::SaveProfileOk).
// A failed send keeps it open; "Отмена" sends nothing. A failure to take a document's text ends
// the dialog and is handed to the caller by Run. GUI thread only.
#include <QDialog>
#include <exception>

#include "console/config/SaveProfileLogic.h"
#include "console/config/widgets/DialogBoxesQt.h"

class QComboBox;
class QLineEdit;

class CSaveProfile final : public QDialog, private vexo::DialogControls {
  Q_OBJECT

 public:
  static constexpr int kName = 1044;
  static constexpr int kType = 1034;

  // The environment's parts and the boxes (none: Qt's) outlive the dialog.
  CSaveProfile(vexo::SaveProfileEnv env, vexo::DialogBoxes* boxes = nullptr, QWidget* parent = nullptr);

  // The modal run; rethrows the error that ended it.
  int Run();
  // The error that ended the dialog, if any.
  std::exception_ptr Error() const { return m_error; }

  QLineEdit* NameEdit() const { return m_name; }
  QComboBox* TypeList() const { return m_typeList; }

  void accept() override;

 private:
  // vexo::DialogControls
  std::wstring GetText(int control) const override;
  void SetText(int control, const std::wstring& text) override;
  bool GetCheck(int) const override { return false; }
  void SetCheck(int, bool) override {}
  int GetIndex(int control) const override;
  void SetIndex(int control, int index) override;
  void Enable(int, bool) override {}
  void Focus(int control) override;

  vexo::SaveProfileEnv m_env;
  vexo::QtDialogBoxes m_ownBoxes;
  vexo::DialogBoxes* m_boxes;
  QLineEdit* m_name;
  QComboBox* m_typeList;
  std::wstring m_profile;
  int m_type = vexo::kProfilePersonal;
  std::exception_ptr m_error;
};
