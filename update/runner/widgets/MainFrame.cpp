/*
 * Connects the runner's logic to Qt: the app calls this frame for the tip, boxes, timers and
 * windows, and the frame passes timer ticks, posted messages and menu commands back to it. Posted
 * messages go through Qt's event queue, so the app handles them later from the event loop and not
 * inside the call that posted them. The uninstaller's request takes the same road but ends in
 * Close.
 */
#include "update/runner/widgets/MainFrame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include "installer/Helpers.h"
#include "platform/process/Process.h"
#include "update/runner/widgets/AboutDlg.h"
#include "update/runner/widgets/MessageList.h"
#include "update/runner/widgets/NoviraIcons.h"
#include "update/runner/widgets/Param.h"
#include "update/runner/widgets/TreeUpdates.h"

namespace vexo::novira {
namespace {

// The uninstaller's close request, as the frame's message loop gets it.
constexpr std::uint32_t kMsgHaltall = 0xC000;

class FrameEvent final : public QEvent {
 public:
  static QEvent::Type Kind() {
    // Registered once, at the first call. A new number on each call would keep customEvent from
    // recognising its own events.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  explicit FrameEvent(std::uint32_t message) : QEvent(Kind()), m_message(message) {}
  std::uint32_t Message() const { return m_message; }

 private:
  std::uint32_t m_message;
};

}  // namespace

CMainFrame::CMainFrame(NoviraSetup setup, INoviraClock& clock, std::unique_ptr<ipc::Bus> session,
                       ErrorBox box, Dialogs dialogs)
    : m_session(std::move(session)), m_box(std::move(box)), m_dialogs(std::move(dialogs)) {
  setWindowTitle(QStringLiteral("Novira"));
  // Handlers the caller left empty get the real box and dialogs here, so the rest of the class can
  // call them without a check.
  if (!m_box)
    m_box = [](QWidget* parent, const QString& text) {
      QMessageBox::warning(parent, QStringLiteral("Novira"), text);
    };
  if (!m_dialogs.updates)
    m_dialogs.updates = [](CMainFrame& f) {
      TreeUpdates dialog(f.App(), &f);
      // A dialog that could not be filled is dropped without being shown.
      if (dialog.Filled()) dialog.exec();
    };
  if (!m_dialogs.params)
    m_dialogs.params = [](CMainFrame& f) { return CParam(f.App(), &f).exec() == QDialog::Accepted; };
  if (!m_dialogs.about) m_dialogs.about = [](CMainFrame& f) { CAboutDlg(&f).exec(); };
  // The app receives this frame as both of its interfaces and calls back into it, so the frame has
  // to outlive it. The destructor resets the app explicitly for that reason.
  m_app = std::make_unique<CNoviraApp>(std::move(setup), *this, *this, clock);
  m_menu = new QMenu(this);
  // Without a system tray m_tray is not created, and the methods that use it test for that.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    m_tray = new QSystemTrayIcon(NoviraIcon(static_cast<int>(TrayIcon::kIdle)), this);
    m_tray->setContextMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &CMainFrame::RebuildMenu);
    m_tray->show();
  }
  // The handler only posts, so the close request is acted on from the event loop and not inside
  // the bus callback.
  if (m_session)
    m_haltall = m_session->Subscribe({}, installer::kHaltallPath, installer::kHaltallInterface,
                                     installer::kHaltallSignal, "",
                                     [this](const ipc::Values&) { Post(kMsgHaltall, 0, 0); });
}

CMainFrame::~CMainFrame() {
  m_haltall.reset();  // no signal after this
  m_app.reset();
  if (m_tray) m_tray->hide();
}

void CMainFrame::SetTip(const std::wstring& tip, TrayIcon icon) {
  // Kept even when there is no tray to show them.
  m_tip = QString::fromStdWString(tip);
  m_icon = icon;
  if (m_tray) {
    m_tray->setToolTip(m_tip);
    m_tray->setIcon(NoviraIcon(static_cast<int>(icon)));
  }
}

void CMainFrame::MessageBox(const std::wstring& text) { m_box(this, QString::fromStdWString(text)); }

void CMainFrame::SetTimer(int id, std::chrono::milliseconds wait) {
  // One timer per id, created and connected on first use. Connecting again on each call would make
  // one tick reach OnTimer several times. Starting a running timer begins its wait anew, and it
  // repeats until KillTimer.
  auto& timer = m_timers[id];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    connect(timer.get(), &QTimer::timeout, this, [this, id] { m_app->OnTimer(id); });
  }
  timer->start(wait);
}

void CMainFrame::KillTimer(int id) {
  if (const auto it = m_timers.find(id); it != m_timers.end()) it->second->stop();
}

// Gives the full interval that was set, not the time left. An id never set and a stopped timer
// both give no value.
std::optional<std::chrono::milliseconds> CMainFrame::TimerWait(int id) const {
  const auto it = m_timers.find(id);
  if (it == m_timers.end() || !it->second->isActive()) return std::nullopt;
  return it->second->intervalAsDuration();
}

void CMainFrame::ShowMessageList() {
  if (m_list) {
    m_list->Refresh();
    m_list->raise();
    return;
  }
  m_list = new CMessageList(m_app->Notices(), this);
  m_list->show();
}

void CMainFrame::BroadcastRestartNotification() {
  if (m_session) m_session->Emit(kNoviraPath, kNoviraInterface, kRestartNotificationSignal, {});
}

void CMainFrame::StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args) {
  SpawnProgram(program, args);
}

void CMainFrame::Close() {
  // The flag lets closing go out once, however many requests arrive. The signal is queued so that
  // the calling code, such as the app's own restart, finishes first.
  if (m_closing) return;
  m_closing = true;
  QMetaObject::invokeMethod(
      this, [this] { emit closing(); }, Qt::QueuedConnection);
}

void CMainFrame::Post(std::uint32_t message, std::uintptr_t, std::intptr_t) {
  // postEvent takes ownership of the event and may be called from any thread. Only the message
  // number travels; the other two arguments are dropped.
  QCoreApplication::postEvent(this, new FrameEvent(message));
}

void CMainFrame::customEvent(QEvent* event) {
  if (event->type() != FrameEvent::Kind()) return QWidget::customEvent(event);
  const std::uint32_t message = static_cast<FrameEvent*>(event)->Message();
  // Meant for the frame alone and not passed to the app.
  if (message == kMsgHaltall)
    Close();
  else
    m_app->OnMessage(message);
}

void CMainFrame::RebuildMenu() {
  // Rebuilt each time the menu is about to open, since the entries change with the app's state.
  // clear also deletes the old actions the menu owns.
  m_menu->clear();
  for (const MenuItem& item : m_app->Menu()) {
    if (item.id == 0) {
      m_menu->addSeparator();
      continue;
    }
    QAction* action = m_menu->addAction(QString::fromStdWString(item.text));
    action->setData(item.id);
    if (item.isDefault) {
      QFont bold = action->font();
      bold.setBold(true);
      action->setFont(bold);
      m_menu->setDefaultAction(action);
    }
    const std::uint32_t id = item.id;
    // Queued: the menu has closed before a dialog of the command opens.
    connect(action, &QAction::triggered, this, [this, id] {
      QMetaObject::invokeMethod(
          this, [this, id] { OnCommand(id); }, Qt::QueuedConnection);
    });
  }
}

QMenu* CMainFrame::TrayMenu() {
  // Callers that never open the menu would not trigger aboutToShow and would see old entries.
  RebuildMenu();
  return m_menu;
}

void CMainFrame::OnCommand(std::uint32_t id) {
  switch (id) {
    case cmd::kUpdate:
      m_app->DoUpdate();
      break;
    case cmd::kCheck:
      m_app->DoCheck();
      break;
    case cmd::kMessages:
      ShowMessageList();
      break;
    case cmd::kUpdates:
      m_dialogs.updates(*this);
      break;
    case cmd::kParams:
      // The restart follows only if the dialog was accepted; a cancelled one changes nothing.
      if (m_dialogs.params(*this)) m_app->RestartSelf();
      break;
    case cmd::kAbout:
      m_dialogs.about(*this);
      break;
    case cmd::kExit:
      Close();
      break;
    default:
      break;
  }
}

}  // namespace vexo::novira
