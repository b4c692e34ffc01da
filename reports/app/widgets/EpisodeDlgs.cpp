/*
 * Holds the dialogs of the episode reports, each of which adds its own controls to the common
 * report dialog. Validate moves the input from the controls into members; the heading, the
 * document fields, the form name and the lift step are then built from those members, so they
 * depend on a Validate that has passed. The common part supplies number input with its error boxes
 * and the texts of the chosen faults. Column headings and most titles come from the resource
 * texts.
 */
#include "reports/app/widgets/EpisodeDlgs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "console/config/DialogExchange.h"
#include "platform/text/Format.h"
#include "reports/app/TavrinRules.h"
#include "reports/app/widgets/ChoiceLists.h"
#include "reports/data/DbState.h"

namespace vexo::tavrin {

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// Seconds are the finest part carried over; milliseconds are dropped.
OleDate FromQDateTime(const QDateTime& d) {
  const QDate day = d.date();
  const QTime t = d.time();
  return OleDate::FromParts(day.year(), day.month(), day.day(), t.hour(), t.minute(), t.second());
}

// "№ п/п", "Адрес лифта", then the stop, start, downtime and cause columns unless left out.
std::vector<std::wstring> EpisodeColumns(bool withEpisodes) {
  std::vector<std::wstring> c = {ResText(33387), ResText(33388)};
  if (withEpisodes)
    for (std::uint32_t id : {33420u, 33421u, 33422u, 33423u}) c.push_back(ResText(id));
  return c;
}

}  // namespace

// The states 0 to 23 and 40 to 42, 27 items in all, each with its text and packed code.
// PackEventState has to give a value for each of them, since the result is dereferenced unchecked.
std::vector<std::pair<std::wstring, std::int32_t>> ChosenFaultItems() {
  std::vector<std::pair<std::wstring, std::int32_t>> items;
  for (std::uint32_t state = 0; state <= 42; ++state) {
    if (state > 23 && state < 40) continue;
    items.emplace_back(CFaultBits::GetText(static_cast<int>(state)), *PackEventState(state));
  }
  // Pairs sort by text first and by code where texts are equal, so the list reads alphabetically.
  std::sort(items.begin(), items.end());
  return items;
}

// ---- the family's common part

CEpisodeDlg::CEpisodeDlg(ReportDlgEnv env, EpisodeDbEnv db, const QString& caption, std::wstring section)
    : CReportDlg(std::move(env), caption, std::move(section)), m_db(std::move(db)) {}

CEpisodeDlg::~CEpisodeDlg() = default;

// The edit has no parent yet; it gets one when its layout is added to the dialog. The control's
// number becomes the object name.
QLineEdit* CEpisodeDlg::NumberEdit(int id, std::int32_t value) {
  auto* edit = new QLineEdit(QString::number(value));
  edit->setObjectName(QString::number(id));
  edit->setMaximumWidth(80);
  return edit;
}

// Both bounds are allowed values. Text that is no integer and a number out of range get different
// messages, and in both cases value stays as it was and the edit is focused with its text
// selected, ready to be typed over.
bool CEpisodeDlg::ReadNumber(QLineEdit* edit, std::int32_t min, std::int32_t max, std::int32_t& value) {
  const auto read = DialogExchange::ParseInt(edit->text().toStdWString());
  if (!read) {
    Boxes().Message(DialogExchange::NotIntegerText(), BoxIcon::Exclamation);
  } else if (*read < min || *read > max) {
    Boxes().Message(DialogExchange::RangeText(min, max), BoxIcon::Exclamation);
  } else {
    value = *read;
    return true;
  }
  edit->setFocus();
  edit->selectAll();
  return false;
}

// In list order; a dialog without a fault list gives no texts.
std::vector<std::wstring> CEpisodeDlg::ChosenTexts() const {
  std::vector<std::wstring> texts;
  if (CListErrorRpt* list = FaultList())
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->isSelected()) texts.push_back(list->item(i)->text().toStdWString());
  return texts;
}

// ---- CPril1

CPril1::CPril1(ReportDlgEnv env, EpisodeDbEnv db)
    : CEpisodeDlg(std::move(env), std::move(db), Q(ResText(33520)), L"Pril1"),
      m_absenceBox(new QCheckBox(QStringLiteral("Отсутствие выделенных неисправностей за период"))),
      m_minimumEdit(NumberEdit(kMinimum, 10)),
      m_minimumLabel(new QLabel(QStringLiteral("Мин. продолжительность неисправности (мин)"))) {
  m_absenceBox->setObjectName(QString::number(kAbsence));
  m_minimumLabel->setObjectName(QString::number(kMinimumLabel));
  auto* row = new QHBoxLayout;
  row->addWidget(m_minimumLabel);
  row->addWidget(m_minimumEdit);
  OwnArea()->addWidget(m_absenceBox);
  OwnArea()->addLayout(row);
  // Only a change of the box calls OnAbsenceMode; the box starts unchecked, which matches the
  // visible minimum.
  connect(m_absenceBox, &QCheckBox::toggled, this, [this] { OnAbsenceMode(); });
}

// In absence mode no duration is asked for, so the minimum and its label disappear together.
void CPril1::OnAbsenceMode() {
  const bool absence = m_absenceBox->isChecked();
  m_minimumEdit->setVisible(!absence);
  m_minimumLabel->setVisible(!absence);
  update();
}

// Stores the mode first, because the heading, the form and the step all choose by it. Outside
// absence mode the minimum must be 0 to 60 minutes.
bool CPril1::Validate() {
  m_absence = m_absenceBox->isChecked();
  if (m_absence) {
    // Only read, not checked, in absence mode.
    if (auto read = DialogExchange::ParseInt(m_minimumEdit->text().toStdWString())) m_minimum = *read;
    return true;
  }
  return ReadNumber(m_minimumEdit, 0, 60, m_minimum);
}

std::vector<std::pair<int, std::wstring>> CPril1::DocumentFields() {
  std::vector<std::pair<int, std::wstring>> fields;
  // Field 20 is repeated, once for each chosen fault; with none chosen it does not occur.
  for (auto& text : ChosenTexts()) fields.emplace_back(20, std::move(text));
  return fields;
}

// Absence mode has another title and only the first two columns, since there are no episodes whose
// stop, start, downtime and cause could be shown.
SheetHeading CPril1::Sheet() {
  return {ResText(m_absence ? 33554 : 33417), ChosenTexts(), EpisodeColumns(!m_absence)};
}

std::unique_ptr<ILiftStep> CPril1::MakeStep(ReportOutput& output, const Period& period) {
  return Pril1Step(Args(period), output, Faults(), m_minimum, m_absence);
}

std::wstring CPril1::Form() const { return m_absence ? L"Pril1NoErr" : L"Pril1"; }
std::wstring CPril1::Title() const { return ResText(33520); }

// ---- CPril2

CPril2::CPril2(ReportDlgEnv env, EpisodeDbEnv db)
    : CEpisodeDlg(std::move(env), std::move(db), Q(ResText(33521)), L"Pril2"),
      m_countEdit(NumberEdit(kCount, 2)),
      m_kindBox(new QComboBox) {
  m_kindBox->setObjectName(QString::number(kKind));
  m_kindBox->addItems({QStringLiteral("одинаковые происшествия"), QStringLiteral("любые происшествия")});
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Происшедшие")));
  row->addWidget(m_countEdit);
  row->addWidget(new QLabel(QStringLiteral("и более раз")));
  row->addStretch();
  OwnArea()->addLayout(row);
  OwnArea()->addWidget(m_kindBox);
}

bool CPril2::Validate() {
  // Index 1 is the second entry, "любые происшествия"; any other index counts as the same
  // incidents, so the order of the entries added in the constructor must stay.
  m_kind = m_kindBox->currentIndex() == 1 ? Repetition::kAny : Repetition::kSame;
  // The number of repetitions may be 1 to 20.
  return ReadNumber(m_countEdit, 1, 20, m_count);
}

std::vector<std::pair<int, std::wstring>> CPril2::DocumentFields() { return {{4, std::to_wstring(m_count)}}; }

// The title is a format text that takes the count, so it has to be built after Validate has stored
// the number.
SheetHeading CPril2::Sheet() { return {Format(ResText(33429), m_count), {}, EpisodeColumns(true)}; }

std::unique_ptr<ILiftStep> CPril2::MakeStep(ReportOutput& output, const Period& period) {
  return Pril2Step(Args(period), output, Faults(), m_count, m_kind);
}

std::wstring CPril2::Title() const { return ResText(33521); }

// ---- CPril3

CPril3::CPril3(ReportDlgEnv env, EpisodeDbEnv db)
    : CEpisodeDlg(std::move(env), std::move(db), Q(ResText(33522))) {}

SheetHeading CPril3::Sheet() {
  return {ResText(33431),
          {},
          {ResText(33387), ResText(33388), ResText(33432), ResText(33433), ResText(33434), ResText(33435)}};
}

std::unique_ptr<ILiftStep> CPril3::MakeStep(ReportOutput& output, const Period& period) {
  return Pril3Step(Args(period), output);
}

std::wstring CPril3::Title() const { return ResText(33522); }

// ---- CPril4

CPril4::CPril4(ReportDlgEnv env, EpisodeDbEnv db)
    : CEpisodeDlg(std::move(env), std::move(db), QStringLiteral("`")), m_faultBox(new QComboBox) {
  m_faultBox->setObjectName(QString::number(kFault));
  m_faultBox->setEditable(true);
  // The text can be typed as well as picked, but typing never adds an entry to the list.
  m_faultBox->setInsertPolicy(QComboBox::NoInsert);
  for (const auto& [text, packed] : ChosenFaultItems()) m_faultBox->addItem(Q(text), packed);
  // A combo box selects its first item when items are added to an empty one; -1 undoes that, so
  // the user has to name a fault.
  m_faultBox->setCurrentIndex(-1);
  OwnArea()->addWidget(new QLabel(Q(ResText(33523))));
  OwnArea()->addWidget(m_faultBox);
}

// The text in the edit decides, not the current index: a typed text counts when it equals an entry
// exactly. Text and code are then read from the same index and so belong together. Without a match
// a message is shown and both members keep their values.
bool CPril4::Validate() {
  const int index = m_faultBox->findText(m_faultBox->currentText(), Qt::MatchExactly);
  if (index < 0) {
    Boxes().Message(ResText(kStrNoFault), BoxIcon::None);
    return false;
  }
  m_text = m_faultBox->itemText(index).toStdWString();
  m_packed = m_faultBox->itemData(index).toInt();
  return true;
}

std::vector<std::pair<int, std::wstring>> CPril4::DocumentFields() { return {{8, m_text}}; }

SheetHeading CPril4::Sheet() { return {Format(ResText(33436), m_text), {}, EpisodeColumns(true)}; }

std::unique_ptr<ILiftStep> CPril4::MakeStep(ReportOutput& output, const Period& period) {
  // The step searches by the packed code, while the heading and field 8 show the text.
  return Pril4Step(Args(period), output, m_packed);
}

std::wstring CPril4::Title() const { return ResText(33523); }

// ---- CPril5

CPril5::CPril5(ReportDlgEnv env, EpisodeDbEnv db)
    : CEpisodeDlg(std::move(env), std::move(db), Q(ResText(33524))) {}

SheetHeading CPril5::Sheet() { return {ResText(33438), {}, EpisodeColumns(true)}; }

std::unique_ptr<ILiftStep> CPril5::MakeStep(ReportOutput& output, const Period& period) {
  return Pril5Step(Args(period), output);
}

std::wstring CPril5::Title() const { return ResText(33524); }

// ---- CPril6

CPril6::CPril6(ReportDlgEnv env, EpisodeDbEnv db)
    : CEpisodeDlg(std::move(env), std::move(db), Q(ResText(33525))),
      m_keyEdit(NumberEdit(kKey, 0)),
      m_from(new QDateTimeEdit(QDateTime::currentDateTime())),
      m_to(new QDateTimeEdit(QDateTime::currentDateTime())) {
  m_from->setObjectName(QString::number(kFrom));
  m_to->setObjectName(QString::number(kTo));
  for (QDateTimeEdit* picker : {m_from, m_to}) {
    picker->setCalendarPopup(true);
    // Only the date is shown, but each picker keeps the time of day it was created with, and
    // OwnPeriod passes that time on as well.
    picker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  }
  // This report brings its own two date pickers, and OwnPeriod supplies the period from them.
  HideCalendar();
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("№ сервисного ключа"), m_keyEdit);
  form->addRow(QStringLiteral("Начало периода"), m_from);
  form->addRow(QStringLiteral("Конец периода"), m_to);
  OwnArea()->addLayout(form);
}

// The edit starts with 0, which is below the minimum, so a key has to be entered before the report
// can run.
bool CPril6::Validate() { return ReadNumber(m_keyEdit, 1, 65535, m_key); }

// Besides returning the period this sets m_owner, which Sheet and DocumentFields use. It therefore
// has to run after Validate, which stores the key, and before those two.
std::optional<std::pair<OleDate, OleDate>> CPril6::OwnPeriod() {
  // The key is looked up before the heading that names its owner.
  m_owner = KeyOwner(m_db.first, m_key, m_db.team);
  return std::pair{FromQDateTime(m_from->dateTime()), FromQDateTime(m_to->dateTime())};
}

std::vector<std::pair<int, std::wstring>> CPril6::DocumentFields() {
  // Field 4 carries the key here and field 50 its owner.
  return {{4, std::to_wstring(m_key)}, {50, m_owner}};
}

SheetHeading CPril6::Sheet() {
  SheetHeading sheet{
      Pril6Title(m_key, m_owner),
      {},
      {ResText(33387), ResText(33432), ResText(33433), ResText(33434), ResText(33508), ResText(33388)}};
  // The address stands last here, not second as in the other reports, and as column 6 it gets the
  // width 30; columns 2 and 3 get 15.
  sheet.widths = {{6, 30}, {2, 15}, {3, 15}};
  return sheet;
}

std::unique_ptr<ILiftStep> CPril6::MakeStep(ReportOutput& output, const Period& period) {
  return Pril6Step(Args(period), output, m_key);
}

std::wstring CPril6::Title() const { return ResText(33525); }

}  // namespace vexo::tavrin
