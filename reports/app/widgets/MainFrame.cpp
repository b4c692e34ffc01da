/*
 * Builds the frame's menus, bars and document area and routes menu and tool bar commands by
 * number. Two maps share the command id as key: m_actions holds what can be clicked and m_handlers
 * what it does, and UpdateCommands compares them to decide what is greyed. A click looks its
 * handler up at that moment, so SetCommand may come before or after OnCreate. OnCreate must have
 * run before recent files are shown or a journal frame is opened, because both use the menu or the
 * document area it makes.
 */
#include "reports/app/widgets/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "reports/app/ReportCommands.h"

namespace vexo::tavrin {

namespace {

QString Q(const wchar_t* text) { return QString::fromWCharArray(text); }

// The tool bar's buttons: new, open and the about box.
struct Button {
  int id;
  QStyle::StandardPixmap picture;
  const wchar_t* tip;
};
// Each id here must also stand in one of the menus, since OnCreate fetches the menu action with
// at(), which throws for an id that no menu wired.
constexpr Button kButtons[] = {
    {kCmdNew, QStyle::SP_FileIcon, L"Создать"},
    {kCmdOpen, QStyle::SP_DialogOpenButton, L"Открыть"},
    {kCmdJournalView, QStyle::SP_FileDialogDetailedView, L"Просмотр журнала"},
    {kCmdAbout, QStyle::SP_MessageBoxInformation, L"О проекте Tavrin"},
};

}  // namespace

CMainFrame::CMainFrame(KeepAliveEnv keepAlive, std::function<void()> onClose, QWidget* parent)
    : QMainWindow(parent), m_keepAlive(std::move(keepAlive)), m_onClose(std::move(onClose)) {
  connect(&m_linkTimer, &QTimer::timeout, this, [this] { OnLinkTimer(kLinkTimer); });
}

CMainFrame::~CMainFrame() {
  // The document area outlives the command table: its windows closing must not refresh it.
  if (m_mdi) QObject::disconnect(m_mdi, nullptr, this, nullptr);
}

void CMainFrame::Wire(QAction* action, int id) {
  action->setData(id);
  // The id is captured and not the handler, so a later SetCommand takes effect on actions that are
  // already wired. An id with no handler, or an empty one, does nothing.
  connect(action, &QAction::triggered, this, [this, id] {
    if (auto it = m_handlers.find(id); it != m_handlers.end() && it->second) it->second();
  });
  m_actions[id] = action;
}

QMenu* CMainFrame::AddMenu(const QString& title, std::span<const MenuCommand> commands) {
  QMenu* menu = menuBar()->addMenu(title);
  for (const auto& c : commands) {
    QString text = Q(c.text);
    QString shortcut;
    // The text after the tab is the shortcut: "Open\tCtrl+O" has its tab at 4, so mid(5) gives
    // "Ctrl+O" and left(4) leaves "Open" as the caption.
    if (const auto tab = text.indexOf(QLatin1Char('\t')); tab >= 0) {
      shortcut = text.mid(tab + 1);
      text = text.left(tab);
    }
    QAction* action = menu->addAction(text);
    if (!shortcut.isEmpty()) action->setShortcut(QKeySequence(shortcut));
    Wire(action, c.id);
  }
  return menu;
}

bool CMainFrame::OnCreate() {
  m_mdi = new QMdiArea(this);
  setCentralWidget(m_mdi);
  m_fileMenu = AddMenu(QStringLiteral("&Файл"), FileMenu());
  AddMenu(QStringLiteral("&Отчеты"), ReportMenu());
  static constexpr MenuCommand kHelp[] = {{kCmdAbout, L"&О проекте Tavrin..."}};
  AddMenu(QStringLiteral("&Справка"), kHelp);

  m_wndToolBar = new QToolBar(this);
  m_wndToolBar->setObjectName(QStringLiteral("59392"));  // 0xE800
  m_wndToolBar->setIconSize(QSize(16, 16));
  for (const auto& b : kButtons) {
    QAction* menuAction = m_actions.at(b.id);
    QAction* action = m_wndToolBar->addAction(style()->standardIcon(b.picture), Q(b.tip));
    action->setToolTip(Q(b.tip));
    // The button only forwards to the menu action, so a handler runs once and lives in one place.
    // Both actions start enabled, and the UpdateCommands call that ends OnCreate greys the menu
    // action, whose enabledChanged then greys the button.
    connect(action, &QAction::triggered, menuAction, &QAction::trigger);
    connect(menuAction, &QAction::enabledChanged, action, &QAction::setEnabled);
  }
  addToolBar(Qt::TopToolBarArea, m_wndToolBar);
  // The empty band beside the tool bar (330 x 16 dialog units).
  m_wndDlgBar = new QToolBar(this);
  m_wndDlgBar->setObjectName(QStringLiteral("59397"));  // 0xE805
  auto* band = new QWidget(m_wndDlgBar);
  // With base units of 6 by 13 pixels, 330 * 6 / 4 = 495 and 16 * 13 / 8 = 26.
  band->setFixedSize(495, 26);
  m_wndDlgBar->addWidget(band);
  addToolBar(Qt::TopToolBarArea, m_wndDlgBar);

  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("59393"));  // 0xE801
  bar->showMessage(QStringLiteral("Готово"));
  for (const char* pane : {"CAP", "NUM", "SCRL"}) {
    auto* label = new QLabel(QString::fromLatin1(pane), bar);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addPermanentWidget(label);
  }
  connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] { UpdateCommands(); });
  UpdateCommands();
  return true;
}

void CMainFrame::SetCommand(int id, Handler handler) {
  m_handlers[id] = std::move(handler);
  UpdateCommands();
}

QAction* CMainFrame::Action(int id) const {
  auto it = m_actions.find(id);
  return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::UpdateCommands() {
  for (auto& [id, action] : m_actions) {
    const auto it = m_handlers.find(id);
    const bool handled = it != m_handlers.end() && it->second;
    // The journal command needs more than a handler: its rule also takes into account whether a
    // journal frame is open.
    action->setEnabled(id == kCmdJournalView ? JournalCommandEnabled(handled, m_journal != nullptr)
                                             : handled);
  }
}

void CMainFrame::ShowRecentFiles(const std::vector<std::wstring>& files) {
  for (QAction* a : m_recent) {
    // The entry leaves m_actions before its action is deleted, or the next UpdateCommands would
    // follow a dangling pointer. Separators were never wired and carry no id. The handlers stay,
    // so rebuilt entries find them again by number.
    if (!a->isSeparator()) m_actions.erase(a->data().toInt());
    delete a;
  }
  m_recent.clear();
  if (files.empty()) return;
  QAction* exit = m_actions.at(kCmdExit);
  QAction* below = m_fileMenu->insertSeparator(exit);
  m_recent.push_back(below);
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The number is filled in before the name, so a "%1" inside a file name is not taken for a
    // placeholder.
    auto* action =
        new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QString::fromStdWString(files[i])), m_fileMenu);
    m_fileMenu->insertAction(below, action);
    Wire(action, kCmdRecentFile1 + static_cast<int>(i));
    m_recent.push_back(action);
  }
  // m_recent[0] is the lower separator, so [1] is the first file. Two files give the order
  // separator, &1, &2, separator, exit.
  m_recent.push_back(m_fileMenu->insertSeparator(m_recent[1]));
  UpdateCommands();
}

void CMainFrame::StartLinkTimer(int milliseconds) { m_linkTimer.start(milliseconds); }

void CMainFrame::StopLinkTimer() { m_linkTimer.stop(); }

CChildFrameLog* CMainFrame::OpenJournalFrame(QWidget* view) {
  auto* frame = new CChildFrameLog;
  frame->setWidget(view);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  m_mdi->addSubWindow(frame);
  m_journal = frame;
  connect(frame, &QObject::destroyed, this, [this, frame] {
    // The captured pointer is only compared, never followed, as the frame is already being
    // destroyed. The test keeps a newer journal frame from being forgotten when an older one goes.
    if (m_journal == frame) m_journal = nullptr;
    UpdateCommands();
  });
  frame->show();
  UpdateCommands();
  return frame;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // A repeated close event skips this block, so m_onClose runs once. The timer stops first, so no
  // tick reaches m_keepAlive after that.
  if (!m_closed) {
    m_closed = true;
    m_linkTimer.stop();
    if (m_onClose) m_onClose();
  }
  QMainWindow::closeEvent(event);
}

}  // namespace vexo::tavrin
