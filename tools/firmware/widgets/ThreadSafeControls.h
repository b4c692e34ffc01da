#pragma once
// Controls that a page worker changes from its own thread: the text and the enabled state are
// posted to the control as events 32873 and 32874 and applied on the GUI thread in the order they
// were posted, so the last one posted wins. Setters: any thread; the rest: GUI thread.
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <mutex>
#include <string>

inline constexpr QEvent::Type kSetTextEvent = static_cast<QEvent::Type>(0x8069);
inline constexpr QEvent::Type kEnableEvent = static_cast<QEvent::Type>(0x806A);

template <class Base>
class CThreadSafe : public Base {
 public:
  using Base::Base;
  // Always 1: the event owns its copy of the text.
  int SetTextSafe(const std::wstring& text) {
    std::lock_guard lock(m_post);
    QCoreApplication::postEvent(this, new TextEvent(QString::fromStdWString(text)));
    return 1;
  }
  void EnableSafe(bool enable) {
    std::lock_guard lock(m_post);
    QCoreApplication::postEvent(this, new EnableEvent(enable));
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == kSetTextEvent) {
      this->setText(static_cast<TextEvent*>(e)->text);
      return true;
    }
    if (e->type() == kEnableEvent) {
      this->setEnabled(static_cast<EnableEvent*>(e)->enable);
      return true;
    }
    return Base::event(e);
  }

 private:
  struct TextEvent final : QEvent {
    explicit TextEvent(QString t) : QEvent(kSetTextEvent), text(std::move(t)) {}
    QString text;
  };
  struct EnableEvent final : QEvent {
    explicit EnableEvent(bool on) : QEvent(kEnableEvent), enable(on) {}
    bool enable;
  };
  // Orders the posts of concurrent setters.
  std::mutex m_post;
};

class CEditThreadSafe final : public CThreadSafe<QLineEdit> {
 public:
  using CThreadSafe::CThreadSafe;
};

class CButtonThreadSafe final : public CThreadSafe<QPushButton> {
 public:
  using CThreadSafe::CThreadSafe;
};
