/*
 * Shows one progress window for calls that may come from other threads. The public display methods
 * post their work with copied arguments, and the private Open, SetProgress and Close touch the
 * widgets on this object's thread, in the order posted. The window is made on demand and destroyed
 * on close.
 */
#include "console/app/dialogs/WaitLoad.h"

#include <QDialog>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QVBoxLayout>

CWaitLoad::CWaitLoad() = default;

CWaitLoad::~CWaitLoad() { delete m_window.data(); }

void CWaitLoad::ShowWait(int part, int last) {
  QMetaObject::invokeMethod(
      this,
      [this, part, last] {
        // A call with no window opens one and the last part closes it: (0, 2) opens, (1, 2) moves
        // the bar, (2, 2) closes.
        if (!m_window) Open(std::wstring());
        SetProgress(part, last);
        if (part >= last) Close();
      },
      Qt::QueuedConnection);
}

void CWaitLoad::OpenLoad(const std::wstring& caption) {
  QMetaObject::invokeMethod(
      this, [this, caption] { Open(caption); }, Qt::QueuedConnection);
}

void CWaitLoad::ShowLoad(std::size_t received, std::size_t total) {
  QMetaObject::invokeMethod(
      this, [this, received, total] { SetProgress((long long)received, (long long)total); },
      Qt::QueuedConnection);
}

void CWaitLoad::CloseLoad() {
  QMetaObject::invokeMethod(
      this, [this] { Close(); }, Qt::QueuedConnection);
}

void CWaitLoad::Open(const std::wstring& caption) {
  if (!m_window) {
    // No parent: the window shows before the main window has its documents.
    auto* window = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint);
    window->setObjectName(QStringLiteral("d133"));
    window->setWindowTitle(QStringLiteral("Zarvo"));
    auto* layout = new QVBoxLayout(window);
    m_label = new QLabel(QStringLiteral("Загрузка структуры"));
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("p1011"));
    m_bar->setRange(0, 2);
    m_bar->setMinimumWidth(320);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    m_window = window;
  }
  if (!caption.empty()) m_label->setText(QString::fromStdWString(caption));
  m_window->show();
}

void CWaitLoad::SetProgress(long long position, long long total) {
  // Progress that arrives with no window open is dropped.
  if (!m_window) return;
  // A progress bar counts in int: large transfers are shown in kilobytes.
  int scale = 1;
  while (total / scale > 0x7FFFFFFF) scale *= 1024;
  // A total of 3221225472 exceeds the int limit, so scale becomes 1024 and the range ends at
  // 3145728.
  m_bar->setRange(0, int(total / scale));
  m_bar->setValue(int(std::min(position, total) / scale));
}

void CWaitLoad::Close() {
  if (!m_window) return;
  delete m_window.data();
  // The QPointer clears itself; these plain pointers to deleted children must be cleared by hand.
  m_bar = nullptr;
  m_label = nullptr;
}
