#pragma once
// A window message that a link thread posted to a configuration window, delivered as a Qt event
// on the GUI thread.
#include <QEvent>

#include <cstdint>

class ThreadMessageEvent final : public QEvent {
 public:
  ThreadMessageEvent(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
      : QEvent(Kind()), m_message(message), m_wParam(wParam), m_lParam(lParam) {}
  static QEvent::Type Kind() {
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
  }
  std::uint32_t m_message;
  std::uintptr_t m_wParam;
  std::intptr_t m_lParam;
};
