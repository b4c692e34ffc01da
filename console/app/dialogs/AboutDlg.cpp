/*
 * Builds the modal version box in its constructor; afterwards the only behaviour left is the OK
 * button's accept, which closes it.
 */
#include "console/app/dialogs/AboutDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zarvo {

CAboutDlg::CAboutDlg(const vexo::ModuleVersion& version, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("d100"));
  setWindowTitle(QStringLiteral("О Zarvo"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* icon = new QLabel;
  // The icon comes from the resources built into the program and is forced to 32 by 32, whatever
  // its own proportions.
  icon->setPixmap(QPixmap(QStringLiteral(":/toolbar/57664.png")).scaled(32, 32));
  icon->setAlignment(Qt::AlignTop);
  row->addWidget(icon);
  auto* texts = new QVBoxLayout;
  auto* name = new QLabel(QStringLiteral("Zarvo, версия %1.%2.%3.%4")
                              .arg(version.major)
                              .arg(version.minor)
                              .arg(version.build)
                              .arg(version.revision));
  name->setObjectName(QStringLiteral("s1000"));
  texts->addWidget(name);
  texts->addWidget(new QLabel(QStringLiteral("Рабочее место диспетчера системы VEXO")));
  row->addLayout(texts, 1);
  layout->addLayout(row);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
}

}  // namespace zarvo
