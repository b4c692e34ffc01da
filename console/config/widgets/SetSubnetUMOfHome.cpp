/*
 * Collects a new subnet, line controller number and slot for a house and lets m_logic check and
 * apply them. The widgets are kept in two maps by control number, and the DialogControls methods
 * look them up there, so the logic never handles a widget itself. The two check boxes report
 * clicks to the logic, and accept closes the dialog only when OnOk agrees.
 */
#include "console/config/widgets/SetSubnetUMOfHome.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using Dialog = vexo::HouseAddressDialog;

SetSubnetUMOfHome::SetSubnetUMOfHome(CRootB& root, CHomeB& home, vexo::DialogBoxes& boxes, QWidget* parent)
    : QDialog(parent), m_logic(root, home), m_boxes(boxes) {
  setWindowTitle(QStringLiteral("Изменение подсети и УМ всех ЛБ дома"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  const auto edit = [this, form](int control, const QString& label, bool digitsOnly) {
    auto* e = new QLineEdit(this);
    // The pattern admits digits only but also an empty text, and it sets no upper limit on the
    // number.
    if (digitsOnly)
      e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    form->addRow(label, e);
    m_edits[control] = e;
  };
  const auto box = [this, layout](int control, const QString& label) {
    auto* b = new QCheckBox(label, this);
    layout->addWidget(b);
    // This map holds the check boxes; m_boxes is the unrelated message box interface.
    m_boxesByControl[control] = b;
    return b;
  };
  edit(Dialog::kSubNet, QStringLiteral("Номер новой подсети"), true);
  edit(Dialog::kUm, QStringLiteral("Номер нового УМ"), true);
  edit(Dialog::kSlot, QStringLiteral("Номер нового слота"), false);
  // clicked, unlike toggled, is not emitted by setChecked, so a SetCheck from the logic does not
  // call OnChangeUm or OnChangeSlot again.
  connect(box(Dialog::kChangeUm, QStringLiteral("Разрешить менять УМ")), &QCheckBox::clicked, this,
          [this] { m_logic.OnChangeUm(*this); });
  connect(box(Dialog::kChangeSlot, QStringLiteral("Разрешить менять слот")), &QCheckBox::clicked, this,
          [this] { m_logic.OnChangeSlot(*this); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &SetSubnetUMOfHome::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Comes last because it works through the maps, which must be full by then.
  m_logic.Init(*this);
}

QLineEdit* SetSubnetUMOfHome::Edit(int control) const {
  // find rather than operator[], which would add a null entry for an unknown number.
  const auto it = m_edits.find(control);
  return it == m_edits.end() ? nullptr : it->second;
}

QCheckBox* SetSubnetUMOfHome::Box(int control) const {
  const auto it = m_boxesByControl.find(control);
  return it == m_boxesByControl.end() ? nullptr : it->second;
}

void SetSubnetUMOfHome::accept() {
  if (m_logic.OnOk(*this, m_boxes)) QDialog::accept();
}

std::wstring SetSubnetUMOfHome::GetText(int control) const {
  const QLineEdit* e = Edit(control);
  return e ? e->text().toStdWString() : std::wstring();
}

void SetSubnetUMOfHome::SetText(int control, const std::wstring& text) {
  if (QLineEdit* e = Edit(control)) e->setText(QString::fromStdWString(text));
}

bool SetSubnetUMOfHome::GetCheck(int control) const {
  const QCheckBox* b = Box(control);
  return b && b->isChecked();
}

void SetSubnetUMOfHome::SetCheck(int control, bool checked) {
  if (QCheckBox* b = Box(control)) b->setChecked(checked);
}

void SetSubnetUMOfHome::Enable(int control, bool enabled) {
  // A number may belong to either map, so both are tried; one found in neither changes nothing.
  if (QWidget* w = Edit(control)) w->setEnabled(enabled);
  if (QWidget* w = Box(control)) w->setEnabled(enabled);
}

void SetSubnetUMOfHome::Focus(int control) {
  // Only the edit fields take the focus; a check box's number is ignored.
  if (QWidget* w = Edit(control)) w->setFocus();
}
