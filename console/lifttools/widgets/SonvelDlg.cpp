/*
 * Builds the window in code, hands what the user does to m_logic and shows the values that the
 * logic holds. Unit answers are drained on the GUI thread and go both to m_logic and to the
 * writer. A save runs from OnSave through the logic's plan to the writer's worker, whose Ended
 * comes back as a queued call and finishes the save on the window's thread. Until then m_saving
 * holds the plan. Closing stops the writer first, with the window's messages still running.
 */
#include "console/lifttools/widgets/SonvelDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "common/link/netdoc/Slot.h"
#include "console/lifttools/widgets/DrivButtons.h"
#include "console/model/Lift.h"

namespace vexo::tooldlg {

namespace {

struct EditRow {
  int control;
  const char* label;
  QColor colour;
};
// The edits' texts in their colours on the dialog's own background.
const EditRow kRows[4] = {
    {SonvelLogic::kCriterionEdit, "Критерий принятия решения исправности канала ГГС в %", QColor(255, 0, 0)},
    {SonvelLogic::kMeasuredEdit, "Измеренное качество тракта в %", QColor(0, 128, 128)},
    {SonvelLogic::kAverageEdit, "Среднее измеренное значение качества тракта в %", QColor(0, 0, 255)},
    {SonvelLogic::kAttemptsEdit, "Оставшееся число попыток до принятия решения  об ошибке", QColor(Qt::black)},
};

// Buttons start disabled and are named by their control number; EnableButton turns them on when
// the logic says so.
QPushButton* MakeButton(const QString& text, int control) {
  auto* b = new QPushButton(text);
  b->setObjectName(QString::number(control));
  b->setEnabled(false);
  return b;
}

}  // namespace

// The base reads parts.host before m_parts takes the rest by move. m_logic is built from m_parts,
// so m_parts must stay declared before it in the class.
CSonvelDlg::CSonvelDlg(CLift& lift, ToolRegistry& registry, Parts parts, QWidget* parent)
    : CToolDialog(registry, parts.host, parent),
      m_lift(lift),
      m_parts(std::move(parts)),
      m_logic(lift, m_parts.timers ? *m_parts.timers : static_cast<IDialogTimers&>(*this),
              static_cast<SonvelLogic::IHost&>(*this), m_parts.mayTune ? m_parts.mayTune : [] { return false; },
              m_parts.send) {
  setObjectName(QStringLiteral("Sonvel"));
  // Made before the writer, which is handed a reference to it, and declared before it too, so that
  // the clock is destroyed after the writer.
  if (!m_parts.clock) m_ownClock = std::make_unique<LinkClock>();
  m_writer = std::make_unique<RamzelLogic>(lift, static_cast<RamzelLogic::IHost&>(*this),
                                           m_parts.clock ? *m_parts.clock : *m_ownClock, m_parts.writeSend);

  auto* edits = new QGridLayout;
  // The row order counts: EditText finds an edit by its distance from kCriterionEdit, and
  // ShowValues fills the edits by the same index.
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(QString::fromUtf8(kRows[i].label));
    label->setWordWrap(true);
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::number(kRows[i].control));
    edit->setReadOnly(true);
    edit->setFixedWidth(48);
    edit->setAlignment(Qt::AlignRight);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, kRows[i].colour);
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
    edits->addWidget(label, i, 0);
    edits->addWidget(edit, i, 1);
    m_edits[i] = edit;
  }
  m_enabled = new QCheckBox(QStringLiteral("Измерения качества канала ГГС разрешены"));
  m_enabled->setObjectName(QString::number(SonvelLogic::kEnabledBox));
  // Connected to clicked, which only the user causes. The setChecked in ShowValues does not emit
  // it, so a refresh from the logic never returns to the logic as a click.
  connect(m_enabled, &QCheckBox::clicked, this, [this](bool ticked) { m_logic.OnEnabledClicked(ticked); });

  // The meter keeps no copy set from here: it asks the logic through these callbacks, so
  // ShowValues only has to request a repaint.
  m_meter = new drivlift::CLevelGGSLoud(
      {[this] { return m_logic.Criterion(); },
       [this](int value) { m_logic.OnCriterionDragged(value); },
       [this] { return m_logic.MeasurementEnabled(); }, [this] { return m_logic.Average(); },
       [this] { return m_logic.Measured(); }});
  m_meter->setObjectName(QString::number(SonvelLogic::kMeter));
  m_meter->setFixedHeight(72);

  m_read = MakeButton(QStringLiteral("Прочитать измеренные значения"), SonvelLogic::kReadButton);
  m_measure = MakeButton(QStringLiteral("Измерить качество тракта"), SonvelLogic::kMeasureButton);
  m_save = MakeButton(QStringLiteral("Сохранить критерий в ЛБ"), SonvelLogic::kSaveButton);
  connect(m_read, &QPushButton::clicked, this, [this] { m_logic.OnReadValues(); });
  connect(m_measure, &QPushButton::clicked, this, [this] { m_logic.OnMeasure(); });
  connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {m_read, m_measure, m_save}) buttons->addWidget(b);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(edits);
  layout->addWidget(m_enabled);
  layout->addWidget(m_meter);
  layout->addLayout(buttons);
  resize(520, 300);

  // The subscription can throw, so it precedes Attach, and no window is registered for a dialog
  // that was not made. Open comes last because the logic's host methods use the edits, the box,
  // the meter and the buttons.
  Core().Subscribe(static_cast<std::uint32_t>(lift.IdDB));
  Attach();
  setWindowTitle(QString::fromStdWString(m_logic.Caption()));
  ShowValues();
  m_logic.Open();
}

CSonvelDlg::~CSonvelDlg() {
  // The writer stops while the window is still attached, so that unit answers can reach it during
  // the wait. Detaching first would cut them off.
  StopWriter();
  Detach();
}

QPushButton* CSonvelDlg::Button(int control) const {
  switch (control) {
    case SonvelLogic::kReadButton:
      return m_read;
    case SonvelLogic::kMeasureButton:
      return m_measure;
    case SonvelLogic::kSaveButton:
      return m_save;
    default:
      return nullptr;
  }
}

QString CSonvelDlg::EditText(int control) const {
  // Relies on the four edits having consecutive control numbers in the order of kRows:
  // kCriterionEdit + 2 gives the average. A number outside the four gives an empty string.
  const int i = control - SonvelLogic::kCriterionEdit;
  return i >= 0 && i < 4 ? m_edits[i]->text() : QString();
}

void CSonvelDlg::OnSave() {
  // One save at a time: a second request during the writes is dropped.
  if (m_writer->Running()) return;
  auto plan = m_logic.PlanSave([this](const std::wstring& q) { return AskYesNo(q); });
  if (!plan) return;
  // The plan outlives this call, because Ended needs its closing text and passes it to Saved. If
  // the writes do not start, no Ended can be counted on, so the plan and the button are put back
  // here.
  m_saving = std::move(plan);
  m_save->setEnabled(false);
  if (!m_writer->StartWrites(m_saving->writes)) {
    m_saving.reset();
    m_save->setEnabled(m_logic.SaveAllowed());
  }
}

bool CSonvelDlg::AskYesNo(const std::wstring& question) {
  if (m_parts.ask) return m_parts.ask(question);
  return QMessageBox::question(this, windowTitle(), QString::fromStdWString(question),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void CSonvelDlg::OnUnitAnswers() {
  // One drain feeds both, since the queue is shared: whoever drained it alone would take the
  // other's answers.
  Core().DrainAnswers([this](const CMesLU& mes) {
    m_logic.OnAnswer(mes);
    m_writer->OnAnswer(mes);
  });
}

void CSonvelDlg::OnSlotPause(bool paused, std::intptr_t slot) {
  // The slot arrives as a number and is only compared, not dereferenced. Pauses of other slots do
  // not concern this lift's writes.
  if (reinterpret_cast<CSlot*>(slot) == m_lift.CDev::Slot) m_writer->OnSlotPause(paused);
}

void CSonvelDlg::StopWriter() {
  m_writer->Close();
  // The worker's last box or log line still comes to the window: its messages keep flowing.
  while (m_writer->Running()) {
    // Handles messages for up to 128 ms at a time; the short sleep keeps an empty queue from
    // turning the wait into a busy loop.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 128);
    QThread::msleep(1);
  }
  m_writer->Join();
}

void CSonvelDlg::closeEvent(QCloseEvent* event) {
  // StopWriter runs messages, so another close event may arrive inside it; the check keeps that
  // one from starting a nested wait.
  if (!m_writer->Closing()) StopWriter();
  CToolDialog::closeEvent(event);
}

void CSonvelDlg::FailAndClose(const std::wstring& text) {
  if (m_parts.errorBox)
    m_parts.errorBox(text);
  else
    QMessageBox::critical(this, windowTitle(), QString::fromStdWString(text));
  // Closing goes through closeEvent, so a running save is stopped here as well.
  OnCancel();
}

void CSonvelDlg::SetCaption(const std::wstring& text) { setWindowTitle(QString::fromStdWString(text)); }

void CSonvelDlg::ShowValues() {
  const int values[4] = {m_logic.Criterion(), m_logic.Measured(), m_logic.Average(), m_logic.Attempts()};
  for (int i = 0; i < 4; ++i) m_edits[i]->setText(QString::number(values[i]));
  m_enabled->setChecked(m_logic.MeasurementEnabled());
  m_meter->update();
}

void CSonvelDlg::EnableButton(int control, bool on) {
  if (QPushButton* b = Button(control)) b->setEnabled(on);
}

void CSonvelDlg::Beep() { QApplication::beep(); }

// Comes from the worker, which may not touch widgets, so both outputs are queued to the window's
// thread.
void CSonvelDlg::Error(const std::wstring& text) {
  PostLog(m_parts.log, text);
  PostBox(m_parts.errorBox, text);
}

void CSonvelDlg::Log(const std::wstring& line) { PostLog(m_parts.log, line); }

void CSonvelDlg::Ended(RamzelLogic::Action, bool ok, bool) {
  QMetaObject::invokeMethod(
      this,
      [this, ok] {
        // A closing window shows no result, and without a kept plan there is nothing to finish.
        if (m_writer->Closing() || !m_saving) return;
        // Taken out before the box opens: the box runs its own message loop, and during it
        // Saving() no longer counts this plan.
        const SonvelLogic::SavePlan plan = std::move(*m_saving);
        m_saving.reset();
        if (!ok) {
          // Nothing was taken for sure: the operator may save again.
          m_save->setEnabled(m_logic.SaveAllowed());
          return;
        }
        if (m_parts.infoBox)
          m_parts.infoBox(plan.done);
        else
          QMessageBox::information(this, windowTitle(), QString::fromStdWString(plan.done));
        m_logic.Saved(plan);
      },
      Qt::QueuedConnection);
}

}  // namespace vexo::tooldlg
