/*
 * Runs the window of unviewed faults, whose list is registered with the alarm list and fills the
 * whole window. It can go in three ways: Close, called with the lock already held; reject, which
 * takes the lock itself; or deletion by its parent. The first two pass through StorePlacement,
 * where m_gone lets only the first of them proceed. In each case the alarm list lets go of the
 * list before the services are told.
 */
#include "console/app/dialogs/NewError.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>

#include "console/model/AlarmList.h"
#include "console/shell/AppServices.h"
#include "console/shell/ZarvoApp.h"

namespace {

bool IsEnter(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<const QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

// The list's double click and exclusions over the application's services.
class CNewError::ListActions final : public vexo::INewErrListActions {
 public:
  ListActions(CNewError& owner) : m_owner(owner) {}
  bool AutoClose() const override { return m_owner.m_actions->AutoClose(); }
  // Goes through reject, which takes the lock itself, unlike the Close callback given to the list.
  void CancelOwner() override { m_owner.reject(); }
  void BlinkViews(CLift& lift) override { m_owner.m_actions->BlinkViews(lift); }
  void RunDrivLift(CLift& lift) override { m_owner.m_actions->RunDrivLift(lift); }
  void RedrawLift(CLift& lift) override { m_owner.m_parts.services->RedrawLift(&lift); }

 private:
  CNewError& m_owner;
};

CNewError::CNewError(Parts parts, QWidget* parent) : QDialog(parent), m_parts(std::move(parts)) {
  // A dialog window owned by the main window: it stays above it and is reached with it.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(false);
  setWindowTitle(QStringLiteral("Непросмотренные неисправности"));
  setObjectName(QStringLiteral("d265"));
  if (m_parts.bigPanel) {
    QFont f = font();
    f.setPointSize(vexo::BigPanelFontSize(f.pointSize()));
    setFont(f);
  }
  resize(kTemplateWidth, kTemplateHeight);
  m_list = new CListNewErr(this);
  m_list->setObjectName(QStringLiteral("c1242"));
  // With the focus in the list, Enter would reach the list first; the filter catches it before
  // that.
  m_list->installEventFilter(this);
  m_actions = std::make_unique<vexo::ServicesNewErrorActions>(*m_parts.services, [this] { reject(); });
  // OnInitDialog: the list fills itself from the alarm list and from now on hears of its changes.
  m_listActions = std::make_unique<ListActions>(*this);
  m_list->Init([this] { Close(); }, *m_parts.alarms, m_parts.bigPanel, m_parts.pictures, m_listActions.get());
  m_parts.alarms->SetWindow(m_list);
  // Without a stored placement the template size set above stays.
  if (const auto pos = vexo::LoadErrPos(m_parts.profile))
    setGeometry(pos->left, pos->top, pos->width, pos->height);
  m_list->setGeometry(0, 0, width(), height());
  show();
}

CNewError::~CNewError() {
  // Deleted with its parent while open: nobody may reach it afterwards.
  if (!m_gone) {
    CZarvoApp& app = *m_parts.services->Parts().app;
    const auto hold = app.m_locks.Hold(app.m_lockErrDlg, kLockErrDlg);
    // The comparison leaves the registration alone when another window's list has taken it over.
    if (m_parts.alarms->Window() == m_list) m_parts.alarms->SetWindow(nullptr);
  }
  // Runs even when m_gone is set: if the window is destroyed before the call queued by
  // FinishLater, this is what tells the services.
  m_parts.services->CloseNewError(this);
}

void CNewError::ResetPos(vexo::AppProfile& profile) { vexo::ResetErrPos(profile); }

void CNewError::Activate() {
  raise();
  activateWindow();
}

bool CNewError::StorePlacement() {
  if (m_gone) return false;
  m_gone = true;
  // A maximized or minimized window stores its restored rectangle, so one of 320x240 that was
  // maximized comes back as 320x240.
  const QRect r = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
  vexo::SaveErrPos(m_parts.profile, vexo::ErrPos{r.x(), r.y(), r.width(), r.height()});
  hide();
  return true;
}

// Unlike reject, it doesn't take the lock, because the caller has it.
void CNewError::Close() {
  // The caller holds the lock: the alarm list lets go of the list now, the services later.
  if (!StorePlacement()) return;
  if (m_parts.alarms->Window() == m_list) m_parts.alarms->SetWindow(nullptr);
  FinishLater();
}

void CNewError::reject() {
  if (!StorePlacement()) return;
  {
    CZarvoApp& app = *m_parts.services->Parts().app;
    const auto hold = app.m_locks.Hold(app.m_lockErrDlg, kLockErrDlg);
    if (m_parts.alarms->Window() == m_list) m_parts.alarms->SetWindow(nullptr);
  }
  // Called after the inner block has released the lock.
  m_parts.services->CloseNewError(this);
  deleteLater();
}

void CNewError::FinishLater() {
  // A zero timer fires from the event loop, once the current call chain has returned. With this as
  // its context it is dropped if the window dies first.
  QTimer::singleShot(0, this, [this] {
    m_parts.services->CloseNewError(this);
    deleteLater();
  });
}

void CNewError::closeEvent(QCloseEvent* event) {
  // Ignored so that Qt doesn't finish the close itself; reject hides the window and schedules its
  // deletion.
  event->ignore();
  reject();
}

void CNewError::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // m_list is still null if a resize arrives before the constructor has made the list.
  if (m_list) m_list->setGeometry(0, 0, width(), height());
}

void CNewError::OnEnter() { m_lastEnter = vexo::NewErrorEnter(*this, *m_actions); }

void CNewError::keyPressEvent(QKeyEvent* event) {
  if (IsEnter(event)) return OnEnter();  // never the dialog's default button
  QDialog::keyPressEvent(event);
}

bool CNewError::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_list && IsEnter(event)) {
    OnEnter();
    // Returning true stops the event here; passed on, it could climb from the list to
    // keyPressEvent and act on a second row.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
