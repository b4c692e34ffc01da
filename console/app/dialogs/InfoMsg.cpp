/*
 * Shows timed message boxes and reuses an open one when its text comes again. Show looks the text
 * up in a process-wide map and renews a visible box; otherwise it makes a new one, which enters
 * itself in the map. The button and the timer both end in close(), which deletes the box, and the
 * destructor takes out the map entry.
 */
#include "console/app/dialogs/InfoMsg.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <map>

#include "console/shell/Startup.h"

namespace {

// The open boxes by their text.
std::map<std::wstring, InfoMsg*>& OpenBoxes() {
  static std::map<std::wstring, InfoMsg*> boxes;
  return boxes;
}

}  // namespace

InfoMsg::InfoMsg(const std::wstring& text, bool red, int seconds, QWidget* parent)
    : QDialog(parent), m_key(text) {
  // Closing deletes the object, so a box must be created with new.
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setModal(false);
  setWindowTitle(QStringLiteral("Информация"));
  m_text = new QLabel(QString::fromStdWString(text), this);
  m_text->setObjectName(QStringLiteral("1027"));
  m_text->setWordWrap(true);
  m_text->setMinimumSize(320, 60);
  m_text->setAlignment(Qt::AlignCenter);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  close->setObjectName(QStringLiteral("IDCANCEL"));
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_text);
  layout->addWidget(close, 0, Qt::AlignHCenter);
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &QDialog::close);
  Renew(red, seconds);
  // Placed here, centred on its owner or the screen: left to itself, a dialog without an owner
  // looks through every top-level window for the active one, which a storm of boxes makes slow.
  adjustSize();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = parent ? parent->window()->geometry() : screen ? screen->availableGeometry() : QRect();
  // For an area of 1920x1040 at 0,0 the centre is 959,519, so a 340x120 box goes to 789,459.
  move(area.center() - QPoint(width() / 2, height() / 2));
  OpenBoxes()[m_key] = this;
  show();
}

InfoMsg::~InfoMsg() {
  auto& boxes = OpenBoxes();
  // A second box made directly with the same text takes over the entry; the check keeps the older
  // one from erasing it.
  if (auto it = boxes.find(m_key); it != boxes.end() && it->second == this) boxes.erase(it);
}

InfoMsg* InfoMsg::Show(const std::wstring& text, bool red, int seconds, QWidget* parent) {
  auto& boxes = OpenBoxes();
  // A closed box stays in the map until its deferred deletion runs, so a hidden one is passed
  // over.
  if (auto it = boxes.find(text); it != boxes.end() && it->second->isVisible()) {
    it->second->Renew(red, seconds);
    return it->second;
  }
  return new InfoMsg(text, red, seconds, parent);
}

void InfoMsg::Renew(bool red, int seconds) {
  m_red = red;
  m_text->setAutoFillBackground(red);
  QPalette palette = m_text->palette();
  if (red)
    palette.setColor(QPalette::Window, QColor(255, 0, 0));
  else
    palette.setColor(QPalette::Window, QDialog::palette().color(QPalette::Window));
  m_text->setPalette(palette);
  m_timer.setInterval(InfoMsgMilliseconds(seconds));
  // Starting a running timer restarts it, so the full time-out counts from the latest message.
  m_timer.start();
}
