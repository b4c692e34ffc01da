/*
 * Shows the chart's period, kind and division for editing and hands them back as one set of
 * values. SetValues keeps the whole set and copies it into the pickers and lists; accept writes
 * the controls back over the kept set. Values gives the edited set after accept, while after a
 * cancel it is still the one last given to SetValues.
 */
#include "console/config/widgets/ParamGraf.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A date that can't be split into parts shows as today, so the picker has a valid day in any case.
QDate ToQDate(const vexo::OleDate& d) {
  const auto t = d.ToParts();
  return t ? QDate(t->year, t->month, t->day) : QDate::currentDate();
}

}  // namespace

CParamGraf::CParamGraf(QWidget* parent)
    : QDialog(parent), m_start(new QDateEdit), m_end(new QDateEdit), m_kind(new QComboBox), m_division(new QComboBox) {
  setWindowTitle(QStringLiteral("Параметры графика"));
  m_start->setObjectName(QString::number(kStart));
  m_end->setObjectName(QString::number(kEnd));
  m_kind->setObjectName(QString::number(kKind));
  m_division->setObjectName(QString::number(kDivision));
  for (QDateEdit* picker : {m_start, m_end}) {
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    picker->setAlignment(Qt::AlignRight);
  }
  // The lists are filled in the order of the tables, so the position in a table is the number
  // stored as kind or division.
  for (const wchar_t* text : vexo::paramgraf::kKinds) m_kind->addItem(QString::fromWCharArray(text));
  for (const wchar_t* text : vexo::paramgraf::kDivisions) m_division->addItem(QString::fromWCharArray(text));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Начало период"), m_start);
  form->addRow(QStringLiteral("Конец периода"), m_end);
  form->addRow(QStringLiteral("Вид информации"), m_kind);
  form->addRow(QStringLiteral("Цена деления времени"), m_division);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton(QStringLiteral("Получить"));
  auto* cancel = new QPushButton(QStringLiteral("Отменить"));
  ok->setObjectName(QStringLiteral("1"));
  cancel->setObjectName(QStringLiteral("2"));
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &CParamGraf::accept);
  connect(cancel, &QPushButton::clicked, this, &CParamGraf::reject);
  // Shows the default values until the opener sets its own. It has to follow the filling of the
  // lists, because an index can't be selected in an empty one.
  SetValues(m_values);
}

// The set is kept whole because the pickers hold days without a time.
void CParamGraf::SetValues(const vexo::paramgraf::Values& values) {
  m_values = values;
  m_start->setDate(ToQDate(values.start));
  m_end->setDate(ToQDate(values.end));
  m_kind->setCurrentIndex(values.kind);
  m_division->setCurrentIndex(values.division);
}

// The old start and end go into WithDay together with the picked day, which is how the time of day
// survives an unchanged date. It must therefore work on m_values and not on fresh dates built from
// the pickers. Kind and division are plain list positions.
void CParamGraf::accept() {
  const QDate start = m_start->date(), end = m_end->date();
  m_values.start = vexo::paramgraf::WithDay(m_values.start, start.year(), start.month(), start.day());
  m_values.end = vexo::paramgraf::WithDay(m_values.end, end.year(), end.month(), end.day());
  m_values.kind = m_kind->currentIndex();
  m_values.division = m_division->currentIndex();
  QDialog::accept();
}
