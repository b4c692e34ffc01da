/*
 * Shows a unit's inputs as two columns of indicators with the time of the state below them.
 * Answers reach OnUnitAnswers, go on to the logic, and come back through ShowInputs or
 * FailAndClose. The constructor builds the widgets before it subscribes, attaches and opens the
 * logic, because ShowInputs writes to them without a null check.
 */
#include "console/lifttools/widgets/KontrixDlg.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "console/lifttools/widgets/DrivButtons.h"
#include "console/model/Lift.h"

namespace vexo::tooldlg {

namespace {

constexpr int kLeftColumn = 18;  // controls 1179 to 1196, their text left of the box

std::wstring LocalTime() {
  return QDateTime::currentDateTime().toString(QStringLiteral("HH:mm.ss")).toStdWString();
}

}  // namespace

// The base reads parts.host before parts is moved from; after that the logic's arguments must come
// from m_parts, which is declared ahead of m_logic.
CKontrixDlg::CKontrixDlg(CLift& lift, ToolRegistry& registry, Parts parts, QWidget* parent)
    : CToolDialog(registry, parts.host, parent),
      m_parts(std::move(parts)),
      m_logic(lift, m_parts.timers ? *m_parts.timers : static_cast<IDialogTimers&>(*this), *this,
              m_parts.now ? m_parts.now : LocalTime) {
  setObjectName(QStringLiteral("Kontrix"));
  // The template's "Arial Black" 9, as the installation has it.
  QFont font(QStringLiteral("Liberation Sans"), 9);
  font.setBold(true);
  setFont(font);

  auto* columns = new QGridLayout;
  // The index k gives both the control number and the grid cell: k = 17 is control 1196 in the
  // left column's last row, k = 18 is control 1197 at the top of the right column.
  for (int k = 0; k < KontrixLogic::kInputs; ++k) {
    const int control = KontrixLogic::kFirstControl + k;
    auto* flag = new drivlift::CFlagOutDWT(QString::fromStdWString(KontrixLogic::TemplateText(control)));
    flag->setObjectName(QString::number(control));
    if (k < kLeftColumn) {
      flag->setLayoutDirection(Qt::RightToLeft);
      columns->addWidget(flag, k, 0, Qt::AlignRight | Qt::AlignAbsolute);
    } else {
      columns->addWidget(flag, k - kLeftColumn, 1, Qt::AlignLeft);
    }
    m_flags[static_cast<std::size_t>(k)] = flag;
  }
  auto* timeRow = new QHBoxLayout;
  timeRow->addStretch();
  timeRow->addWidget(new QLabel(QStringLiteral("Время состояния")));
  m_time = new QLineEdit;
  m_time->setObjectName(QString::number(KontrixLogic::kTimeControl));
  m_time->setReadOnly(true);
  m_time->setFixedWidth(90);
  timeRow->addWidget(m_time);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addLayout(timeRow);

  Core().Subscribe(static_cast<std::uint32_t>(lift.IdDB));
  Attach();
  setWindowTitle(QString::fromStdWString(m_logic.Caption()));
  for (std::size_t k = 0; k < m_flags.size(); ++k) m_flags[k]->setChecked(m_logic.Checks()[k]);
  m_logic.Open();
}

// Gives null for a control outside the indicators' range, so a caller with an unchecked number
// must test the result.
drivlift::CFlagOutDWT* CKontrixDlg::Indicator(int control) const {
  const int k = control - KontrixLogic::kFirstControl;
  return k >= 0 && k < KontrixLogic::kInputs ? m_flags[static_cast<std::size_t>(k)] : nullptr;
}

QString CKontrixDlg::TimeText() const { return m_time->text(); }

void CKontrixDlg::OnUnitAnswers() {
  Core().DrainAnswers([this](const CMesLU& mes) { m_logic.OnAnswer(mes); });
}

// The message comes before OnCancel, while the dialog can still serve as the box's parent and
// supply its title.
void CKontrixDlg::FailAndClose(const std::wstring& text) {
  if (m_parts.errorBox)
    m_parts.errorBox(text);
  else
    QMessageBox::critical(this, windowTitle(), QString::fromStdWString(text));
  OnCancel();
}

void CKontrixDlg::ShowInputs() {
  const auto checks = m_logic.Checks();
  for (std::size_t k = 0; k < m_flags.size(); ++k) m_flags[k]->setChecked(checks[k]);
  // The labels are written only when input D26 changes the set.
  if (const bool cyrillic = m_logic.CyrillicLabels(); cyrillic != m_cyrillic) {
    m_cyrillic = cyrillic;
    // Indicator's result is used unchecked here, so kLastLabelled must stay within the kInputs
    // controls.
    for (int control = KontrixLogic::kFirstControl; control <= KontrixLogic::kLastLabelled; ++control)
      Indicator(control)->setText(QString::fromStdWString(KontrixLogic::Label(control, cyrillic)));
  }
  m_time->setText(QString::fromStdWString(m_logic.TimeText()));
}

}  // namespace vexo::tooldlg
