#pragma once
// What the next popup menu offers, for the window tests of the last-value fields.
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <memory>

namespace vexo::testing {

// What the popup menus offer while the watch lives (at most 10 s); the first item of each is
// chosen when asked to.
class MenuWatch {
 public:
  explicit MenuWatch(bool choose) : m_state(std::make_shared<State>()) {
    m_state->choose = choose;
    // A loaded machine can take long to show the menu; a menu left open would hang the test.
    Poll(m_state, std::chrono::steady_clock::now() + std::chrono::seconds(10));
  }
  ~MenuWatch() { m_state->done = true; }
  const QStringList& Items() const { return m_state->items; }

 private:
  struct State {
    bool choose = false;
    bool done = false;
    QStringList items;
  };
  static void Poll(std::shared_ptr<State> state, std::chrono::steady_clock::time_point end) {
    QTimer::singleShot(10, [state, end] {
      if (state->done) return;
      // Every menu that comes while the watch lives is taken and closed: a second one shows in
      // the items rather than hang the test.
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* a : menu->actions()) state->items << a->text();
        if (state->choose && !menu->actions().isEmpty()) menu->actions().front()->trigger();
        menu->close();
      }
      if (std::chrono::steady_clock::now() < end) Poll(state, end);
    });
  }
  std::shared_ptr<State> m_state;
};

}  // namespace vexo::testing
