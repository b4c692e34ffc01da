/*
 * Builds the paragraph dialog from a set of values and reads its widgets back into the same type.
 * Each edit of a number runs a check that first tests whether the texts are numbers and then hands
 * Values to ValidateParagraph; the outcome enables or disables the accept button. The numbers from
 * Values are meaningful only while that button is enabled, so a caller reads them after the dialog
 * was accepted.
 */
#include "printforms/text/widgets/ParagraphDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ParagraphDialog::ParagraphDialog(const ParagraphValues& values, QWidget* parent) : QDialog(parent), m_start(values) {
  setWindowTitle(QStringLiteral("Параметры абзаца"));
  auto* layout = new QVBoxLayout(this);
  auto* indents = new QGroupBox(QStringLiteral("Отступы (мм)"), this);
  auto* form = new QFormLayout(indents);
  const auto number = [this](int v) {
    auto* edit = new QLineEdit(QString::number(v), this);
    edit->setValidator(new QIntValidator(-1000, 1000, edit));
    return edit;
  };
  m_left = number(values.left);
  m_right = number(values.right);
  m_first = number(values.firstLine);
  form->addRow(QStringLiteral("С&лева"), m_left);
  form->addRow(QStringLiteral("С&права"), m_right);
  form->addRow(QStringLiteral("П&ервой строки"), m_first);
  layout->addWidget(indents);
  auto* spacingRow = new QHBoxLayout;
  spacingRow->addWidget(new QLabel(QStringLiteral("Межстрочный интервал"), this));
  // Four digits hide the rounding of twips: 567 twips are 10.00125 mm and show as 10.
  m_spacing = new QLineEdit(QString::number(values.spacing, 'g', 4), this);
  spacingRow->addWidget(m_spacing);
  spacingRow->addWidget(new QLabel(QStringLiteral("мм"), this));
  layout->addLayout(spacingRow);
  auto* alignRow = new QFormLayout;
  m_align = new QComboBox(this);
  // The position is the value of align: 0 left, 1 right, 2 centred. An index of -1, for paragraphs
  // that differ, selects nothing and is returned as -1 if the user leaves it.
  m_align->addItems({QStringLiteral("Влево"), QStringLiteral("Вправо"), QStringLiteral("По центру")});
  m_align->setCurrentIndex(values.align);
  alignRow->addRow(QStringLiteral("&Выравнивание"), m_align);
  layout->addLayout(alignRow);
  m_bullets = new QCheckBox(QStringLiteral("Пе&речисление"), this);
  m_bullets->setChecked(values.bullets);
  layout->addWidget(m_bullets);
  auto* buttons = new QHBoxLayout;
  m_ok = new QPushButton(QStringLiteral("Назначить"), this);
  m_ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отменить"), this);
  buttons->addStretch();
  buttons->addWidget(m_ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  const auto check = [this] {
    bool ok = true;
    for (QLineEdit* e : {m_left, m_right, m_first}) {
      e->text().toInt(&ok);
      // The next toInt would overwrite ok, so the first failure has to end the loop.
      if (!ok) break;
    }
    bool spacingOk = false;
    QString spacing = m_spacing->text();
    // A comma counts as the decimal point, so 2,5 is 2.5. Values does the same, and the two must
    // agree.
    spacing.replace(QLatin1Char(','), QLatin1Char('.'));
    spacing.toDouble(&spacingOk);
    m_ok->setEnabled(ok && spacingOk && !ValidateParagraph(Values()));
  };
  for (QLineEdit* e : {m_left, m_right, m_first, m_spacing}) connect(e, &QLineEdit::textChanged, this, check);
  // textChanged reports later edits only, so the starting values are checked here.
  check();
}

ParagraphValues ParagraphDialog::Values() const {
  ParagraphValues v = m_start;
  // toInt gives 0 for text that is no number.
  v.left = m_left->text().toInt();
  v.right = m_right->text().toInt();
  v.firstLine = m_first->text().toInt();
  QString spacing = m_spacing->text();
  spacing.replace(QLatin1Char(','), QLatin1Char('.'));
  v.spacing = spacing.toDouble();
  v.align = m_align->currentIndex();
  v.bullets = m_bullets->isChecked();
  return v;
}
