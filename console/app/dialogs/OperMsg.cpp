/*
 * Offers the prepared texts in an editable combo and passes the final text with the lift's
 * identifier to SendOperMsg. The result of that call decides whether the dialog closes.
 */
#include "console/app/dialogs/OperMsg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/shell/OperMsg.h"

COperMsg::COperMsg(vexo::AppServices& services, std::uint32_t idLift, QWidget* parent)
    : QDialog(parent), m_services(services), m_idLift(idLift) {
  setWindowTitle(QStringLiteral("Сообщение, сохраняемое в журнале"));
  setObjectName(QStringLiteral("d149"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Сообщение")));
  m_combo = new QComboBox;
  m_combo->setObjectName(QStringLiteral("c1092"));
  m_combo->setEditable(true);
  m_combo->setInsertPolicy(QComboBox::NoInsert);
  m_combo->setMinimumWidth(520);
  for (const std::wstring& text : vexo::OperMsgTexts()) m_combo->addItem(QString::fromStdWString(text));
  // Leaves the edit part empty; otherwise the first prepared text would be preselected and could
  // be sent by a bare Enter.
  m_combo->setCurrentIndex(-1);
  // The line edit exists only once the combo is editable, so this must follow setEditable(true).
  m_combo->lineEdit()->setMaxLength(static_cast<int>(vexo::kOperMsgMaxChars));
  layout->addWidget(m_combo);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  m_save = new QPushButton(QStringLiteral("Сохранить"));
  m_save->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"));
  buttons->addWidget(m_save);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(m_save, &QPushButton::clicked, this, &COperMsg::accept);
  connect(cancel, &QPushButton::clicked, this, &COperMsg::reject);
}

// On false the dialog stays open with the text intact. The base class is named explicitly, as a
// plain accept() would call this method again.
void COperMsg::accept() {
  if (vexo::SendOperMsg(m_services, m_idLift, m_combo->currentText().toStdWString())) QDialog::accept();
}
