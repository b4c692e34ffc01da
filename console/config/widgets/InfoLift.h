#pragma once
// The lift's reference data beside its control window: modeless, read-only, and gone (deleted)
// once closed. Closing tells the open control window first, through the callback the window's
// opener gives (which takes the console's lift window lock). GUI thread.
#include <QDialog>
#include <array>
#include <functional>
#include <string>

#include "console/config/InfoLiftData.h"

class CLiftB;

class InfoLift final : public QDialog {
 public:
  // Copies the lift's texts and shows the window with its top-left corner at (x, y).
  InfoLift(int x, int y, const CLiftB& lift, bool enlarged, std::function<void()> closed,
           QWidget* parent = nullptr);

  // The control of an id of vexo::kInfoLiftLayout.
  QWidget* Control(int id) const;
  // What the control shows.
  QString Text(int id) const;

 protected:
  // The close box and Escape both end here; the control window hears of it once.
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  void DoDataExchange();
  void Report();

  std::array<std::wstring, vexo::kInfoLiftFields> m_texts;
  std::array<QWidget*, vexo::kInfoLiftFields> m_controls{};
  std::function<void()> m_closed;
};
