#pragma once
// What the Qt programs share around their windows: a window message posted from any thread as a
// Qt event handled on the GUI thread, and Qt's own texts in Russian.
#include <QEvent>
#include <cstdint>

class QCoreApplication;

class WindowMessageEvent final : public QEvent {
 public:
  WindowMessageEvent(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
      : QEvent(Kind()), m_message(message), m_wParam(wParam), m_lParam(lParam) {}
  static QEvent::Type Kind();
  std::uint32_t m_message;
  std::uintptr_t m_wParam;
  std::intptr_t m_lParam;
};

void InstallQtRussian(QCoreApplication& app);
