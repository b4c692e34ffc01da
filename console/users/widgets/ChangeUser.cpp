/*
 * Asks for a user name and password and passes both to ChangeUserOnOK with the environment given
 * at construction. A true answer closes the dialog with result 1; on false it stays open with the
 * entries as typed, ready for another try.
 */
#include "console/users/widgets/ChangeUser.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

CChangeUser::CChangeUser(const std::vector<std::wstring>& names, vexo::ChangeUserEnv env, QWidget* parent)
    : QDialog(parent), m_env(std::move(env)), m_name(new QComboBox(this)), m_password(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Сменить пользователя"));
  m_name->setObjectName(QStringLiteral("1028"));
  m_name->setEditable(true);
  // Enter in an editable combo box would otherwise add the typed text to the list.
  m_name->setInsertPolicy(QComboBox::NoInsert);
  QStringList items;
  for (const std::wstring& n : names) items << QString::fromStdWString(n);
  items.sort();
  m_name->addItems(items);
  // Filling an empty combo box selects its first item, so the selection is undone to start with no
  // name.
  m_name->setCurrentIndex(-1);
  m_name->setEditText(QString());
  m_password->setObjectName(QStringLiteral("1026"));
  m_password->setEchoMode(QLineEdit::Password);
  auto* ok = new QPushButton(QStringLiteral("Сменить"), this);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  auto* layout = new QFormLayout(this);
  layout->addRow(QStringLiteral("Имя"), m_name);
  layout->addRow(QStringLiteral("Пароль"), m_password);
  layout->addRow(ok);
  connect(ok, &QPushButton::clicked, this, &CChangeUser::OnOK);
}

void CChangeUser::OnOK() {
  if (vexo::ChangeUserOnOK(Name(), Password(), m_env)) accept();
}

std::wstring CChangeUser::Name() const { return m_name->currentText().toStdWString(); }
std::wstring CChangeUser::Password() const { return m_password->text().toStdWString(); }
