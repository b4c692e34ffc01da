/*
 * Shows a table of intercoms in a list and lets the operator add one or compare the table with
 * what the unit reports. Adding is passed to the list as a command. The comparison calls a reader
 * supplied by the caller, marks the table by its answer and fills the list again. The table is
 * held by reference, so it must outlive the dialog.
 */
#include "console/config/widgets/DialListIntercom.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/link/errors/ErrorXML.h"
#include "console/config/IntercomEditor.h"
#include "console/config/IntercomText.h"
#include "console/config/widgets/ListIntercom.h"

CDialListIntercom::CDialListIntercom(CTabTermDevB& table, vexo::IEntryEditors& editors, bool canReachUnit,
                                     ReadUnitDevices readUnit, QWidget* parent)
    : QDialog(parent), m_table(table), m_readUnit(std::move(readUnit)), m_list(new CListIntercom) {
  setWindowTitle(QStringLiteral("Переговорные устройства"));
  m_list->setObjectName(QString::number(kList));
  // The list's columns are its owner's to lay out; without them it takes no cells.
  m_list->setColumnCount(3);
  m_list->setHorizontalHeaderLabels({QString::fromStdWString(StrFromRes(kStrIntercomAddress)),
                                     QString::fromStdWString(StrFromRes(kStrIntercomShort)),
                                     QString::fromStdWString(StrFromRes(kStrIntercomFull))});
  m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_list->horizontalHeader()->setStretchLastSection(true);
  m_list->setColumnWidth(0, 50);
  m_list->setColumnWidth(1, 110);
  // Attach gives the list its table and editors, so it has to come before Fill.
  m_list->Attach(table, editors);
  m_list->Fill();
  auto* add = new QPushButton(QStringLiteral("Добавить"));
  add->setObjectName(QString::number(kAdd));
  // Push buttons in a dialog are auto-default, so Enter could otherwise press this one.
  add->setAutoDefault(false);
  connect(add, &QPushButton::clicked, this, [this] { m_list->RunCommand(kStrIntercomInsert); });
  auto* existing = new QPushButton(QStringLiteral("Имеющиеся устройства"));
  existing->setObjectName(QString::number(kExisting));
  existing->setAutoDefault(false);
  // Both are needed: a unit that can be reached and a function to read it.
  existing->setEnabled(canReachUnit && m_readUnit);
  connect(existing, &QPushButton::clicked, this, &CDialListIntercom::OnExistingDevices);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(existing);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addLayout(buttons);
  resize(460, 320);
}

QPushButton* CDialListIntercom::Button(int id) const { return findChild<QPushButton*>(QString::number(id)); }

void CDialListIntercom::OnExistingDevices() {
  if (!m_readUnit) return;
  const auto reported = m_readUnit();
  // No answer from the unit leaves the marks untouched, so a failed read does not make every
  // device look unreported.
  if (!reported) return;
  vexo::MarkUnreportedIntercoms(m_table, *reported);
  m_list->Fill();
}
