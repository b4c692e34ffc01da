/*
 * Lays out a text label over a close button, starts the time-out and shows itself, all in the
 * constructor. The button and the timer both end in close(), which deletes the box, so it must be
 * created with new and a kept pointer dangles afterwards.
 */
#include "console/app/InfoMsg.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/shell/Startup.h"

InfoMsg::InfoMsg(const std::wstring& text, bool red, int seconds, QWidget* parent) : QDialog(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowTitle(QStringLiteral("Информация"));
  m_text = new QLabel(QString::fromStdWString(text), this);
  m_text->setObjectName(QStringLiteral("1027"));
  m_text->setWordWrap(true);
  m_text->setMinimumSize(320, 60);
  m_text->setAlignment(Qt::AlignCenter);
  if (red) {
    // A label does not fill its own background by default; without this the red would not show.
    m_text->setAutoFillBackground(true);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::Window, QColor(255, 0, 0));
    m_text->setPalette(palette);
  }
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  close->setObjectName(QStringLiteral("IDCANCEL"));
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_text);
  layout->addWidget(close, 0, Qt::AlignHCenter);
  m_timer.setSingleShot(true);
  m_timer.setInterval(InfoMsgMilliseconds(seconds));
  connect(&m_timer, &QTimer::timeout, this, &QDialog::close);
  m_timer.start();
  show();
}
