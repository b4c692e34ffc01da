/*
 * Puts up the reconnect window and passes each press to a ReconnectSession, which answers through
 * SetButtonText and End. The decisions lie in the session; the dialog holds the widgets and
 * supplies Qt timers when the caller gives none.
 */
#include "console/app/dialogs/DialReconnect.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/app/dialogs/QtDialogTimers.h"

CDialReconnect::CDialReconnect(const std::wstring& text, int countdown, vexo::IReconnectHost& host,
                               vexo::IConnectAudio& audio, LogFile& log, QWidget* parent,
                               vexo::IDialogTimers* timers)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Переподключение"));
  auto* layout = new QVBoxLayout(this);
  auto* message = new QPlainTextEdit(QString::fromStdWString(text));
  message->setReadOnly(true);
  message->setObjectName(QStringLiteral("c%1").arg(vexo::kIdReconnectText));
  layout->addWidget(message);
  auto* buttons = new QHBoxLayout;
  m_reconnect = new QPushButton(QStringLiteral("Подключиться"));
  m_reconnect->setDefault(true);
  m_quiet = new QPushButton(QStringLiteral("Отключить звонок"));
  auto* cancel = new QPushButton(QStringLiteral("Отменить"));
  buttons->addWidget(m_reconnect);
  buttons->addWidget(m_quiet);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  if (timers == nullptr) {
    // The lambda looks at m_session when a timer fires, not now, so the timers can be made before
    // the session that takes a reference to them.
    m_ownTimers = std::make_unique<QtDialogTimers>([this](int id) { m_session->OnTimer(id); });
    timers = m_ownTimers.get();
  }
  m_session = std::make_unique<vexo::ReconnectSession>(countdown, host, audio, *timers, log,
                                                       static_cast<vexo::ReconnectView&>(*this));
  connect(m_reconnect, &QPushButton::clicked, this, [this] { m_session->OnReconnect(); });
  connect(m_quiet, &QPushButton::clicked, this, [this] { m_session->OnQuietRing(); });
  connect(cancel, &QPushButton::clicked, this, [this] { m_session->OnCancel(); });
  // Comes last, when the buttons exist and are connected; the session gets the caption the window
  // really shows.
  m_session->OnInitDialog(m_reconnect->text().toStdWString());
}

CDialReconnect::~CDialReconnect() = default;

// Escape and the close box arrive here, so they take the same path as the cancel button.
void CDialReconnect::reject() { m_session->OnCancel(); }

void CDialReconnect::SetButtonText(const std::wstring& text) {
  m_reconnect->setText(QString::fromStdWString(text));
}

// Uses done() because reject() is overridden to call the session again. The result is Rejected
// however the session ended.
void CDialReconnect::End() { done(QDialog::Rejected); }
