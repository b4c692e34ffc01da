/*
 * Shows two masked fields and leaves the decisions to m_logic, which reaches them through the
 * DialogControls methods by control number. Init prepares the fields at the end of the
 * constructor, and OnOk decides in accept whether the dialog may close. Edit is the one place that
 * maps a number to a field.
 */
#include "console/config/widgets/SetPassw.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using Logic = vexo::SetPasswLogic;

SetPassw::SetPassw(int mode, vexo::AppProfile& profile, vexo::DialogBoxes& boxes, QWidget* parent,
                   Logic::MakeValue make)
    : QDialog(parent), m_logic(mode, profile, std::move(make)), m_boxes(boxes) {
  setObjectName(QStringLiteral("188"));
  setWindowTitle(QString::fromStdWString(m_logic.Title()));
  // Makes a field that hides its text and carries its control number as object name, so that it
  // can be found by that number.
  const auto masked = [this](int control) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::number(control));
    e->setEchoMode(QLineEdit::Password);
    e->setMinimumWidth(200);
    return e;
  };
  m_new = masked(Logic::kNew);
  m_repeat = masked(Logic::kRepeat);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Новый пароль"), m_new);
  form->addRow(QStringLiteral("Повтор"), m_repeat);
  auto* save = new QPushButton(QStringLiteral("Сохранить"), this);
  save->setObjectName(QStringLiteral("1"));
  save->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  cancel->setObjectName(QStringLiteral("2"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(save);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  connect(save, &QPushButton::clicked, this, &SetPassw::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Must come after both fields are made, since the logic may call back into Edit, which returns
  // these pointers.
  m_logic.Init(*this);
}

QLineEdit* SetPassw::Edit(int control) const {
  if (control == Logic::kNew) return m_new;
  if (control == Logic::kRepeat) return m_repeat;
  // Other numbers give null; the methods below then do nothing, or return an empty text.
  return nullptr;
}

void SetPassw::accept() {
  // When OnOk returns false the dialog stays open with its fields.
  if (m_logic.OnOk(*this, m_boxes)) QDialog::accept();
}

std::wstring SetPassw::GetText(int control) const {
  const QLineEdit* e = Edit(control);
  return e ? e->text().toStdWString() : std::wstring();
}

void SetPassw::SetText(int control, const std::wstring& text) {
  if (QLineEdit* e = Edit(control)) e->setText(QString::fromStdWString(text));
}

void SetPassw::Enable(int control, bool enabled) {
  if (QLineEdit* e = Edit(control)) e->setEnabled(enabled);
}

void SetPassw::Focus(int control) {
  if (QLineEdit* e = Edit(control)) e->setFocus();
}
