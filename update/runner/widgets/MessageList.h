#pragma once
// The notice list window: every notice with its time, the newest in view. It closes itself
// 30 seconds after its last refresh, and a window shrunk below 350 × 150 springs back to at
// least 400 × 200. GUI thread.
#include <QDialog>
#include <QTimer>

#include <chrono>

#include "update/runner/NoticeList.h"

class QResizeEvent;
class QTreeWidget;

namespace vexo::novira {

// The size the window takes after a resize to width × height; the same when it is large enough.
QSize FitListWindow(QSize size);
// Resizes the window back to that size when the resize made it too small: true when it did.
bool SpringBack(QWidget& window, const QResizeEvent& event);

class CMessageList final : public QDialog {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kStay{30000};
  CMessageList(const CNoticeList& list, QWidget* parent, std::chrono::milliseconds stay = kStay);

  // Fills the rows anew and starts the 30 seconds again.
  void Refresh();
  QTreeWidget* List() const { return m_list; }
  const QTimer& CloseTimer() const { return m_timer; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  const CNoticeList& m_notices;
  QTreeWidget* m_list = nullptr;
  QTimer m_timer;
};

}  // namespace vexo::novira
