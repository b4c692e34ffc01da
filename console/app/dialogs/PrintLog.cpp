/*
 * Shows a journal selection in controls and, on OK, reads them back, computes the flag masks and
 * has the caller's OpenSelection function open the result. m_selection starts as a copy of the
 * caller's selection and is what accept fills in and sends. Radio buttons stand for record values
 * by position, so the constructor and accept must use the same mapping. The dialog ends as
 * accepted whether or not the request succeeded; a failure and an empty result both leave Found()
 * at 0.
 */
#include "console/app/dialogs/PrintLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "console/app/dialogs/PrintLogLogic.h"
#include "console/model/Lift.h"
#include "console/model/RootB.h"

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// A date without parts is shown as today, since the picker needs a real date.
QDate ToQDate(const vexo::OleDate& d) {
  const auto t = d.ToParts();
  return t ? QDate(t->year, t->month, t->day) : QDate::currentDate();
}

vexo::OleDate FromQDate(const QDate& d) { return vexo::OleDate::FromParts(d.year(), d.month(), d.day()); }

// A sorted list with its fixed first entry kept first.
void FillSorted(QComboBox& box, const std::vector<std::wstring>& texts) {
  // The texts come already sorted from OwnerEntries and MechanicEntries; adding them in turn keeps
  // the empty entry first.
  for (const auto& t : texts) box.addItem(Q(t));
}

}  // namespace

CPrintLog::CPrintLog(CRootB& root, const vexo::journal::LogSelection& selection, OpenSelection open,
                     QWidget* parent)
    : QDialog(parent), m_selection(selection), m_open(std::move(open)) {
  namespace pl = vexo::printlog;
  setWindowTitle(QStringLiteral("Параметры отбора сообщений"));
  auto* form = new QFormLayout;
  m_start = new QDateEdit(ToQDate(selection.start));
  m_end = new QDateEdit(ToQDate(selection.end));
  m_start->setCalendarPopup(true);
  m_end->setCalendarPopup(true);
  form->addRow(QStringLiteral("Начало"), m_start);
  form->addRow(QStringLiteral("Конец"), m_end);

  m_lift = new QComboBox;
  auto lifts = pl::LiftEntries(root);
  // Starts after the "all" entry to keep it on top. LiftEntries returns that entry even for a tree
  // without lifts, so begin() + 1 is valid.
  std::sort(lifts.begin() + 1, lifts.end(), [](const auto& a, const auto& b) { return a.text < b.text; });
  // The item data is the bare lift pointer, not owned here, so the lifts must live as long as the
  // dialog.
  for (const auto& e : lifts) m_lift->addItem(Q(e.text), QVariant::fromValue(static_cast<void*>(e.lift)));
  // A selection without a lift finds the first entry, whose pointer is null; a lift no longer in
  // the tree falls back to it.
  const int liftAt = m_lift->findData(QVariant::fromValue(static_cast<void*>(selection.lift)));
  m_lift->setCurrentIndex(liftAt >= 0 ? liftAt : 0);
  form->addRow(QStringLiteral("Лифт"), m_lift);

  m_message = new QComboBox;
  // Needed only while the list is filled, as the combo keeps its own copies of the texts.
  EventTextTable events;
  FillEventTexts(events);
  for (const auto& e : pl::MessageEntries(events)) m_message->addItem(Q(e.text), e.code);
  const int codeAt = m_message->findData(selection.code);
  m_message->setCurrentIndex(codeAt >= 0 ? codeAt : 0);
  // The selection's code is not in the list, so the old value is dropped; on OK the code of the
  // chosen entry replaces this 0.
  if (codeAt < 0) m_selection.code = 0;
  form->addRow(QStringLiteral("Сообщение"), m_message);

  m_text = new QLineEdit(Q(selection.text));
  form->addRow(QStringLiteral("Подстрока сообщения"), m_text);

  auto* types = new QGroupBox(QStringLiteral("Тип записи"));
  auto* typeRow = new QHBoxLayout(types);
  const wchar_t* typeNames[] = {L"Все", L"Лифт", L"Оператор"};
  // Maps button position to record type: the second button, "Лифт", stands for 2 and the third,
  // "Оператор", for 1. accept has the same table.
  static constexpr int kTypeOf[] = {0, 2, 1};
  for (int i = 0; i < 3; ++i) {
    m_type[i] = new QRadioButton(Q(typeNames[i]));
    m_type[i]->setChecked(kTypeOf[i] == selection.recordType);
    typeRow->addWidget(m_type[i]);
  }
  auto* states = new QGroupBox(QStringLiteral("Тип состояния"));
  auto* stateRow = new QVBoxLayout(states);
  const wchar_t* stateNames[] = {L"Все", L"Установлено", L"Установлено при вставленном СК", L"Сброшено"};
  for (int i = 0; i < 4; ++i) {
    m_state[i] = new QRadioButton(Q(stateNames[i]));
    // State kinds start at -1, so "Все" at position 0 is -1 and "Сброшено" at position 3 is 2.
    m_state[i]->setChecked(i - 1 == selection.stateKind);
    stateRow->addWidget(m_state[i]);
  }
  m_key = new QSpinBox;
  // Set before the value, because a spin box's default maximum of 99 would cut larger keys. The
  // upper limit matches the 16-bit field Request puts the key into.
  m_key->setRange(0, 65535);
  m_key->setValue(selection.serviceKey);
  form->addRow(QStringLiteral("№ СК"), m_key);

  m_owner = new QComboBox;
  FillSorted(*m_owner, pl::OwnerEntries(root));
  // findText gives -1 for an owner no lift has any more; max turns that into the empty first
  // entry.
  m_owner->setCurrentIndex(std::max(0, m_owner->findText(Q(selection.owner))));
  form->addRow(QStringLiteral("Владелец"), m_owner);
  m_mechanic = new QComboBox;
  FillSorted(*m_mechanic, pl::MechanicEntries(root));
  m_mechanic->setCurrentIndex(std::max(0, m_mechanic->findText(Q(selection.mechanic))));
  form->addRow(QStringLiteral("Эл.механик"), m_mechanic);

  m_allOperators = new QCheckBox(QStringLiteral("Действия всех операторов"));
  m_progress = new QProgressBar;
  m_progress->setRange(0, 10);
  m_progress->setValue(0);
  m_progress->setTextVisible(false);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  m_ok = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &CPrintLog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CPrintLog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(types);
  layout->addWidget(states);
  layout->addWidget(m_allOperators);
  layout->addWidget(m_progress);
  layout->addWidget(buttons);

  m_timer = new QTimer(this);
  m_timer->setInterval(500);
  connect(m_timer, &QTimer::timeout, this, [this] {
    // Runs from 0 to 10 and starts over, a full turn of 11 ticks or 5.5 seconds. It shows
    // activity, not real progress.
    m_tick = m_tick >= 10 ? 0 : m_tick + 1;
    m_progress->setValue(m_tick);
  });
}

CPrintLog::~CPrintLog() = default;

// Disabling m_ok doubles as the busy flag that accept and reject test. The timer needs a running
// event loop, so the bar moves only if the request function processes events while it waits.
void CPrintLog::SetBusy() {
  QWidget* controls[] = {m_ok, m_start, m_end, m_owner, m_mechanic, m_lift, m_message};
  for (QWidget* w : controls) w->setEnabled(false);
  for (QRadioButton* b : m_type) b->setEnabled(false);
  for (QRadioButton* b : m_state) b->setEnabled(false);
  m_timer->start();
}

void CPrintLog::accept() {
  // Stops a second request from starting if accept is called again while m_open is still running.
  if (!m_ok->isEnabled()) return;
  namespace pl = vexo::printlog;
  auto& s = m_selection;
  s.start = pl::DateOnly(FromQDate(m_start->date()));
  s.end = pl::DateOnly(FromQDate(m_end->date()));
  s.lift = static_cast<CLift*>(m_lift->currentData().value<void*>());
  s.code = m_message->currentData().toInt();
  s.text = m_text->text().toStdWString();
  static constexpr int kTypeOf[] = {0, 2, 1};
  // If no button is checked, the type from the original selection stays.
  for (int i = 0; i < 3; ++i)
    if (m_type[i]->isChecked()) s.recordType = kTypeOf[i];
  for (int i = 0; i < 4; ++i)
    if (m_state[i]->isChecked()) s.stateKind = i - 1;
  s.serviceKey = m_key->value();
  s.owner = m_owner->currentText().toStdWString();
  s.mechanic = m_mechanic->currentText().toStdWString();
  m_allOperatorsChecked = m_allOperators->isChecked();
  // Needs the record type and state kind already read from the buttons above.
  const pl::Masks masks = pl::ComputeMasks(s.recordType, s.stateKind, m_allOperatorsChecked);
  s.mask1 = masks.mask;
  s.mask2 = masks.values;
  // All values have been read by now, so later edits in the controls that stay enabled do not
  // reach the request.
  SetBusy();
  m_found = 0;
  std::uint32_t found = 0;
  // The count is taken over only on success; with no function supplied nothing is requested and
  // m_found stays 0.
  if (m_open && m_open(pl::Request(s), found)) m_found = found;
  m_timer->stop();
  QDialog::accept();
}

void CPrintLog::reject() {
  // A running request cannot be cancelled: its answer would open a selection nobody closes.
  if (m_ok->isEnabled()) QDialog::reject();
}
