/*
 * Builds the about box once, in the constructor: an icon beside the program's name and four-part
 * version, with an OK button below that closes the dialog.
 */
#include "reports/app/widgets/AboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/text/Format.h"

namespace vexo::tavrin {

CAboutDlg::CAboutDlg(const ModuleVersion& v, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("О проекте Tavrin"));
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  auto* name = new QLabel(QStringLiteral("Tavrin — отчёты диспетчерской системы лифтов"), this);
  m_version = new QLabel(QString::fromStdWString(Format(L"%d.%d.%d.%d", int(v.major), int(v.minor),
                                                        int(v.build), int(v.revision))),
                         this);
  // The object name is the control's number, by which the label can be found with findChild.
  m_version->setObjectName(QStringLiteral("1170"));
  // The inner layouts are created without a parent; addLayout hands them over, and the dialog's
  // own layout ends up owning them.
  auto* texts = new QVBoxLayout;
  texts->addWidget(name);
  texts->addWidget(m_version);
  auto* row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addLayout(texts);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
}

}  // namespace vexo::tavrin
