#pragma once
// The information button's window of a lift control window: the first press opens the lift's
// reference data beside the window, the next one closes it; the data window deletes itself and
// reports its end through Forget. GUI thread.
#include <QPointer>
#include <QWidget>
#include <functional>

namespace vexo::drivlift {

class InfoLiftToggle {
 public:
  // Creates and shows the data window with its top-left corner at the point.
  using Opener = std::function<QWidget*(QPoint topLeft)>;
  void SetOpener(Opener opener) { m_open = std::move(opener); }
  bool HasOpener() const { return static_cast<bool>(m_open); }
  // Opens the window 10 pixels right of the owner at its top, or closes the open one.
  void Toggle(const QWidget& owner);
  // The data window went.
  void Forget() { m_window = nullptr; }
  // Asks the open window to close (it reports through Forget).
  void CloseOpen();
  QWidget* Window() const { return m_window.data(); }

 private:
  Opener m_open;
  QPointer<QWidget> m_window;
};

}  // namespace vexo::drivlift
