/*
 * Runs the dialogs of two lift reports, one that sums idle times with a choice of faults and
 * excluded days, and one that finds downtime within set hours of the day. The controls start from
 * option objects that outlive the dialogs and are written back to them. A report goes through
 * fixed stages: the heading is written, a lift step is made, and the closing lines follow. The
 * heading must come first, because it sets the sheet row that later stages use and, for downtime,
 * creates the output and the run object. Failed Excel writes in the heading or the closing are
 * thrown as ReportFailure.
 */
#include "reports/app/widgets/IdleLift.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "console/model/LiftB.h"
#include "console/model/RootB.h"
#include "platform/text/Format.h"
#include "reports/app/ReportSteps.h"
#include "reports/app/TavrinRules.h"
#include "reports/app/widgets/ChoiceLists.h"
#include "reports/app/widgets/TreeLiftRpt.h"

namespace vexo::tavrin {
namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

OleDate FromQDate(const QDate& d) { return OleDate::FromParts(d.year(), d.month(), d.day()); }

// CheckStart saves the fault choice under this profile section and OnPrevSelection reads it back,
// so both must use the same name.
constexpr const wchar_t* kSection = L"IdleLift";
constexpr std::uint32_t kStrExcludedDate = 33372;

// The fault choice outlives the dialog with the other options.
FaultChoice& ChosenFaults() {
  // One instance serves the whole program. It is returned by reference so that ReadOptions and
  // OnPrevSelection can replace its contents in place.
  static FaultChoice chosen{};
  return chosen;
}

// The number becomes the object name, by which findChild can look the button up. Auto-default is
// off so that Enter elsewhere in the dialog does not press one of these buttons.
QPushButton* Button(const char* text, int id) {
  auto* b = new QPushButton(QString::fromUtf8(text));
  b->setObjectName(QString::number(id));
  b->setAutoDefault(false);
  return b;
}

// Returns the same pointer with its own type, so a widget can be created and named inside a
// constructor's initializer list.
template <class W>
W* Named(W* w, int id) {
  w->setObjectName(QString::number(id));
  return w;
}

}  // namespace

// Replaces the list's own press handling instead of extending it, so one plain click flips one day
// and leaves the others alone. Only the left button counts.
void CListDay::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  setFocus();
  // A click below the last row finds no item and changes nothing. NoUpdate moves the current row
  // without touching the selection that was just set; a day being cleared does not become current.
  if (QListWidgetItem* item = itemAt(e->position().toPoint())) {
    item->setSelected(!item->isSelected());
    if (item->isSelected()) setCurrentItem(item, QItemSelectionModel::NoUpdate);
  }
}

// Row k stands for the day periodStart + k and for bit k of the lift's mask. With a period
// starting on the 1st and a mask of 5 (binary 101), rows 0 and 2 open selected, that is the 1st
// and the 3rd. The mask built on saving has 32 bits, so days must not exceed 32. The lift is held
// by reference and must outlive the dialog.
CExcludeDay::CExcludeDay(CLiftB& lift, const OleDate& periodStart, int days, QWidget* parent)
    : QDialog(parent), m_lift(lift), m_list(Named(new CListDay, kList)) {
  // Either parent may be missing; its place in the window title then stays empty.
  const CNodeB* home = lift.m_parent;
  const CNodeB* street = home ? home->m_parent : nullptr;
  setWindowTitle(Q(lift.ID.Wide() + L" (" + (street ? street->Name.Wide() : L"") + L"," +
                   (home ? home->Name.Wide() : L"") + L"," + lift.Name.Wide() + L")"));
  m_list->setSelectionMode(QAbstractItemView::MultiSelection);
  for (int k = 0; k < days; ++k) {
    auto* item = new QListWidgetItem(Q(DayText(OleDate(periodStart.Value() + k))), m_list);
    item->setSelected((lift.m_excludedDays >> k & 1u) != 0);
  }
  auto* buttons = new QDialogButtonBox;
  buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Отменить"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &CExcludeDay::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CExcludeDay::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(Q(ResText(kStrExcludedDate))));
  layout->addWidget(m_list, 1);
  layout->addWidget(buttons);
  resize(240, 360);
}

// Builds the mask anew from the rows, so a day that was cleared loses its bit: rows 0 and 2 give 1
// | 4 = 5. Cancelling never gets here and leaves the lift's mask as it was.
void CExcludeDay::accept() {
  std::uint32_t mask = 0;
  for (int i = 0; i < m_list->count(); ++i)
    if (m_list->item(i)->isSelected()) mask |= 1u << i;
  // Stored before the base class closes the dialog, so the caller finds the new mask as soon as
  // exec returns.
  m_lift.m_excludedDays = mask;
  QDialog::accept();
}

namespace {
// Swaps the tree factory before the environment reaches the frame's constructor. IdleTree casts
// the frame's tree without a check and relies on this factory having made it.
ReportDlgEnv WithIdleTree(ReportDlgEnv env) {
  env.tree = [] { return new CTreeLiftIdle; };
  return env;
}
}  // namespace

// The sources parameter is moved into m_sources, so the date for the options is asked of the
// member, not of the parameter. This depends on m_sources being declared before m_options in the
// class.
CIdleLift::CIdleLift(ReportDlgEnv env, IdleSources sources, QWidget* parent)
    : CReportDlg(WithIdleTree(std::move(env)), QStringLiteral("Суммарные простои лифтов"), {}, parent),
      m_sources(std::move(sources)),
      m_options(TheIdleOptions(m_sources.today())),
      m_faultList(Named(new CListError(ChosenFaults()), kFaultList)),
      m_key(Named(new QCheckBox(QStringLiteral("Исключить простои при вставл.СК ")), kKey)),
      m_call(Named(new QCheckBox(QStringLiteral("Исключить простои при вызове")), kCall)),
      m_stop(Named(new QCheckBox(QStringLiteral("Исключить простои при зажат.СТОП")), kStop)),
      m_listWithout(Named(new QCheckBox(QStringLiteral("Включить в отчёт лифты без простоев")), kListWithout)),
      m_shortest(Named(new QSpinBox, kShortest)),
      m_shown(Named(new QComboBox, kShown)),
      m_least(Named(new QComboBox, kLeast)) {
  // Excluded days live only while the dialog is open.
  if (Env().root)
    WalkPark(*Env().root, [](CNodeB& node, int depth) {
      // Nodes at depth 3 are taken to be lifts and the cast is unchecked, so this number must
      // follow the shape of the park tree.
      if (depth == 3) static_cast<CLiftB&>(node).m_excludedDays = 0;
    });
  // The frame's label is found by its exact text. If the wording changes there, the explanation of
  // the asterisk silently stops appearing.
  for (QLabel* label : findChildren<QLabel*>())
    if (label->text() == QStringLiteral("Список лифтов"))
      label->setText(QStringLiteral("Список лифтов (* - имеются исключенные дни)"));
  m_key->setChecked(m_options.excludeKey);
  m_call->setChecked(m_options.excludeCall);
  m_stop->setChecked(m_options.excludeStop);
  m_listWithout->setChecked(m_options.listWithout);
  m_shortest->setRange(0, 100000);
  m_shortest->setValue(m_options.shortest);
  m_shown->addItems({QStringLiteral("показывать время простоев"), QStringLiteral("показывать число простоев")});
  // The item order matters: CheckStart takes index 0 as minutes and any other index as the number
  // of idle times.
  m_shown->setCurrentIndex(m_options.shown);
  m_least->addItem(QStringLiteral("включать все лифты (и без простоев)"));
  // The index of an item equals its threshold, so it is stored as the option without conversion:
  // index 3 is the line for 3 or more, and index 0 includes all lifts.
  for (int n = 1; n <= 9; ++n) m_least->addItem(QStringLiteral("включать лифты с %1 и более простоев").arg(n));
  m_least->setCurrentIndex(m_options.least);

  auto* shortest = new QHBoxLayout;
  shortest->addWidget(new QLabel(QStringLiteral("Исключить простои менее")));
  shortest->addWidget(m_shortest);
  shortest->addWidget(new QLabel(QStringLiteral("мин")));
  shortest->addStretch();
  for (QWidget* w : {static_cast<QWidget*>(m_key), static_cast<QWidget*>(m_call), static_cast<QWidget*>(m_stop)})
    OwnArea()->addWidget(w);
  OwnArea()->addLayout(shortest);
  OwnArea()->addWidget(m_listWithout);
  OwnArea()->addWidget(m_shown);
  OwnArea()->addWidget(m_least);

  auto* all = Button("Все", kAll);
  auto* none = Button("Снять", kNone);
  auto* previous = Button("Предыдущее выделение", kPrevious);
  auto* faults = new QVBoxLayout;
  faults->addWidget(new QLabel(QStringLiteral("Список неисправностей")));
  faults->addWidget(m_faultList, 1);
  auto* row = new QHBoxLayout;
  for (QPushButton* b : {all, none, previous}) row->addWidget(b);
  faults->addLayout(row);
  // The fault column goes beside the frame's own columns, which are expected as a horizontal row
  // in the first item of the frame's layout.
  if (auto* columns = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())) columns->addLayout(faults, 3);
  resize(1000, 560);

  const std::wstring nameLock = Env().root ? Env().root->NameLock : std::wstring();
  // The first argument is true only until faultsChosen is set. The flag lives in the lasting
  // options, so dialogs opened later in the same run pass false.
  m_faultList->Fill(!m_options.faultsChosen, nameLock);
  m_options.faultsChosen = true;
  connect(all, &QPushButton::clicked, m_faultList, &QListWidget::selectAll);
  connect(none, &QPushButton::clicked, m_faultList, &QListWidget::clearSelection);
  connect(previous, &QPushButton::clicked, this, &CIdleLift::OnPrevSelection);
  connect(&IdleTree(), &CTreeLiftIdle::LiftRightClicked, this, &CIdleLift::OnLiftRightClicked);
}

CIdleLift::~CIdleLift() = default;

CTreeLiftIdle& CIdleLift::IdleTree() const { return static_cast<CTreeLiftIdle&>(Tree()); }

// Brings back the fault choice last saved by CheckStart. An entry that is empty or "0" counts as
// nothing saved, and if both are so, the present selection stays. For example, "0" in List1 with
// "12" in List2 is enough to load.
void CIdleLift::OnPrevSelection() {
  if (!Env().profile) return;
  const auto saved = [&](const wchar_t* entry) {
    const std::wstring t = Env().profile->GetProfileString(kSection, entry);
    return !t.empty() && t != L"0";
  };
  if (!saved(L"List1") && !saved(L"List2")) return;
  ChosenFaults() = LoadFaultChoice(*Env().profile, kSection);
  m_faultList->SelectFaults(ChosenFaults());
  m_faultList->setFocus();
}

// The day list needs a valid period, so the dates now in the dialog are checked first; on an error
// the message is shown and no list opens.
void CIdleLift::OnLiftRightClicked(CLiftB* lift) {
  if (!lift) return;
  IdlePeriod period;
  if (const std::uint32_t error = CheckIdlePeriod(FromQDate(PeriodFirst()), FromQDate(PeriodLast()), period)) {
    Boxes().Message(ResText(error), BoxIcon::None);
    return;
  }
  CExcludeDay dialog(*lift, period.start, period.days, this);
  // With the hook set, the comma runs it first and then reads the dialog's result, so both
  // branches answer whether the days were saved.
  const bool saved = onExcludeDay ? (onExcludeDay(dialog), dialog.result() == QDialog::Accepted)
                                  : dialog.exec() == QDialog::Accepted;
  // The mark follows the mask: saving with no day selected gives zero and removes it.
  if (saved) IdleTree().MarkExcluded(*lift, lift->m_excludedDays != 0);
}

// Copies the controls into the options shared with later dialogs, so the next one opens with the
// same settings.
void CIdleLift::ReadOptions() {
  m_options.excludeKey = m_key->isChecked();
  m_options.excludeCall = m_call->isChecked();
  m_options.excludeStop = m_stop->isChecked();
  m_options.listWithout = m_listWithout->isChecked();
  m_options.shortest = m_shortest->value();
  m_options.shown = m_shown->currentIndex();
  m_options.least = m_least->currentIndex();
  m_options.start = FromQDate(PeriodFirst());
  m_options.end = FromQDate(PeriodLast());
  FaultChoice chosen{};
  // The code serves as an index into the choice, so codes outside 0 to kReportFaults - 1 are
  // skipped. The set starts empty, which drops faults that are no longer selected.
  for (std::int32_t code : m_faultList->SelectedCodes())
    if (code >= 0 && code < kReportFaults) chosen[code] = true;
  ChosenFaults() = chosen;
  m_options.faults = chosen;
}

// Gathers everything the run needs before it starts; an empty result means it may start, a number
// is the message to show. The options are read even when the period is then refused, but the
// profile and the other run settings change only after the check has passed.
std::optional<std::uint32_t> CIdleLift::CheckStart() {
  ReadOptions();
  if (const std::uint32_t error = CheckIdlePeriod(m_options.start, m_options.end, m_settings.period)) return error;
  if (Env().profile) SaveFaultChoice(*Env().profile, kSection, m_options.faults);
  m_settings.faults = m_options.faults;
  m_settings.shortest = m_options.shortest;
  m_settings.showMinutes = m_options.shown == 0;
  m_settings.least = m_options.least;
  m_settings.listWithout = m_options.listWithout;
  // Cleared on each start, since the closing lines print these totals and would otherwise carry
  // over sums from an earlier run in the same dialog.
  m_totals = {};
  return std::nullopt;
}

// Collects the settings and the texts of the selected faults, in list order, and writes them to
// the workbook if there is one, else to the document file.
bool CIdleLift::WriteOwnHeading(CReportData* file, ExcelCom* book, const Period&, int& firstRow) {
  IdleHeader h;
  h.parkName = Env().root ? Env().root->Name.Wide() : std::wstring();
  h.showMinutes = m_settings.showMinutes;
  h.excludeKey = m_options.excludeKey;
  h.excludeCall = m_options.excludeCall;
  h.excludeStop = m_options.excludeStop;
  h.least = m_settings.least;
  h.shortest = m_settings.shortest;
  for (int i = 0; i < m_faultList->count(); ++i) {
    QListWidgetItem* item = m_faultList->item(i);
    if (item->isSelected()) h.faultTexts.push_back(item->text().toStdWString());
  }
  // The filters as the frame took them: the boxes' texts.
  for (const auto& [id, text] : {std::pair{kOwner, &h.owner}, {kMehan, &h.mehan}, {kBrigadier, &h.foreman}})
    if (auto* box = findChild<QComboBox*>(QString::number(id))) *text = box->currentText().toStdWString();
  if (book) {
    if (!WriteIdleSheetHead(*book, m_settings.period, h, m_sheetRow)) throw ReportFailure(ResText(kStrExcelFailed));
    // Tells the frame where the lifts begin. The same row goes to the sheet output in MakeStep.
    firstRow = m_sheetRow;
  } else {
    WriteIdleDocument(*file, m_settings.period, h);
  }
  return true;
}

// Must follow WriteOwnHeading, which sets m_sheetRow. The step takes ownership of the output,
// while m_totals stays with the dialog for WriteOwnClosing to print.
std::unique_ptr<ILiftStep> CIdleLift::MakeStep(ReportOutput& output, const Period&) {
  std::unique_ptr<IIdleOutput> out;
  if (output.Book()) {
    out = std::make_unique<IdleSheetOutput>(*output.Book(), m_sheetRow);
  } else {
    out = std::make_unique<IdleFileOutput>(*output.File());
  }
  return std::make_unique<IdleLiftStep>(m_sources.events(m_options), std::move(out), m_settings, m_totals,
                                        IdleHooks{nullptr, m_sources.log});
}

bool CIdleLift::WriteOwnClosing(CReportData* file, ExcelCom* book, const ReportOutcome& outcome) {
  if (book) {
    if (!WriteIdleSheetTotals(*book, m_sheetRow, m_totals, m_settings.period.days, m_settings.showMinutes))
      throw ReportFailure(ResText(kStrExcelFailed));
    // A run that stopped early still gets its totals; the reason goes two rows below m_sheetRow,
    // so row 40 puts it in row 42.
    if (!outcome.failure.empty()) WriteSheetIncomplete(*book, m_sheetRow + 2, outcome.failure);
  } else {
    WriteIdleClosing(*file, m_totals, m_settings.period.days, m_settings.showMinutes);
  }
  return true;
}

// ---- Downtime -------------------------------------------------------------------------------------

CDownTime::CDownTime(ReportDlgEnv env, DownSources sources, QWidget* parent)
    : CReportDlg(std::move(env), QStringLiteral("Простои лифтов по данным статистики работы приводов"), {}, parent),
      m_sources(std::move(sources)),
      m_options(TheDownTimeOptions(m_sources.now())) {
  // The three arrays run in parallel as start, end and shortest. NormaliseHours reads the bars by
  // the same positions, so the order must stay the same in both places.
  const char* titles[] = {"Начало интервала дня", "Конец интервала дня", "Простои не менее"};
  const int ids[] = {kStartBar, kEndBar, kShortestBar};
  const int values[] = {m_options.hours.start, m_options.hours.end, m_options.hours.shortest};
  auto* grid = new QGridLayout;
  for (int i = 0; i < 3; ++i) {
    m_bars[i] = Named(new QSlider(Qt::Horizontal), ids[i]);
    m_bars[i]->setRange(0, 24);
    m_bars[i]->setValue(values[i]);
    m_bars[i]->setTickPosition(QSlider::TicksBelow);
    m_labels[i] = Named(new QLabel, 1014 + i);
    grid->addWidget(new QLabel(QString::fromUtf8(titles[i])), i, 0);
    grid->addWidget(m_bars[i], i, 1);
    grid->addWidget(m_labels[i], i, 2);
    // Connected after the bar has its value, so filling the bars does not call NormaliseHours
    // while later bars are still unset.
    connect(m_bars[i], &QSlider::valueChanged, this, &CDownTime::NormaliseHours);
  }
  OwnArea()->addLayout(grid);
  m_hooks.log = m_sources.log;
  // Needed once by hand: the labels have no text until this call.
  NormaliseHours();
}

CDownTime::~CDownTime() = default;

// Setting a bar emits valueChanged, which leads back here. The flag ends such nested calls at
// once, so a half-updated set of bars is not normalised again.
void CDownTime::NormaliseHours() {
  if (m_normalising) return;
  m_normalising = true;
  // The qualified name is required, because inside the class the plain name means this method and
  // not the free function with the rules.
  const DownHours h = vexo::tavrin::NormaliseHours({m_bars[0]->value(), m_bars[1]->value(), m_bars[2]->value()});
  const int values[] = {h.start, h.end, h.shortest};
  for (int i = 0; i < 3; ++i) {
    m_bars[i]->setValue(values[i]);
    m_labels[i]->setText(QStringLiteral("%1h").arg(values[i]));
  }
  m_options.hours = h;
  m_normalising = false;
}

// Besides the heading, this creates the output and the run, since both the step and the closing
// work on them. The period is also kept in the lasting options.
bool CDownTime::WriteOwnHeading(CReportData* file, ExcelCom* book, const Period& period, int& firstRow) {
  DownHeader h;
  h.hours = m_options.hours;
  for (const auto& [id, text] : {std::pair{kOwner, &h.owner}, {kMehan, &h.mehan}, {kBrigadier, &h.foreman}})
    if (auto* box = findChild<QComboBox*>(QString::number(id))) *text = box->currentText().toStdWString();
  m_options.start = period.start;
  m_options.end = period.end;
  if (book) {
    if (!WriteDownSheetHead(*book, period.start, period.end, h, m_sheetRow))
      throw ReportFailure(ResText(kStrExcelFailed));
    firstRow = m_sheetRow;
    m_output = std::make_unique<DownSheetOutput>(*book, m_sheetRow);
  } else {
    WriteDownDocument(*file, period.start, period.end, h);
    m_output = std::make_unique<DownFileOutput>(*file);
  }
  // Works on *m_output, so the output has to exist first and must live as long as the run does.
  m_run = std::make_unique<DownTimeRun>(MakeDownPeriod(period.start, period.end, m_sources.now()), h.hours,
                                        *m_output, m_hooks);
  return true;
}

// Only wraps the run made by WriteOwnHeading, which must have been called before, as the pointer
// is not checked.
std::unique_ptr<ILiftStep> CDownTime::MakeStep(ReportOutput&, const Period&) {
  return std::make_unique<DownTimeStep>(m_sources.records(), *m_run);
}

// The run is closed before the note on an incomplete report is written, so the note comes after
// the run's own last output. It goes one row below m_sheetRow, and only in a workbook.
bool CDownTime::WriteOwnClosing(CReportData*, ExcelCom* book, const ReportOutcome& outcome) {
  if (!m_run->Close()) throw ReportFailure(ResText(kStrExcelFailed));
  if (book && !outcome.failure.empty()) WriteSheetIncomplete(*book, m_sheetRow + 1, outcome.failure);
  return true;
}

}  // namespace vexo::tavrin
