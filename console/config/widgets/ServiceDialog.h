#pragma once
// What the maintenance request and structure dialogs share: the send, abort and cancel buttons,
// the progress bar that counts the seconds of an exchange, and the worker thread, which ends the
// dialog (as cancelled) by posting its close. While the worker runs the dialog cannot be closed;
// the escape key never closes it. GUI thread only.
#include <QDialog>
#include <QTimer>

#include <string>

#include "console/config/ServiceLogic.h"

class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace vexo {

class ServiceDialog : public QDialog {
  Q_OBJECT

 public:
  ~ServiceDialog() override;

  QPushButton* SendButton() const { return m_send; }
  QPushButton* AbortButton() const { return m_abort; }
  QPushButton* CancelButton() const { return m_cancel; }
  QProgressBar* Progress() const { return m_progress; }
  bool Working() const { return m_worker.Running(); }

  void reject() override;

 protected:
  ServiceDialog(const QString& caption, const QString& sendText, ServiceEnv env, QWidget* parent);

  // Called by the send button.
  virtual void Send() = 0;
  // Starts the work on the worker thread and turns the dialog to working; the text names the
  // worker in the error report when its thread cannot be made.
  void StartWork(ServiceWorker::Work work, const std::wstring& workerName);

  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

  const ServiceEnv m_env;
  QVBoxLayout* m_body;  // the dialog's own controls go above the buttons

 private:
  class Sink : public IMessageSink {
   public:
    explicit Sink(QObject* dialog) : m_dialog(dialog) {}
    void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

   private:
    QObject* m_dialog;
  };

  void Abort();
  void OnTick();

  QPushButton* m_send;
  QPushButton* m_abort;
  QPushButton* m_cancel;
  QProgressBar* m_progress;
  QTimer m_tick;
  int m_seconds = 0;
  Sink m_sink{this};
  ServiceWorker m_worker;  // last: joined before anything it reaches goes
};

}  // namespace vexo
