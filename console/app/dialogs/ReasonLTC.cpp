/*
 * Takes a reason from an editable list and turns the ways of leaving the dialog into one result
 * code. OK calls done(1) directly, while Escape and the close box meet in reject, where the
 * current text and the answer to `ask` give the code or keep the dialog open.
 */
#include "console/app/dialogs/ReasonLTC.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/shell/SmallDialogLogic.h"
#include "platform/resources/Resources.h"

CReasonLTC::CReasonLTC(const std::vector<std::wstring>& reasons, QPoint at,
                       std::function<int(const std::wstring&)> ask, QWidget* parent)
    : QDialog(parent), m_ask(std::move(ask)) {
  setWindowTitle(QStringLiteral("Причина голосовой связи"));
  setObjectName(QStringLiteral("d297"));
  auto* layout = new QHBoxLayout(this);
  m_combo = new QComboBox;
  m_combo->setObjectName(QStringLiteral("c1034"));
  m_combo->setEditable(true);
  m_combo->setInsertPolicy(QComboBox::NoInsert);
  m_combo->setMinimumWidth(320);
  for (const std::wstring& reason : reasons) m_combo->addItem(QString::fromStdWString(reason));
  // Filling the list selects its first item; without -1 an untouched dialog would hold that reason
  // instead of an empty text.
  m_combo->setCurrentIndex(-1);
  layout->addWidget(m_combo, 1);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setDefault(true);
  layout->addWidget(ok);
  connect(ok, &QPushButton::clicked, this, &CReasonLTC::accept);
  move(at);
}

std::wstring CReasonLTC::Reason() const { return m_combo->currentText().toStdWString(); }

void CReasonLTC::accept() { done(1); }

void CReasonLTC::reject() {
  const std::wstring question =
      vexo::LoadResString(34289).value_or(L"Введена причина голосовой связи, сохранить причину в журнале?");
  // A missing `ask` counts as No; a result of 0 leaves the dialog open.
  const int result = vexo::ReasonOnClose(Reason(), [&] { return m_ask ? m_ask(question) : 2; });
  if (result) done(result);
}

void CReasonLTC::closeEvent(QCloseEvent* event) {
  event->ignore();
  reject();
}
