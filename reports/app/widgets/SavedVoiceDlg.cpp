/*
 * Builds a report dialog that takes a period from two date pickers and a minimum talk length from
 * a spin box. The values stay in the widgets until the dialog's frame asks for them: Validate
 * hands the length to the member that does the export, and OwnPeriod turns the pickers into the
 * period.
 */
#include "reports/app/widgets/SavedVoiceDlg.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vexo::tavrin {

namespace {

QDateTimeEdit* Picker(int id) {
  auto* edit = new QDateTimeEdit(QDateTime::currentDateTime());
  edit->setCalendarPopup(true);
  edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  edit->setObjectName(QString::number(id));
  return edit;
}

OleDate FromQDateTime(const QDateTime& t) {
  const QDate d = t.date();
  const QTime h = t.time();
  return OleDate::FromParts(d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second());
}

}  // namespace

CSavedVoiceDlg::CSavedVoiceDlg(ReportDlgEnv env, std::function<std::unique_ptr<ITalkSources>()> sources,
                               std::filesystem::path folder, QWidget* parent)
    : CReportDlg(std::move(env), QStringLiteral("Экспорт сохранённых переговоров диспетчеров"), {}, parent),
      m_member(std::move(sources), std::move(folder)),
      m_minLength(new QSpinBox),
      m_from(Picker(kFrom)),
      m_to(Picker(kTo)) {
  HideCalendar();
  // Object names are the control numbers in decimal, so the frame's check box is found by its
  // number; without one nothing is hidden.
  if (auto* excel = findChild<QCheckBox*>(QString::number(kExcel))) excel->hide();
  m_minLength->setObjectName(QString::number(kMinLength));
  m_minLength->setRange(0, kSavedVoiceMaxSeconds);
  m_minLength->setValue(kSavedVoiceDefaultSeconds);
  // The fields are made without a parent; Qt's layouts give them one when the form goes into the
  // dialog.
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Начало периода"), m_from);
  form->addRow(QStringLiteral("Конец периода"), m_to);
  form->addRow(QStringLiteral("Мин. длительность (сек)"), m_minLength);
  OwnArea()->addLayout(form);
}

CSavedVoiceDlg::~CSavedVoiceDlg() {
  // The worker's step reads the member's sources, which go before the frame's worker would.
  const_cast<ReportDialogLogic&>(Logic()).EndWorker();
}

// Refuses nothing, as the spin box already keeps the length within 0 and kSavedVoiceMaxSeconds.
// The member learns the length here.
bool CSavedVoiceDlg::Validate() {
  m_member.SetMinSeconds(m_minLength->value());
  return true;
}

std::optional<std::pair<OleDate, OleDate>> CSavedVoiceDlg::OwnPeriod() {
  return std::pair{FromQDateTime(m_from->dateTime()), FromQDateTime(m_to->dateTime())};
}

}  // namespace vexo::tavrin
