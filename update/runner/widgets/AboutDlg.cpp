/*
 * Builds the about box entirely in its constructor: icon, name and version side by side above an
 * OK button that closes the dialog through accept. Qt's parent ownership frees the widgets with
 * the dialog.
 */
#include "update/runner/widgets/AboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "update/runner/NoviraApp.h"
#include "update/runner/widgets/NoviraIcons.h"

namespace vexo::novira {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("О программе Novira"));
  auto* layout = new QVBoxLayout(this);
  // Made without a parent: addLayout below hands it to the outer layout, which owns it from then
  // on.
  auto* row = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("1000"));
  icon->setPixmap(NoviraIcon(128).pixmap(32, 32));
  row->addWidget(icon);
  auto* text = new QVBoxLayout;
  text->addWidget(new QLabel(QStringLiteral("Novira"), this));
  m_version = new QLabel(QString::fromStdWString(AboutVersion()), this);
  m_version->setObjectName(QStringLiteral("1001"));
  text->addWidget(m_version);
  row->addLayout(text);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

}  // namespace vexo::novira
