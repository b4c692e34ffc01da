/*
 * Counts seconds down on a bar and a read-only field and can end the dialog without the operator.
 * Timer 1 drives OnTimer, which takes one tick, redraws both controls and accepts when Tick
 * reports the end. The OK button accepts earlier; Cancel, Escape and the close box go through
 * reject, which also shows the information box. Each of these endings stops the timer first.
 */
#include "console/app/dialogs/WaitBeginExecute.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/resources/Resources.h"

CWaitBeginExecute::CWaitBeginExecute(int seconds, std::function<void(const std::wstring&)> info,
                                     QWidget* parent)
    : QDialog(parent),
      m_countdown(seconds),
      m_info(std::move(info)),
      m_timers([this](int id) { OnTimer(id); }) {
  setWindowTitle(QStringLiteral("До начала отключения осталось"));
  setObjectName(QStringLiteral("d143"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  m_bar = new QProgressBar;
  m_bar->setObjectName(QStringLiteral("p1025"));
  m_bar->setRange(0, m_countdown.Left());
  m_bar->setValue(m_countdown.Left());
  m_bar->setTextVisible(false);
  m_edit = new QLineEdit(QString::number(m_countdown.Left()));
  m_edit->setObjectName(QStringLiteral("e1026"));
  m_edit->setReadOnly(true);
  m_edit->setMaximumWidth(60);
  row->addWidget(m_bar, 1);
  row->addWidget(m_edit);
  layout->addLayout(row);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("Выполнить отключение"));
  auto* cancel = new QPushButton(QStringLiteral("Отменить отключение"));
  // Enter falls to the cancelling button, unless the other one has the focus.
  cancel->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] {
    m_timers.KillTimer(1);
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &CWaitBeginExecute::reject);
  // Started last, when the bar and the field that OnTimer writes to exist.
  m_timers.SetTimer(1, 1000);
}

void CWaitBeginExecute::OnTimer(int id) {
  if (id != 1) return;
  const bool over = m_countdown.Tick();
  m_bar->setValue(m_countdown.Left());
  m_edit->setText(QString::number(m_countdown.Left()));
  if (over) {
    m_timers.KillTimer(1);
    accept();
  }
}

void CWaitBeginExecute::reject() {
  // Stopped before the box is shown, so that no tick can accept the dialog while the box stands.
  m_timers.KillTimer(1);
  if (m_info) m_info(vexo::LoadResString(33504).value_or(L"Отменено"));
  QDialog::reject();
}

void CWaitBeginExecute::closeEvent(QCloseEvent* event) {
  // The close box takes the cancel's way.
  event->ignore();
  reject();
}
