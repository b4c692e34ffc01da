/*
 * Lays out the report dialog, collects the operator's choices and hands them to m_logic, which
 * does the work. OnStart fills a ReportStart from the tree, filters and period; the worker's
 * messages come back through Sink as posted events, and event() turns them into progress or the
 * end of the dialog. Running() decides what closing means: while it is true, each way out only
 * asks for an abort, and the dialog ends when the done message arrives.
 */
#include "reports/app/widgets/ReportDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include "console/config/widgets/ThreadMessageEvent.h"
#include "console/model/RootB.h"
#include "reports/app/TavrinRules.h"
#include "reports/app/widgets/ChoiceLists.h"
#include "reports/app/widgets/TreeLiftRpt.h"

namespace vexo::tavrin {

namespace {

constexpr int kMaxPeriodDays = 31;

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

OleDate FromQDate(const QDate& d) { return OleDate::FromParts(d.year(), d.month(), d.day()); }
// A date that has no parts becomes a null QDate, which Paint treats as nothing to mark.
QDate ToQDate(const OleDate& d) {
  const auto p = d.ToParts();
  return p ? QDate(p->year, p->month, p->day) : QDate();
}

// The empty entry is added first and so becomes the current one: a filter left alone reaches
// OnStart as an empty string. Blank names are dropped so that no second empty line appears.
QComboBox* FilterBox(const std::vector<std::wstring>& entries) {
  auto* box = new QComboBox;
  box->addItem(QString());  // the empty entry heads the list whatever the sorting
  QStringList texts;
  for (const auto& t : entries)
    if (!t.empty()) texts << Q(t);
  texts.sort();
  box->addItems(texts);
  return box;
}

}  // namespace

CPeriodCalendar::CPeriodCalendar(int maxDays, QWidget* parent) : QCalendarWidget(parent), m_maxDays(maxDays) {
  setGridVisible(true);
  setLocale(QLocale(QLocale::Russian, QLocale::Russia));
  const QDate today = QDate::currentDate();
  SetRange(today, today);
  connect(this, &QCalendarWidget::clicked, this, &CPeriodCalendar::OnClicked);
}

// The first day also becomes the anchor, so a Shift click right after this call extends from it.
void CPeriodCalendar::SetRange(const QDate& first, const QDate& last) {
  m_anchor = first;
  const auto [from, to] = ExtendRange(FromQDate(first), FromQDate(last), m_maxDays);
  m_first = ToQDate(from);
  m_last = ToQDate(to);
  Paint();
}

void CPeriodCalendar::OnClicked(const QDate& date) {
  // A plain click moves the anchor, a Shift click keeps it. After a click on the 5th, a Shift
  // click on the 12th passes 5 and 12 to ExtendRange, and another on the 8th passes 5 and 8, so
  // the range is measured from the anchor again and not from the previous end.
  if (!(QApplication::keyboardModifiers() & Qt::ShiftModifier) || !m_anchor.isValid()) m_anchor = date;
  const auto [from, to] = ExtendRange(FromQDate(m_anchor), FromQDate(date), m_maxDays);
  m_first = ToQDate(from);
  m_last = ToQDate(to);
  Paint();
}

void CPeriodCalendar::Paint() {
  // A null date resets the format of all dates; without it the days of the previous range would
  // stay marked.
  setDateTextFormat(QDate(), QTextCharFormat());
  QTextCharFormat marked;
  marked.setBackground(palette().highlight());
  marked.setForeground(palette().highlightedText());
  // An invalid first day ends the loop at once and leaves the calendar unmarked.
  for (QDate d = m_first; d.isValid() && d <= m_last; d = d.addDays(1)) setDateTextFormat(d, marked);
}

// Posts the worker's messages to the dialog as events; the dialog's end drops what is pending.
class CReportDlg::Sink final : public IMessageSink {
 public:
  explicit Sink(QObject* target) : m_target(target) {}
  // postEvent may be called from any thread and takes ownership of the event, hence the plain new.
  // The message is handled later, in CReportDlg::event on the dialog's own thread, so the worker
  // touches no widget here.
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
    QCoreApplication::postEvent(m_target, new ThreadMessageEvent(message, wParam, lParam));
  }

 private:
  QObject* m_target;
};

// The parameters env and faultSection are moved from at the start, so the later initializers read
// m_env and m_section. m_sink must exist before m_logic, which is given its raw pointer. The
// widgets are made without a parent and are adopted by the dialog once their layouts are joined to
// the one built on `this`.
CReportDlg::CReportDlg(ReportDlgEnv env, const QString& caption, std::wstring faultSection, QWidget* parent)
    : QDialog(parent),
      m_env(std::move(env)),
      m_section(std::move(faultSection)),
      m_ownBoxes(this),
      m_boxes(m_env.boxes ? m_env.boxes : &m_ownBoxes),
      m_sink(std::make_unique<Sink>(this)),
      m_tree(m_env.tree ? m_env.tree() : new CTreeLiftRpt),
      m_calendar(new CPeriodCalendar(kMaxPeriodDays)),
      m_calendarLabel(new QLabel(QStringLiteral("Период отчета (пометьте мышью)"))),
      m_excel(new QCheckBox(QStringLiteral("в EXCEL"))),
      m_progress(new QProgressBar),
      m_start(new QPushButton(QStringLiteral("Получить"))),
      m_break(new QPushButton(QStringLiteral("Прервать"))),
      m_cancel(new QPushButton(QStringLiteral("Отменить"))),
      m_checkAll(new QPushButton(QStringLiteral("Выделить все"))),
      m_own(new QVBoxLayout),
      m_logic(*this, ReportFrameEnv{m_env.root, m_env.formed, m_sink.get(), m_env.workbook}) {
  setWindowTitle(caption);
  const FilterChoices choices = m_env.root ? CollectFilterChoices(*m_env.root) : FilterChoices{};
  m_owner = FilterBox(choices.owners);
  m_mehan = FilterBox(choices.mehans);
  m_brigadier = FilterBox(choices.brigadiers);

  const std::pair<QWidget*, int> named[] = {
      {m_owner, kOwner},   {m_mehan, kMehan},       {m_brigadier, kBrigadier}, {m_calendar, kCalendar},
      {m_excel, kExcel},   {m_progress, kProgress}, {m_start, kStart},         {m_break, kBreak},
      {m_cancel, kCancel}, {m_checkAll, kCheckAll}};
  // The control number serves as the object name, so a control can be found with findChild by its
  // id.
  for (const auto& [widget, id] : named) widget->setObjectName(QString::number(id));
  // A push button in a QDialog is auto-default unless told otherwise, and Enter could then press
  // it.
  for (QPushButton* b : {m_start, m_break, m_cancel, m_checkAll}) b->setAutoDefault(false);
  m_progress->setTextVisible(false);
  m_progress->setValue(0);

  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("Список лифтов")));
  left->addWidget(m_tree, 1);
  left->addWidget(m_checkAll);

  auto* filters = new QGridLayout;
  filters->addWidget(new QLabel(QStringLiteral("Владелец лифта")), 0, 0);
  filters->addWidget(m_owner, 0, 1);
  filters->addWidget(new QLabel(QStringLiteral("Эл.механик")), 1, 0);
  filters->addWidget(m_mehan, 1, 1);
  filters->addWidget(new QLabel(QStringLiteral("Бригадир")), 2, 0);
  filters->addWidget(m_brigadier, 2, 1);
  filters->setColumnStretch(1, 1);

  auto* middle = new QVBoxLayout;
  middle->addLayout(filters);
  middle->addWidget(m_calendarLabel);
  middle->addWidget(m_calendar);
  middle->addLayout(m_own);
  middle->addWidget(m_excel);
  middle->addStretch();

  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 3);
  columns->addLayout(middle, 3);
  // An empty section means a report without faults: m_faultList stays null, which the later code
  // tests, and the third column is not built.
  if (!m_section.empty()) {
    // The stored choice is loaded before the list is built on it and before Fill runs at the end
    // of the constructor. Without a profile m_faults keeps its initial value.
    if (m_env.profile) m_faults = LoadFaultChoice(*m_env.profile, m_section);
    m_faultList = new CListErrorRpt(m_faults);
    m_faultList->setObjectName(QString::number(kFaults));
    auto* clear = new QPushButton(QStringLiteral("Очистить"));
    auto* save = new QPushButton(QStringLiteral("Сохранить"));
    auto* byDefault = new QPushButton(QStringLiteral("Исходное выделение"));
    clear->setObjectName(QString::number(kClear));
    save->setObjectName(QString::number(kSave));
    byDefault->setObjectName(QString::number(kDefault));
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(Q(ResText(33373))));
    right->addWidget(m_faultList, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {clear, save, byDefault}) {
      b->setAutoDefault(false);
      buttons->addWidget(b);
    }
    right->addLayout(buttons);
    columns->addLayout(right, 3);
    // Clearing empties both the list's selection and m_faults but calls no SaveFaultChoice, so the
    // stored choice changes only when the save button is pressed.
    connect(clear, &QPushButton::clicked, this, [this] {
      m_faultList->clearSelection();
      m_faults = {};
    });
    connect(save, &QPushButton::clicked, this, [this] {
      // The selection is read first because SaveFaultChoice writes m_faults and not the list
      // itself.
      m_faultList->ReadFaultSelection();
      if (m_env.profile) SaveFaultChoice(*m_env.profile, m_section, m_faults);
    });
    connect(byDefault, &QPushButton::clicked, this, [this] {
      m_faults = DefaultFaultChoice();
      m_faultList->SelectFaults(m_faults);
    });
  }

  auto* actions = new QHBoxLayout;
  actions->addWidget(m_progress, 1);
  actions->addWidget(m_start);
  actions->addWidget(m_break);
  actions->addWidget(m_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns, 1);
  layout->addLayout(actions);
  resize(m_faultList ? 980 : 700, 520);

  m_break->setEnabled(false);
  if (m_env.root) m_tree->Fill(*m_env.root);
  if (m_faultList) m_faultList->Fill();

  connect(m_checkAll, &QPushButton::clicked, m_tree, &CTreeLiftRpt::CheckAll);
  connect(m_start, &QPushButton::clicked, this, &CReportDlg::OnStart);
  connect(m_break, &QPushButton::clicked, this, &CReportDlg::OnBreak);
  connect(m_cancel, &QPushButton::clicked, this, &CReportDlg::reject);
}

// Defined here because m_sink is a unique_ptr to Sink, which the header only declares; its
// deletion needs the complete type.
CReportDlg::~CReportDlg() = default;

QDate CReportDlg::PeriodFirst() const { return m_calendar->First(); }
QDate CReportDlg::PeriodLast() const { return m_calendar->Last(); }

std::optional<std::uint32_t> CReportDlg::CheckStart() {
  // The value returned is the string number of the refusal, and nullopt means no objection. A
  // report that overrides this has to call it to keep the fault check.
  if (m_faultList && !m_faultList->ReadFaultSelection()) return kStrNoFault;
  return std::nullopt;
}

void CReportDlg::OnStart() {
  // Validate is not called while a report runs, and nothing has been changed yet when it refuses.
  if (Running() || !Validate()) return;
  ReportStart start;
  start.checked = [this](const CLiftB& lift) { return m_tree->IsChecked(lift); };
  // The three texts are matched by position: owner, electrician, brigadier.
  start.filters = {m_owner->currentText().toStdWString(), m_mehan->currentText().toStdWString(),
                   m_brigadier->currentText().toStdWString()};
  start.first = FromQDate(m_calendar->First());
  start.last = FromQDate(m_calendar->Last());
  // Days of the report's own replace the calendar's and set keepOrder; the calendar's range leaves
  // that flag at its default.
  if (auto own = OwnPeriod()) {
    start.first = own->first;
    start.last = own->second;
    start.keepOrder = true;
  }
  start.excel = m_excel->isChecked();
  // A range of 0 to 0 would show Qt's busy bar, so 0 to 1 at value 0 gives an empty one until the
  // number of lifts is known.
  m_progress->setRange(0, 1);
  m_progress->setValue(0);
  // A notice means that the report did not start: the buttons were not touched, and the operator
  // can correct the input and try again.
  if (auto notice = m_logic.Start(start)) {
    Show(*notice);
    return;
  }
  // The maximum is the lift count: with 40 lifts a progress value of 10 fills a quarter. Setting
  // it after Start is early enough, because the worker's messages are queued and wait for the
  // event loop.
  m_progress->setRange(0, static_cast<int>(m_logic.LiftCount()));
  SetRunning(true);
}

// The hidden calendar keeps its range, and OnStart still reads it before OwnPeriod replaces the
// days.
void CReportDlg::HideCalendar() {
  m_calendar->hide();
  m_calendarLabel->hide();
}

void CReportDlg::SetRunning(bool running) {
  m_start->setEnabled(!running);
  m_cancel->setEnabled(!running);
  m_break->setEnabled(running);
}

void CReportDlg::OnBreak() {
  m_logic.Abort();
  // Abort is only a request, so the dialog stays open with all three buttons greyed, and a second
  // press cannot come from them. Closing is left to OnReportDone.
  for (QPushButton* b : {m_start, m_break, m_cancel}) b->setEnabled(false);
}

// Both the cancel button and Escape arrive here.
void CReportDlg::reject() {
  if (Running()) {
    OnBreak();
    return;
  }
  QDialog::reject();
}

void CReportDlg::closeEvent(QCloseEvent* e) {
  if (Running()) {
    OnBreak();
    // An ignored close event keeps the window open while the worker winds up.
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

bool CReportDlg::event(QEvent* e) {
  // The type is checked before the cast, as other events are not ThreadMessageEvent objects.
  // Messages with an unknown number are swallowed.
  if (e->type() != ThreadMessageEvent::Kind()) return QDialog::event(e);
  const auto* posted = static_cast<ThreadMessageEvent*>(e);
  if (posted->m_message == kMsgReportProgress) {
    m_progress->setValue(static_cast<int>(posted->m_wParam));
  } else if (posted->m_message == kMsgReportDone) {
    OnReportDone();
  }
  return true;
}

void CReportDlg::OnReportDone() {
  // The bar is filled whatever the last progress message said. The notices are shown before
  // done(), while the dialog is still there, and the result is Accepted whatever they say.
  m_progress->setValue(m_progress->maximum());
  for (const ReportNotice& notice : m_logic.Done()) Show(notice);
  done(QDialog::Accepted);
}

void CReportDlg::Show(const ReportNotice& notice) {
  m_boxes->Message(notice.text, notice.error ? BoxIcon::Stop : BoxIcon::None);
}

}  // namespace vexo::tavrin
