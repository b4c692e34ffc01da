/*
 * Lets the operator choose lifts, filters and a period, then builds a drive statistics report on a
 * worker thread. OnStart copies the choices into members, prepares the output (an Excel sheet or
 * the data file m_data) and the source of readings, and starts the thread. The worker fills the
 * output and posts progress and done messages, which event() handles on the GUI thread. After done
 * the thread is joined, and only then does OnReportDone read the shared results, show the report
 * and close the dialog.
 */
#include "console/config/widgets/StatLift.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QVBoxLayout>

#include "common/link/errors/ErrorXML.h"
#include "common/link/log/LogFile.h"
#include "console/config/ParamGraf.h"
#include "console/model/Lift.h"
#include "console/model/Root.h"
#include "console/views/OwnerDrawn.h"

namespace {

constexpr std::uint32_t kStrNoLift = 33374, kStrNoExcel = 33184, kStrExcelFailed = 33185;
constexpr std::uint32_t kStrNoFormex = 32809, kStrNoThread = 34111, kStrLiftColumn = 42000;

// A message of the worker, handled on the GUI thread.
class PostedMessage : public QEvent {
 public:
  static QEvent::Type Kind() {
    // One type for the whole run, registered at the first call, so that event() recognises what
    // the worker posts.
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
  }
  PostedMessage(std::uint32_t message, int count) : QEvent(Kind()), message(message), count(count) {}
  const std::uint32_t message;
  const int count;
};

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

QDate ToQDate(const vexo::OleDate& d) {
  const auto t = d.ToParts();
  // A date that cannot be split into parts shows as today.
  return t ? QDate(t->year, t->month, t->day) : QDate::currentDate();
}

vexo::OleDate Picked(const vexo::OleDate& before, const QDateEdit& picker) {
  const QDate d = picker.date();
  // The earlier value goes in along with the picked day because the picker shows only a date,
  // without the time.
  return vexo::paramgraf::WithDay(before, d.year(), d.month(), d.day());
}

}  // namespace

CListLiftStat::CListLiftStat(QWidget* parent) : QListWidget(parent) {
  // The rows are ordered by their text, not by the order of adding, so a row number says nothing
  // about the lift; each item therefore carries its own pointer.
  setSortingEnabled(true);
  setSelectionMode(QAbstractItemView::MultiSelection);
  setToolTip(Q(StrFromRes(kStrLiftColumn)));
}

void CListLiftStat::Fill(CRoot& root, CLift* given) {
  clear();
  // A given lift makes a list of just that one, already selected; otherwise the whole park is
  // listed with nothing selected.
  const std::vector<CLift*> lifts = given ? std::vector<CLift*>{given} : vexo::statlift::ParkLifts(root);
  for (CLift* lift : lifts) {
    auto* item = new QListWidgetItem(Q(lift->GetAddress()));
    // The item holds a bare pointer and does not own the lift, which must stay alive as long as
    // the list is used.
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(lift)));
    addItem(item);
    // Selected only after addItem, since an item outside a list has no selection to set.
    if (given) item->setSelected(true);
  }
}

// Returns the selected lifts in the order shown.
std::vector<CLift*> CListLiftStat::Chosen() const {
  std::vector<CLift*> chosen;
  for (int i = 0; i < count(); ++i)
    if (item(i)->isSelected()) chosen.push_back(static_cast<CLift*>(item(i)->data(Qt::UserRole).value<void*>()));
  return chosen;
}

void CListLiftStat::mousePressEvent(QMouseEvent* e) {
  setFocus();
  // A click toggles one row and leaves the others alone. The base class is not called, so dragging
  // does not select a range.
  if (QListWidgetItem* hit = itemAt(e->position().toPoint())) hit->setSelected(!hit->isSelected());
  e->accept();
}

// Qt delivers the second press of a double click here and not to mousePressEvent, so a quick
// double click toggles the row once.
void CListLiftStat::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }

CStatLift::CStatLift(StatLiftEnv env, CLift* given, QWidget* parent)
    : QDialog(parent),
      m_env(std::move(env)),
      m_ownBoxes(this),
      m_boxes(m_env.boxes ? m_env.boxes : &m_ownBoxes),
      m_list(new CListLiftStat),
      m_owner(new QComboBox),
      m_mehan(new QComboBox),
      m_start(new QDateEdit),
      m_end(new QDateEdit),
      m_excelBox(new QCheckBox(QStringLiteral("в EXCEL"))),
      m_cancel(new vexo::views::CCursButton(QStringLiteral("Отменить"), m_env.handCursor)),
      m_run(new vexo::views::CCursButton(QStringLiteral("Получить"), m_env.handCursor)),
      m_abortButton(new vexo::views::CCursButton(QStringLiteral("Прервать"), m_env.handCursor)),
      m_all(new vexo::views::CCursButton(QStringLiteral("Выделить все"), m_env.handCursor)),
      m_progress(new QProgressBar) {
  setWindowTitle(QStringLiteral("Статистика работы приводов лифтов"));
  // If the current time cannot be split into parts, 1 January 2000 stands in for today.
  const auto today = vexo::OleDate::Now().ToParts().value_or(vexo::DateTimeParts{2000, 1, 1});
  const vexo::OleDate midnight = vexo::OleDate::FromParts(today.year, today.month, today.day);
  // An OLE date counts days, so 7 is one week: on 15 March the period runs from 8 March 00:00:00
  // to 15 March 23:59:59, with the last day included whole.
  m_settings.from = vexo::OleDate(midnight.Value() - 7);
  m_settings.to = vexo::OleDate::FromParts(today.year, today.month, today.day, 23, 59, 59);

  const std::pair<QWidget*, int> named[] = {{m_list, kList},   {m_owner, kOwner},         {m_mehan, kMehan},
                                            {m_start, kStart}, {m_end, kEnd},             {m_excelBox, kExcel},
                                            {m_cancel, kCancel}, {m_run, kRun},           {m_abortButton, kAbort},
                                            {m_all, kAll},     {m_progress, kProgress}};
  for (const auto& [widget, id] : named) widget->setObjectName(QString::number(id));
  // Otherwise Enter in the dialog could press one of these buttons.
  for (QPushButton* b : {m_cancel, m_run, m_abortButton, m_all}) b->setAutoDefault(false);
  for (QDateEdit* picker : {m_start, m_end}) {
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  }
  m_start->setDate(ToQDate(m_settings.from));
  m_end->setDate(ToQDate(m_settings.to));
  m_progress->setTextVisible(false);
  m_progress->setValue(0);

  auto* grid = new QGridLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("Список лифтов")));
  left->addWidget(m_list);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("Владелец")));
  right->addWidget(m_owner);
  right->addWidget(new QLabel(QStringLiteral("Эл.механик")));
  right->addWidget(m_mehan);
  right->addWidget(new QLabel(QStringLiteral("Начало периода")));
  right->addWidget(m_start);
  right->addWidget(new QLabel(QStringLiteral("Конец периода")));
  right->addWidget(m_end);
  right->addWidget(m_all);
  right->addWidget(m_excelBox);
  right->addStretch();
  right->addWidget(m_run);
  right->addWidget(m_abortButton);
  right->addWidget(m_cancel);
  grid->addLayout(left, 0, 0);
  grid->addLayout(right, 0, 1);
  grid->setColumnStretch(0, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(m_progress);
  resize(560, 420);

  // Without a root the list and both filters stay empty, and OnStart then stops at its check for
  // chosen lifts.
  if (m_env.root) {
    const std::vector<CLift*> lifts = vexo::statlift::ParkLifts(*m_env.root);
    for (const auto& t : vexo::statlift::FilterEntries(lifts, false)) m_owner->addItem(Q(t));
    for (const auto& t : vexo::statlift::FilterEntries(lifts, true)) m_mehan->addItem(Q(t));
    m_list->Fill(*m_env.root, given);
  }
  m_abortButton->setEnabled(false);

  connect(m_all, &QPushButton::clicked, m_list, &QListWidget::selectAll);
  connect(m_run, &QPushButton::clicked, this, &CStatLift::OnStart);
  connect(m_abortButton, &QPushButton::clicked, this, &CStatLift::Abort);
  connect(m_cancel, &QPushButton::clicked, this, &CStatLift::reject);
}

CStatLift::~CStatLift() {
  // The flag asks the worker to stop and the join waits for it. Both happen in the destructor's
  // body, while the members the worker uses still exist.
  m_abort = true;
  if (m_worker.joinable()) m_worker.join();
}

void CStatLift::OnStart() {
  const std::vector<CLift*> chosen = m_list->Chosen();
  if (chosen.empty()) {
    m_boxes->Message(StrFromRes(kStrNoLift), vexo::BoxIcon::None);
    return;
  }
  m_settings.owner = m_owner->currentText().toStdWString();
  m_settings.mehan = m_mehan->currentText().toStdWString();
  m_settings.from = Picked(m_settings.from, *m_start);
  m_settings.to = Picked(m_settings.to, *m_end);
  m_excel = m_excelBox->isChecked();
  // One step for each chosen lift: three lifts give a range of 0 to 3. The empty choice is ruled
  // out above; a range of 0 to 0 would turn the bar into a busy indicator.
  m_progress->setRange(0, static_cast<int>(chosen.size()));
  m_progress->setValue(0);
  if (m_excel) {
    m_book = m_env.workbook ? m_env.workbook() : std::make_unique<ExcelCom>();
    if (!m_book || !m_book->Open()) {
      // The book is dropped and the dialog stays as it was, so the operator can clear the Excel
      // box or try again.
      m_book.reset();
      m_boxes->Message(StrFromRes(kStrNoExcel), vexo::BoxIcon::Stop);
      return;
    }
    auto sheet = std::make_unique<vexo::statlift::SheetOutput>(*m_book);
    sheet->WriteHead(m_settings.from, m_settings.to);
    m_output = std::move(sheet);
  } else {
    // The output writes into m_data, which OnReportDone later turns into the report.
    auto file = std::make_unique<vexo::statlift::DataFileOutput>(m_data);
    file->WriteDocument(m_settings.from, m_settings.to, m_env.root ? m_env.root->Name : std::wstring());
    m_output = std::move(file);
  }
  // A supplied source of readings takes precedence over the root. With neither, m_readings is null
  // and the worker goes straight to the done message.
  if (m_env.readings) {
    m_readings = m_env.readings();
  } else if (m_env.root) {
    m_readings = std::make_unique<vexo::statlift::RootReadings>(*m_env.root);
  }
  // A start whose thread could not be made leaves its entries behind, so they are cleared first.
  m_lifts.clear();
  for (const CLift* lift : chosen) m_lifts.push_back(vexo::statlift::EntryOf(*lift));
  try {
    // The worker uses the members without a lock: the GUI thread sets them before the start and
    // reads m_failure and the output after the join. Widgets are not touched here, only messages
    // posted.
    m_worker = std::jthread([this] {
      vexo::statlift::Hooks hooks;
      hooks.progress = [this](int begun) { QCoreApplication::postEvent(this, new PostedMessage(kMsgProgress, begun)); };
      hooks.failed = [this](const std::wstring& text) { m_failure = text; };
      if (m_readings) vexo::statlift::RunReport(m_lifts, m_settings, *m_readings, *m_output, m_abort, hooks);
      // Posted last. Qt delivers events of equal priority in the order posted, so the progress
      // messages are handled before it.
      QCoreApplication::postEvent(this, new PostedMessage(kMsgDone, 0));
    });
  } catch (const std::system_error&) {
    m_boxes->Message(StrFromRes(kStrNoThread), vexo::BoxIcon::None);
    return;
  }
  // The done message cannot overtake this call, because it is handled only after control returns
  // to the event loop.
  SetRunning(true);
}

void CStatLift::SetRunning(bool running) {
  m_cancel->setEnabled(!running);
  m_run->setEnabled(!running);
  m_all->setEnabled(!running);
  m_abortButton->setEnabled(running);
}

void CStatLift::Abort() {
  // Only a request: the worker ends by itself and still posts its done message, which closes the
  // dialog. Until then all four buttons stay off.
  m_abort = true;
  for (QPushButton* b : {m_cancel, m_run, m_abortButton, m_all}) b->setEnabled(false);
}

void CStatLift::reject() {
  // During a run, closing the window counts as an abort, and the dialog stays open until the
  // worker has finished.
  if (Running()) {
    Abort();
    return;
  }
  QDialog::reject();
}

bool CStatLift::event(QEvent* e) {
  if (e->type() != PostedMessage::Kind()) return QDialog::event(e);
  const auto* posted = static_cast<PostedMessage*>(e);
  if (posted->message == kMsgProgress) {
    m_progress->setValue(posted->count);
  } else if (posted->message == kMsgDone) {
    // Must precede OnReportDone, which reads what the worker wrote. The wait is short, as posting
    // this message is the thread's last act.
    m_worker.join();
    OnReportDone();
  }
  return true;
}

void CStatLift::OnReportDone() {
  // A failure is logged and shown, and the steps below still run.
  if (!m_failure.empty()) {
    if (m_env.log) m_env.log->PutErr(m_failure);
    m_boxes->Message(m_failure, vexo::BoxIcon::Stop);
  }
  if (m_excel) {
    // m_book is set whenever m_excel is, because OnStart returns early when the workbook does not
    // open.
    if (!m_book->Show()) m_boxes->Message(StrFromRes(kStrExcelFailed), vexo::BoxIcon::Stop);
  } else if (m_env.formReport) {
    // A supplied formReport replaces the data file's own Run.
    m_env.formReport(m_data);
  } else if (!m_data.Run()) {
    m_boxes->Message(StrFromRes(kStrNoFormex), vexo::BoxIcon::Stop);
  }
  done(QDialog::Accepted);
}
