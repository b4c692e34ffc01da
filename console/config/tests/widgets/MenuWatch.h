#pragma once
// What the next popup menu offers, for the window tests of the last-value fields.
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <memory>

namespace vexo::testing {

// What the next popup menu offers; its item is chosen when asked to. A menu that does not come
// within the wait is none.
class MenuWatch {
 public:
  explicit MenuWatch(bool choose) : m_state(std::make_shared<State>()) {
    m_state->choose = choose;
    Poll(m_state, 20);
  }
  ~MenuWatch() { m_state->done = true; }
  const QStringList& Items() const { return m_state->items; }

 private:
  struct State {
    bool choose = false;
    bool done = false;
    QStringList items;
  };
  static void Poll(std::shared_ptr<State> state, int left) {
    QTimer::singleShot(10, [state, left] {
      if (state->done) return;
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) {
        if (left > 0) Poll(state, left - 1);
        return;
      }
      for (QAction* a : menu->actions()) state->items << a->text();
      if (state->choose && !menu->actions().isEmpty()) menu->actions().front()->trigger();
      menu->close();
    });
  }
  std::shared_ptr<State> m_state;
};

}  // namespace vexo::testing
