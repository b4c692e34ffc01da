/*
 * Runs one exchange on a worker thread while the dialog stays responsive. A derived class's Send
 * calls StartWork, which starts the worker, the one-second count and the working state of the
 * buttons. The worker reports back through Sink, which turns its message into a Qt event, and
 * event() then joins the thread and closes the dialog. Abort only asks the worker to stop; the
 * closing still comes by that message.
 */
#include "console/config/widgets/ServiceDialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/link/log/LogFile.h"

namespace vexo {
namespace {

// A window message posted by the worker, handled on the GUI thread.
class PostedMessage : public QEvent {
 public:
  static QEvent::Type Kind() {
    // Registered once, on first use, so that posting and handling compare the same event type.
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
  }
  explicit PostedMessage(std::uint32_t message) : QEvent(Kind()), m_message(message) {}
  std::uint32_t Message() const { return m_message; }

 private:
  std::uint32_t m_message;
};

QPushButton* MakeButton(const QString& text) {
  auto* button = new QPushButton(text);
  // Enter must not press a button behind the operator's back.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

void ServiceDialog::Sink::Post(std::uint32_t message, std::uintptr_t, std::intptr_t) {
  // postEvent may be called from another thread and takes ownership of the event; the dialog
  // handles it later in its own event loop.
  QCoreApplication::postEvent(m_dialog, new PostedMessage(message));
}

ServiceDialog::ServiceDialog(const QString& caption, const QString& sendText, ServiceEnv env, QWidget* parent)
    : QDialog(parent),
      m_env(std::move(env)),
      m_body(new QVBoxLayout),
      m_send(MakeButton(sendText)),
      m_abort(MakeButton(QStringLiteral("Прервать"))),
      m_cancel(MakeButton(QStringLiteral("Отменить"))),
      m_progress(new QProgressBar),
      m_worker(*m_env.port, m_sink) {
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(m_body);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_send);
  buttons->addWidget(m_abort);
  buttons->addWidget(m_cancel);
  layout->addLayout(buttons);
  m_progress->setRange(0, kServiceProgressRange);
  m_progress->setValue(0);
  m_progress->setTextVisible(false);
  layout->addWidget(m_progress);
  m_abort->setEnabled(false);

  m_tick.setInterval(kServiceTick);
  connect(&m_tick, &QTimer::timeout, this, &ServiceDialog::OnTick);
  connect(m_send, &QPushButton::clicked, this, [this] { Send(); });
  connect(m_abort, &QPushButton::clicked, this, &ServiceDialog::Abort);
  connect(m_cancel, &QPushButton::clicked, this, &ServiceDialog::reject);
}

ServiceDialog::~ServiceDialog() {
  m_tick.stop();
  m_worker.Join();
}

void ServiceDialog::StartWork(ServiceWorker::Work work, const std::wstring& workerName) {
  m_seconds = 0;
  m_progress->setValue(0);
  if (const std::error_code error = m_worker.Start(std::move(work))) {
    // Without a thread the buttons keep their state, so the operator can send again.
    m_env.log->PutErr(workerName, static_cast<std::uint32_t>(error.value()), true);
    return;
  }
  // Even a worker that finishes at once cannot close the dialog before these lines: its message
  // waits until control returns to the event loop.
  m_tick.start();
  m_send->setEnabled(false);
  m_cancel->setEnabled(false);
  m_abort->setEnabled(true);
}

void ServiceDialog::Abort() {
  m_worker.Abort();
  // All three buttons stay off until the worker's close message arrives.
  m_send->setEnabled(false);
  m_abort->setEnabled(false);
  m_cancel->setEnabled(false);
}

void ServiceDialog::OnTick() {
  m_progress->setValue(ServiceProgress(++m_seconds));
  m_worker.Tick();
}

void ServiceDialog::reject() {
  // Qt also routes the window's close button through reject, so this one test holds the dialog
  // open during an exchange.
  if (!m_worker.Running()) QDialog::reject();
}

bool ServiceDialog::event(QEvent* e) {
  if (e->type() == PostedMessage::Kind()) {
    if (static_cast<PostedMessage*>(e)->Message() == kServiceClose) {
      m_tick.stop();
      // The thread is joined before done, so that Running no longer refers to a live exchange when
      // the dialog ends.
      m_worker.Join();
      done(QDialog::Rejected);
    }
    return true;
  }
  return QDialog::event(e);
}

void ServiceDialog::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Escape:
      e->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      e->accept();
      // Enter closes an idle dialog as accepted; it does not send.
      if (!m_worker.Running()) accept();
      return;
    default:
      QDialog::keyPressEvent(e);
  }
}

}  // namespace vexo
