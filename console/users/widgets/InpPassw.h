#pragma once
// The local password entry (dialog 187 "Пароль") before a guarded action; the caller goes on only
// when the result is 1. Built anew for each action; GUI thread.
#include <QDialog>
#include <cstdint>
#include <functional>

#include "console/users/PasswEntry.h"

class QLineEdit;

class InpPassw : public QDialog {
  Q_OBJECT
 public:
  static constexpr std::uint32_t kHelpContext = 0x80BB040F;  // dialog 187, control 1039
  // help: the application's help for a context (the console has no help files: it opens nothing).
  InpPassw(int mode, vexo::InpPasswEnv env, std::function<void(std::uint32_t)> help = {},
           QWidget* parent = nullptr);
  void OnOK();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  int m_mode;
  vexo::InpPasswEnv m_env;
  std::function<void(std::uint32_t)> m_help;
  QLineEdit* m_entry;
};
