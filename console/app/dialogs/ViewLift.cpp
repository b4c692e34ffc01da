/*
 * Lets the operator pick a display mode and hands the choice to the logic object as it is made.
 * The constructor builds the controls, connects them and then loads the opening state, so the
 * handlers can run during that load too. The point is written at the end, in accept; a cancelled
 * dialog leaves the logic's choice unapplied.
 */
#include "console/app/dialogs/ViewLift.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CViewLift::CViewLift(CPunctB& point, vexo::IMessageSink& application, QWidget* parent)
    : QDialog(parent), m_point(point), m_application(application), m_logic(point) {
  setWindowTitle(QStringLiteral("Вид панели отбражения состояния лифтов"));
  setObjectName(QStringLiteral("d255"));
  auto* layout = new QVBoxLayout(this);
  const std::pair<int, const char*> radios[] = {{1219, "в виде передних панелей КЛШ"},
                                                {1220, "в виде таблицы"},
                                                {1245, "в виде произвольных групп"},
                                                {1057, "в виде упорядоченных улиц"},
                                                {1099, "по поставщикам информации"}};
  for (const auto& [id, text] : radios) {
    auto* radio = new QRadioButton(QString::fromUtf8(text));
    radio->setObjectName(QStringLiteral("r%1").arg(id));
    m_radios[id] = radio;
    layout->addWidget(radio);
    if (id == 1057) {
      m_twoCol = new QCheckBox(QStringLiteral("в две колонки"));
      m_twoCol->setObjectName(QStringLiteral("c1108"));
      auto* indent = new QHBoxLayout;
      indent->addSpacing(24);
      indent->addWidget(m_twoCol);
      layout->addLayout(indent);
    }
    // A change of mode toggles two radios, one off and one on; the one going on carries the new
    // mode.
    connect(radio, &QRadioButton::toggled, this, [this, id = id](bool checked) {
      if (!checked) return;
      m_logic.ChooseMode(vexo::ViewLiftLogic::ModeOfRadio(id));
      m_twoCol->setEnabled(m_logic.TwoColEnabled());
    });
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton(QStringLiteral("Изменить"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отменить"));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &CViewLift::accept);
  connect(cancel, &QPushButton::clicked, this, &CViewLift::reject);
  connect(m_twoCol, &QCheckBox::toggled, this, [this](bool on) { m_logic.SetTwoCol(on); });

  // The state the dialog opens with; set after the connections, the logic already holds it.
  const int mode = m_logic.Mode();
  // Read before the radio is checked, because its handler calls ChooseMode; the saved value is put
  // back afterwards.
  const bool twoCol = m_logic.TwoCol();
  if (const int radio = vexo::ViewLiftLogic::RadioOfMode(mode)) m_radios[radio]->setChecked(true);
  // A mode without a radio (RadioOfMode gives 0) runs no handler, so the logic gets it here.
  m_logic.ChooseMode(mode);
  m_twoCol->setChecked(twoCol);
  // setChecked(false) on an unticked box emits nothing, so the logic is told directly.
  m_logic.SetTwoCol(twoCol);
  m_twoCol->setEnabled(m_logic.TwoColEnabled());
  m_radios[1219]->setEnabled(m_logic.PanelsEnabled());
}

void CViewLift::accept() {
  // The dialog is hidden first; Apply still runs before a modal exec returns.
  QDialog::accept();
  m_logic.Apply(m_point, m_application);
}
