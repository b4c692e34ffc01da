/*
 * Builds the search dialog and acts as the set of controls through which the logic object reads
 * and changes it. The widgets are kept in a map under the logic's control numbers, while the
 * source list is held apart. A change of source and the accepting of the dialog are handed to the
 * logic, which works back through GetText, Show, Enable and the other overrides. The controls must
 * therefore exist before the logic's Init runs.
 */
#include "console/config/widgets/FindLiftByLU.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using Dialog = vexo::FindLiftDialog;

CFindLiftByLU::CFindLiftByLU(const CRoot& root, vexo::DialogBoxes& boxes, QWidget* parent,
                             vexo::FindLiftValues& store)
    : QDialog(parent), m_logic(root, store), m_boxes(boxes) {
  setWindowTitle(QStringLiteral("Поиск лифта по внутреннему адресу ЛБ"));
  auto* layout = new QVBoxLayout(this);
  auto* sourceRow = new QHBoxLayout;
  sourceRow->addWidget(new QLabel(QStringLiteral("Источник информации от ЛБ"), this));
  m_sources = new QComboBox(this);
  for (std::uint32_t text : m_logic.SourceTexts())
    m_sources->addItem(QString::fromStdWString(vexo::ConfigString(text)));
  sourceRow->addWidget(m_sources, 1);
  layout->addLayout(sourceRow);

  // Makes a titled box, files it under its number so that the logic can show or hide the whole
  // group, and returns the grid for its fields.
  const auto group = [this, layout](int control, const QString& title) {
    auto* box = new QGroupBox(title, this);
    layout->addWidget(box);
    m_controls[control] = box;
    return new QGridLayout(box);
  };
  // Adds one label and edit as a grid row. A label number of 0 means that the label is not filed,
  // so the logic cannot reach it; the index field uses this with an empty text.
  const auto field = [this](QGridLayout* grid, int row, int label, const QString& text, int control,
                            bool digitsOnly) {
    auto* l = new QLabel(text, grid->parentWidget());
    auto* e = new QLineEdit(grid->parentWidget());
    // The pattern also matches an empty text, so the validator keeps out other characters but does
    // not require an entry.
    if (digitsOnly)
      e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    grid->addWidget(l, row, 0);
    grid->addWidget(e, row, 1);
    if (label) m_controls[label] = l;
    m_controls[control] = e;
  };
  QGridLayout* net = group(Dialog::kNetGroup, QStringLiteral("Адрес ЛБ в сети \"Ювь\""));
  field(net, 0, Dialog::kSubNetLabel, QStringLiteral("Номер подсети"), Dialog::kSubNet, true);
  field(net, 1, Dialog::kUmLabel, QStringLiteral("Номер УМ"), Dialog::kUm, false);
  field(net, 2, Dialog::kSlotLabel, QStringLiteral("Номер слота в УМ"), Dialog::kSlot, false);
  field(net, 3, Dialog::kAddrLabel, QStringLiteral("Адрес на ЛШ"), Dialog::kAddr, false);
  QGridLayout* support = group(Dialog::kSupportGroup, QStringLiteral("Индекс описания ЛБЗоврин"));
  field(support, 0, 0, QString(), Dialog::kIndex, true);
  QGridLayout* direct = group(Dialog::kDirectGroup, QStringLiteral("Параметры ЛБЗоврин"));
  field(direct, 0, Dialog::kIdentLabel, QStringLiteral("Идентификатор"), Dialog::kIdent, false);
  layout->addStretch(1);

  auto* buttons = new QDialogButtonBox(this);
  m_search = buttons->addButton(QStringLiteral("Искать"), QDialogButtonBox::AcceptRole);
  // Enter presses the default button, which leads through accepted to the accept override and its
  // checks.
  m_search->setDefault(true);
  buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CFindLiftByLU::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Needs all controls in the map. It runs before the connection below, so filling the list and
  // setting its index do not call OnSourceChange.
  m_logic.Init(*this);
  connect(m_sources, &QComboBox::currentIndexChanged, this, [this] { m_logic.OnSourceChange(*this); });
}

// Null for a number that has no widget; the setters below test for it and then do nothing.
QWidget* CFindLiftByLU::Control(int control) const {
  if (control == Dialog::kSource) return m_sources;
  const auto it = m_controls.find(control);
  return it == m_controls.end() ? nullptr : it->second;
}

// The cast gives null for labels, groups and the source list, so the text functions act on line
// edits alone.
QLineEdit* CFindLiftByLU::Edit(int control) const { return qobject_cast<QLineEdit*>(Control(control)); }

// When OnOk refuses, the dialog simply stays open with its fields as they are.
void CFindLiftByLU::accept() {
  if (m_logic.OnOk(*this, m_boxes)) QDialog::accept();
}

std::wstring CFindLiftByLU::GetText(int control) const {
  const QLineEdit* e = Edit(control);
  return e ? e->text().toStdWString() : std::wstring();
}

void CFindLiftByLU::SetText(int control, const std::wstring& text) {
  if (QLineEdit* e = Edit(control)) e->setText(QString::fromStdWString(text));
}

// Only the source list has an index; other controls report -1, which is also what a combo box
// gives with nothing selected.
int CFindLiftByLU::GetIndex(int control) const {
  return control == Dialog::kSource ? m_sources->currentIndex() : -1;
}

void CFindLiftByLU::SetIndex(int control, int index) {
  if (control == Dialog::kSource) m_sources->setCurrentIndex(index);
}

void CFindLiftByLU::Enable(int control, bool enabled) {
  if (QWidget* w = Control(control)) w->setEnabled(enabled);
}

void CFindLiftByLU::Focus(int control) {
  if (QWidget* w = Control(control)) w->setFocus();
}

// Hiding a group hides its labels and edits with it, and the layout closes the gap.
void CFindLiftByLU::Show(int control, bool shown) {
  if (QWidget* w = Control(control)) w->setVisible(shown);
}
