/*
 * Runs the terminal device list window around a ListTermSession, which owns the link and the
 * records. The first show sets up the columns and opens the session; from then on link messages
 * arrive through Post, cross to the GUI thread as events and reach the session in customEvent. The
 * session answers through the private view calls that set the title, fill the list or ask for the
 * close. Both dismissal and destruction close the session before the dialog's own part ends.
 */
#include "console/config/widgets/DialListTerm.h"

#include <thread>

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QResizeEvent>
#include <QString>

#include "common/link/errors/ErrorXML.h"
#include "console/config/widgets/ListTerm.h"
#include "console/config/widgets/ThreadMessageEvent.h"
#include "platform/process/Process.h"
#include "platform/text/Format.h"

namespace {

constexpr int kMargin = 7;
const QSize kInitialSize(400, 200);

QString Res(std::uint32_t id) { return QString::fromStdWString(StrFromRes(id)); }

// The tools reach the unit as the dialog's own link does: through the server's tool port.
TermToolLink ToolLinkOf(const ListTermParams& params) {
  TermToolLink link;
  link.server = params.server;
  link.port = params.toolPort;
  link.unit = params.ident;
  link.key = params.linkKey;
  link.viaServer = params.toolsViaServer;
  link.dispServer = params.dispServer;
  return link;
}

}  // namespace

TimerListTermClock::TimerListTermClock() {
  // The lambda captures this without a context object; m_timer is a member, so the connection ends
  // together with the object it points to.
  QObject::connect(&m_timer, &QTimer::timeout, [this] {
    if (m_onTick) m_onTick();
  });
}

// Sleeps on the calling thread, so on the GUI thread posted link messages and ticks wait in the
// queue until it returns.
void TimerListTermClock::Pause(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

// A second call replaces the callback and restarts the timer with the new interval.
void TimerListTermClock::StartTicks(std::chrono::milliseconds interval, std::function<void()> onTick) {
  m_onTick = std::move(onTick);
  m_timer.start(interval);
}

void TimerListTermClock::StopTicks() { m_timer.stop(); }

CDialListTerm::CDialListTerm(const ListTermParams& params, LogFile& log, QWidget* parent,
                             ListTermClock* clock)
    : QDialog(parent) {
  if (!clock) {
    m_ownClock = std::make_unique<TimerListTermClock>();
    clock = m_ownClock.get();
  }
  setSizeGripEnabled(true);
  setWindowTitle(QString::fromStdWString(vexo::Format(StrFromRes(kStrListTermTitle), params.ident)));
  m_list = new CListTerm(this);
  resize(kInitialSize);
  m_list->setGeometry(kMargin, kMargin, kInitialSize.width() - 2 * kMargin,
                      kInitialSize.height() - 2 * kMargin);
  // The view base is private, so the conversion has to be made here, inside the class; make_unique
  // could not do it.
  ListTermView& view = *this;
  m_session = std::make_unique<ListTermSession>(params, log, *this, view, *clock);
  // Needs the session built above, since the list takes its records and sends its own requests
  // back to it.
  m_list->Attach(m_session->Records(), [this] { m_session->RequestList(); });
  m_list->SetTools(ToolLinkOf(params), vexo::OwnProgramPath().parent_path());
}

CDialListTerm::~CDialListTerm() {
  // The link threads post to this object: they end before it goes.
  m_session->Close();
}

void CDialListTerm::OnInitDialog() {
  m_list->setColumnCount(3);
  m_list->setHorizontalHeaderLabels(
      {Res(kStrListTermAddress), Res(kStrListTermType), Res(kStrListTermVersion)});
  m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_list->setColumnWidth(0, 50);
  m_list->setColumnWidth(1, 250);
  m_list->setColumnWidth(2, 70);
  m_list->setShowGrid(true);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_last = size();
  // Comes last, so that the columns and m_last are in place before the session starts to call
  // back.
  m_session->Open();
}

void CDialListTerm::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  // Qt takes ownership of the event, and postEvent may be called from a link thread.
  QCoreApplication::postEvent(this, new ThreadMessageEvent(message, wParam, lParam));
}

void CDialListTerm::reject() {
  // The destructor closes the session again after this, so ListTermSession::Close has to accept a
  // second call.
  m_session->Close();
  QDialog::reject();
}

void CDialListTerm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_initialised) return;
  m_initialised = true;
  OnInitDialog();
}

void CDialListTerm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Before the first show m_last holds no size to measure from.
  if (!m_initialised) return;
  const QSize now = event->size();
  const ListTermResize step = ListTermResizeRule(m_last.width(), m_last.height(), now.width(), now.height());
  // For a snap the step holds a whole window size, otherwise the change to add to the list. A snap
  // leaves m_last alone, so the resize event it causes is still measured from the last accepted
  // size.
  if (step.snap) {
    resize(step.width, step.height);
    return;
  }
  m_list->resize(m_list->width() + step.width, m_list->height() + step.height);
  update();
  m_last = now;
}

void CDialListTerm::customEvent(QEvent* event) {
  if (event->type() != ThreadMessageEvent::Kind()) {
    QDialog::customEvent(event);
    return;
  }
  switch (static_cast<ThreadMessageEvent*>(event)->m_message) {
    case vexo::kMsgFramesV7:
      m_session->OnFrames();
      break;
    case vexo::kMsgSendFailsV7:
      m_session->OnLinkLost();
      break;
    default:
      break;
  }
}

void CDialListTerm::SetTitle(const std::wstring& title) { setWindowTitle(QString::fromStdWString(title)); }

void CDialListTerm::FillList() { m_list->Fill(); }

void CDialListTerm::PostClose() {
  // Queued, so that the session's current call returns before close() leads through reject() to
  // the session's Close.
  QMetaObject::invokeMethod(
      this, [this] { close(); }, Qt::QueuedConnection);
}
