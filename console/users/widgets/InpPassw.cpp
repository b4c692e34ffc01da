/*
 * Takes one masked password and ends with the result InpPasswOnOK returns for the mode and the
 * text. OK therefore closes the dialog whatever the verdict, and the caller must look at the
 * result; Cancel ends with 0.
 */
#include "console/users/widgets/InpPassw.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

InpPassw::InpPassw(int mode, vexo::InpPasswEnv env, std::function<void(std::uint32_t)> help, QWidget* parent)
    : QDialog(parent),
      m_mode(mode),
      m_env(std::move(env)),
      m_help(std::move(help)),
      m_entry(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Пароль"));
  m_entry->setObjectName(QStringLiteral("1039"));
  m_entry->setEchoMode(QLineEdit::Password);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  cancel->setObjectName(QStringLiteral("2"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_entry);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &InpPassw::OnOK);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void InpPassw::OnOK() { done(vexo::InpPasswOnOK(m_mode, m_entry->text().toStdWString(), m_env)); }

void InpPassw::keyPressEvent(QKeyEvent* e) {
  // F1 on the entry asks for its help context; other help requests are ignored.
  if (e->key() == Qt::Key_F1) {
    // F1 is consumed even when the focus is elsewhere or no help function was given. An empty
    // std::function would throw when called, hence the test.
    if (focusWidget() == m_entry && m_help) m_help(kHelpContext);
    return;
  }
  QDialog::keyPressEvent(e);
}
