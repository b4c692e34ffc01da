#pragma once
// The change of user (dialog 145 "Сменить пользователя"): another user of the dispatch server
// takes over the running console; result 1 when the server accepted. No cancel button: the close
// box and Escape cancel. GUI thread.
#include <QDialog>
#include <string>
#include <vector>

#include "console/users/PasswEntry.h"

class QComboBox;
class QLineEdit;

class CChangeUser : public QDialog {
  Q_OBJECT
 public:
  CChangeUser(const std::vector<std::wstring>& names, vexo::ChangeUserEnv env, QWidget* parent = nullptr);
  void OnOK();
  // The entered name and password, for the caller after result 1.
  std::wstring Name() const;
  std::wstring Password() const;

 private:
  vexo::ChangeUserEnv m_env;
  QComboBox* m_name;
  QLineEdit* m_password;
};
