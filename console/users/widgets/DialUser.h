#pragma once
// The user record editor (dialog 2169 "Пользователь"): an administrator creates or changes one
// user of the users table in place. The password boxes hold placeholders, never the stored
// password. OK and the close box store after "Сохранить ?"; "Отменить" and Escape end with 2.
// GUI thread.
#include <QDialog>
#include <map>

#include "console/shell/EditorClose.h"
#include "console/users/DialUserLogic.h"

class CUserDisp;
class QAbstractButton;
class QLineEdit;
class QTimeEdit;

class CDialUser : public QDialog {
  Q_OBJECT
 public:
  // existing: 1 when the record is in the table, 0 for a new one. cloud: the console works
  // through the cloud server (no SMS, no calls to the phone).
  CDialUser(CUserDisp& user, bool existing, bool cloud, vexo::DialUserEnv env, QWidget* parent = nullptr);
  void OnOK();
  // A URL check for the environment: strict parsing, http and https accepted.
  static vexo::DialUserEnv::Url CheckUrl(const std::wstring& text);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override { done(2); }

 private:
  vexo::DialUserValues Values() const;
  QLineEdit* Edit(int control, const QString& label, bool password = false);
  QAbstractButton* Check(int control, const QString& label);

  CUserDisp& m_user;
  bool m_existing;
  vexo::DialUserEnv m_env;
  vexo::EditorClose m_close;
  std::map<int, QLineEdit*> m_edits;
  std::map<int, QAbstractButton*> m_checks;
  QTimeEdit* m_begin = nullptr;
  QTimeEdit* m_end = nullptr;
};
