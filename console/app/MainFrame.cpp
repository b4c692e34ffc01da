/*
 * Builds the console's main window and turns clicks, shortcuts and timer ticks into numbered calls
 * on the host, which carries them out. OnCreate must run first, because most other methods use the
 * bars and labels it makes without checking them. SetModeMenu then builds the menu from the tables
 * below, and the host's state decides which entries are enabled. The maps of actions, timers and
 * frames hold plain pointers to objects Qt owns, so entries must go before or together with their
 * objects. RestorePlacement sets the remembered placement, which moveEvent later uses to hold the
 * window in place.
 */
#include "console/app/MainFrame.h"

#include <QAction>
#include <QKeySequence>
#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include "console/model/RootB.h"
#include "console/shell/Startup.h"
#include "console/app/ChildFrame.h"
#include "platform/geometry/MulDiv.h"
#include "platform/resources/Resources.h"

namespace {

// A missing string gives a visible placeholder instead of an empty text: id 59143 without a string
// reads "S59143".
std::wstring Res(std::uint32_t id) { return vexo::LoadResString(id).value_or(L"S" + std::to_wstring(id)); }

// The three main menus. Command 0 is a separator.
struct MenuItem {
  // The number handed to the host's OnCommand and the key of m_menuActions.
  int command;
  // UTF-8 text, null for a separator. An ampersand marks the mnemonic, and whatever follows a tab
  // becomes the shortcut.
  const char* text;
};
struct MenuPopup {
  const char* title;
  std::vector<MenuItem> items;
};

// Gives the popups of a menu number. The tables are static, so the returned reference stays valid;
// an unknown number gives an empty list, not an error.
const std::vector<MenuPopup>& MenuResource(int menu) {
  static const std::vector<MenuPopup> kWork = {
      {"&Файл",
       {{32796, "Просмотр журнала..."},
        {32795, "Печать журнала..."},
        {32802, "Экспорт журнала в EXCEL..."},
        {57606, "Нас&тройка печати..."},
        {0, nullptr},
        {57665, "В&ыход"}}},
      {"&Работа",
       {{32777, "Перейти в режим Настройки"},
        {154, "Плавно отключить все лифты..."},
        {34037, "Показать работу лифтов в динамике"},
        {34256, "Поиск лифта по внутреннему адресу ЛБ...\tCtrl+F"},
        {34049, "Восстановить отложенное обслуживание..."},
        {34004, "Сменить пользователя..."},
        {32788, "&Смена паролей..."},
        {134, "Статистика работы приводов лифтов"},
        {32816, "Список сервисных &ключей..."}}},
      {"&Справка", {{57664, "&О Zarvo"}}},
  };
  static const std::vector<MenuPopup> kSettings = {
      {"&Файл",
       {{34000, "Сохранить"},
        {32801, "&Экспорт журнала в текстовый файл формата *.CSV ..."},
        {32802, "Экспорт журнала в EXCEL..."},
        {32798, "Просмотр адресов..."},
        {32797, "Печать адресов..."},
        {0, nullptr},
        {57665, "В&ыход"}}},
      {"&Настройка",
       {{32777, "Перейти в режим Работы"},
        {32852, "Общие параметры..."},
        {146, "Определение параметров дополнительных входов"},
        {148, "Определение параметров выходов"},
        {32800, "Назначение наименования на &Событие пользователя..."},
        {32816, "Список сервисных &ключей..."},
        {32771, "&Начальное положение"},
        {0, nullptr},
        {34041, "Сохранить профиль как..."},
        {34042, "Изменить профиль..."},
        {34043, "Удалить профиль..."},
        {34048, "Сделать текущий профиль профилем по умолчанию..."},
        {34333, "Сохранить изменения параметров лифтов на сервере"}}},
      {"&Справка", {{57664, "&О Zarvo"}}},
  };
  static const std::vector<MenuPopup> kConfig = {
      {"&Файл",
       {{34000, "Сохранить"},
        {34348, "Выгрузить структуру в файл для импорта в VEXODomain"},
        {34274, "Послать структуру в службу обслуживания"},
        {0, nullptr},
        {57665, "В&ыход"}}},
      {"&Структура",
       {{141, "Вставить диспетчерскую"},
        {2912, "Вставить структуру Korvane"},
        {32852, "Общие параметры..."},
        {34012, "Пользователи и группы лифтов"},
        {34032, "Обновить конфигурацию..."},
        {32771, "&Начальное положение"}}},
      {"&Справка", {{57664, "&О Zarvo"}}},
  };
  static const std::vector<MenuPopup> kNone;
  switch (menu) {
    case 220:
      return kWork;
    case 221:
      return kSettings;
    case 222:
      return kConfig;
    default:
      return kNone;
  }
}

// Tips of the buttons of tool bar 128 that have no string of their own.
std::wstring ButtonTip(int command) {
  // Other commands fall back to the string whose id equals the command number.
  switch (command) {
    case 57664:
      return L"О Zarvo";
    case 32796:
      return L"Просмотр журнала";
    case 57669:
      return L"Справка";
    default:
      return Res(static_cast<std::uint32_t>(command));
  }
}

}  // namespace

// The pictures are drawn by toolbar_icongen and kept in the program under their commands.
QIcon ButtonIcon(int command) {
  // A pixmap that cannot be loaded is null. The explicit test keeps the result a null icon, so the
  // button shows its text instead.
  const QPixmap picture(QStringLiteral(":/toolbar/%1.png").arg(command));
  return picture.isNull() ? QIcon() : QIcon(picture);
}

// Empty entries are kept on purpose: LoadBitmaps derives a button's command from its position, so
// dropping one would renumber the launchers after it.
std::vector<ToolEntry> ToolEntries(const std::array<vexo::UserCommand, 9>& commands) {
  std::vector<ToolEntry> tools;
  for (const auto& c : commands) tools.push_back({c.Command, c.Hint, c.Picture});
  return tools;
}

// Only the host is stored here; the widget pointers stay null until OnCreate.
CMainFrame::CMainFrame(MainFrameHost& host) : m_host(host) {}

CMainFrame::~CMainFrame() {
  // The frames die with the window's children, after this class's members; those the program
  // closed but the event loop has not deleted yet are children too.
  for (CChildFrame* frame : findChildren<CChildFrame*>()) disconnect(frame, nullptr, this, nullptr);
  // Forgets the pointers without deleting the frames. The disconnect above matters because the
  // destroyed handler uses m_frames, which no longer exists when the base class deletes the
  // children.
  m_frames.clear();
}

// Creates the widgets as children of the window, so Qt frees them. The menu is not made here: it
// depends on the mode and comes with SetModeMenu.
bool CMainFrame::OnCreate() {
  // The main window never stays maximised (changeEvent): it offers no maximise button that would
  // only spring back.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  m_mdi = new QMdiArea(this);
  setCentralWidget(m_mdi);

  m_wndToolBar = new QToolBar(this);
  m_wndToolBar->setObjectName(QStringLiteral("59392"));
  m_wndToolBar->setIconSize(QSize(16, 16));
  for (int command : ToolBarCommands()) {
    QAction* action =
        m_wndToolBar->addAction(ButtonIcon(command), QString::fromStdWString(ButtonTip(command)));
    action->setToolTip(action->text());
    action->setData(command);
    // These three can stay pressed. Qt flips a checkable action before it emits triggered, so the
    // host sees the click after the flip and sets the final state through PressButton.
    if (command == 32781 || command == 32777 || command == 32812) action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, command] { m_host.OnCommand(command); });
    m_toolActions[command] = action;
  }
  addToolBar(Qt::TopToolBarArea, m_wndToolBar);

  m_wndDlgBar = new QToolBar(this);
  m_wndDlgBar->setObjectName(QStringLiteral("59397"));
  m_clock = new QLabel(m_wndDlgBar);
  m_clock->setObjectName(QStringLiteral("1005"));
  m_clock->setFixedSize(384, 28);  // 256 × 14 dialog units
  QFont clockFont(QStringLiteral("Arial"));
  // 620 × 96 / 2540 is about 23.4, so the font is 23 pixels high and fits the label's 28.
  clockFont.setPixelSize(vexo::MulDiv(620, 96, 2540));  // 6.2 mm at 96 dots per inch
  clockFont.setWeight(QFont::ExtraBold);
  m_clock->setFont(clockFont);
  m_wndDlgBar->addWidget(m_clock);
  addToolBar(Qt::TopToolBarArea, m_wndDlgBar);

  m_statusText = new QLabel(this);
  m_statusPane = new QLabel(this);
  m_statusPane->setObjectName(QStringLiteral("59143"));
  // Reserves the width of string 59143, so the pane does not shrink when its text is shorter or
  // empty.
  m_statusPane->setMinimumWidth(
      QFontMetrics(m_statusPane->font()).horizontalAdvance(QString::fromStdWString(Res(59143))));
  statusBar()->setObjectName(QStringLiteral("59393"));
  statusBar()->addWidget(m_statusText, 1);
  statusBar()->addPermanentWidget(m_statusPane);

  // The names lie under consecutive ids: days 33237 to 33243, months 33344 to 33355.
  for (std::size_t i = 0; i < m_sDayName.size(); ++i)
    m_sDayName[i] = Res(33237 + static_cast<std::uint32_t>(i));
  for (std::size_t i = 0; i < m_sMonthName.size(); ++i)
    m_sMonthName[i] = Res(33344 + static_cast<std::uint32_t>(i));
  return m_mdi && m_wndToolBar && m_wndDlgBar && m_clock;
}

// Adds one button for each entry with a command line. The number follows the slot and not the
// count of buttons: with only slots 0 and 2 filled, the commands are 144 and 268.
void CMainFrame::LoadBitmaps(const std::vector<ToolEntry>& tools) {
  bool any = false;
  for (const auto& t : tools) any = any || !t.commandLine.empty();
  // Without a single launcher the bar gets no trailing separator.
  if (!any) return;
  m_wndToolBar->addSeparator();
  // The limit of nine keeps the numbers at or below 274, whatever the length of the list.
  for (std::size_t i = 0; i < tools.size() && i < 9; ++i) {
    const ToolEntry& t = tools[i];
    if (t.commandLine.empty()) continue;
    const int command = i == 0 ? 144 : 266 + static_cast<int>(i);
    // The default icon is taken first, so a picture that fails to load is reported but the button
    // still appears and works.
    QIcon icon = ButtonIcon(command);
    if (!t.picture.empty()) {
      QPixmap picture(QString::fromStdWString(t.picture));
      if (picture.isNull()) {
        const std::wstring text = L"Error load BMP file " + t.picture;
        m_host.Log(text);
        m_host.ErrorBox(text);
      } else {
        icon = QIcon(picture);
      }
    }
    QAction* action = m_wndToolBar->addAction(icon, QString());
    // The action has no text, so the tip is what names the launcher; without a caption it shows
    // the command line.
    action->setToolTip(QString::fromStdWString(t.caption.empty() ? t.commandLine : t.caption));
    connect(action, &QAction::triggered, this, [this, command] { m_host.OnCommand(command); });
    m_toolActions[command] = action;
  }
}

bool CMainFrame::StartWork() {
  SetTimer(0, 500);
  SetTimer(4, 300000);
  m_host.StartUtilPort();
  return true;
}

// The timers stop before the host takes its work down, so their ticks do not arrive in the middle
// of it. Timer 5 is not started by StartWork; KillTimer ignores one that was never set.
void CMainFrame::Disconnect() {
  KillTimer(0);
  KillTimer(5);
  KillTimer(4);
  m_host.StopWork();
}

// Replaces the whole menu bar by the one of the host's current mode. A mode without a menu leaves
// the old bar and the tool bars as they are.
void CMainFrame::SetModeMenu() {
  const int menu = MenuForMode(m_host.Mode());
  if (menu == 0) return;
  m_wndToolBar->setEnabled(true);
  m_wndDlgBar->setEnabled(true);
  auto* bar = new QMenuBar(this);
  // The old actions belong to the old bar and die with it, so their pointers must leave the map
  // before that bar is replaced.
  m_menuActions.clear();
  for (const auto& popup : MenuResource(menu)) {
    QMenu* m = bar->addMenu(QString::fromUtf8(popup.title));
    for (const auto& item : popup.items) {
      if (item.command == 0) {
        m->addSeparator();
        continue;
      }
      // The tab stays in the text: "...\tCtrl+F" is split at it below, and section 1, "Ctrl+F",
      // becomes the shortcut.
      QAction* action = m->addAction(QString::fromUtf8(item.text));
      // The key after the tab is the main window's accelerator: it works from every frame in it.
      if (const QString text = action->text(); text.contains(QLatin1Char('\t')))
        action->setShortcut(QKeySequence(text.section(QLatin1Char('\t'), 1)));
      const int command = item.command;
      connect(action, &QAction::triggered, this, [this, command] { m_host.OnCommand(command); });
      m_menuActions[command] = action;
    }
    // States are worked out again whenever a popup opens, so the host need not announce its
    // changes.
    connect(m, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
  }
  setMenuBar(bar);  // the old bar goes with it
  m_menuNumber = menu;
  // A shortcut can be used before any popup was opened, so the states are also set at once.
  UpdateCommandStates();
}

// An entry is enabled when the host handles its command and CommandEnabled does not forbid it. No
// answer from CommandEnabled counts as permission, but never overrides a command the host does not
// handle.
void CMainFrame::UpdateCommandStates() {
  const CommandInputs in = m_host.CommandState();
  for (auto& [command, action] : m_menuActions) {
    const std::optional<bool> state = CommandEnabled(command, in);
    action->setEnabled(m_host.HandlesCommand(command) && state.value_or(true));
  }
}

// Covers the launchers too, since LoadBitmaps puts them into the same map. Buttons reported as
// unchanged keep the state of the previous mode.
void CMainFrame::EnableModeButtons() {
  const int mode = m_host.Mode();
  for (auto& [command, action] : m_toolActions) {
    switch (ModeButton(command, mode)) {
      case ButtonState::kOn:
        action->setEnabled(true);
        break;
      case ButtonState::kOff:
        action->setEnabled(false);
        break;
      case ButtonState::kUnchanged:
        break;
    }
  }
}

int CMainFrame::Dpi() const {
  // Adding 0.5 before the cast rounds to the nearest whole number, so 95.6 gives 96. A window
  // without a screen counts as 96.
  const QScreen* s = screen();
  return s ? static_cast<int>(s->logicalDotsPerInch() + 0.5) : 96;
}

// Qt reports the normal rectangle without the frame, so the present frame margins are added. For a
// client area of 800 × 600 with margins of 8 left, right and below and 31 above, the result is 816
// × 639.
WindowPlacement CMainFrame::CurrentPlacement() const {
  // The normal rectangle is the outer one, frame included, as the stored texts keep it.
  const QRect client = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  const QRect outer = frameGeometry();
  const QRect inner = geometry();
  const QRect r = client.adjusted(outer.left() - inner.left(), outer.top() - inner.top(),
                                  outer.right() - inner.right(), outer.bottom() - inner.bottom());
  WindowPlacement p;
  // QRect's right and bottom are the last pixels inside, while PlaceRect's edges lie one past
  // them; without the + 1 each save would lose a pixel both ways.
  p.normal = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
  // Minimised is tested first, so a window that is both is stored as 2, while the flag still
  // records that it was maximised.
  p.showCmd = isMinimized() ? 2 : isMaximized() ? 3 : kShowNormal;
  p.flags = isMaximized() ? kPlaceRestoreToMaximised : 0;
  return p;
}

// Takes an outer rectangle. move() places the frame but resize() sets the client area, so the
// margins come off the size: 816 wide with margins of 16 gives 800.
void CMainFrame::ApplyNormal(const PlaceRect& rect) {
  // The move below raises moveEvent at once; the flag keeps that from queuing another correction.
  m_holding = true;
  const QSize margins = frameGeometry().size() - geometry().size();
  move(rect.left, rect.top);
  resize(rect.Width() - margins.width(), rect.Height() - margins.height());
  m_holding = false;
}

void CMainFrame::RestorePlacement(std::uint32_t showCmd) {
  CRootB* root = m_host.Root();
  const int screenHeight = screen() ? screen()->geometry().height() : 768;
  const WindowPlacement p =
      StartPlacement(root ? root->WindowPos : std::wstring(), CurrentPlacement(), screenHeight, Dpi());
  // Kept before the window is shown, because moveEvent compares against it and OpenDocument uses
  // it while the window is still hidden.
  m_wpRemembered = p;
  // Shown first: the frame's margins are known only then.
  if (p.showCmd == 2 || p.showCmd == 6 || p.showCmd == 7) {
    showMinimized();
  } else {
    showNormal();
  }
  ApplyNormal(p.normal);
  if (p.showCmd == 3 || showCmd == 3) showMaximized();  // held out of it at once (changeEvent)
}

// Without a root there is nowhere to store the text, and the placement is dropped.
void CMainFrame::SavePlacement() {
  CRootB* root = m_host.Root();
  if (!root) return;
  StorePlacementText(*root, root->WindowPos, FormatWindowPos(CurrentPlacement()));
}

void CMainFrame::OnOpeningZarvo(std::uintptr_t /*wParam*/, std::intptr_t lParam) {
  // Only the low 32 bits count: a number with its top bit set may arrive sign-extended, and
  // comparing the full width would then miss a match.
  if (static_cast<std::uint32_t>(lParam) != m_host.InstanceId()) return;
  showNormal();
  raise();
  activateWindow();
}

// Starts the timer or, if it is running, restarts it with the new interval. The object and its
// connection are made once per number, so repeated calls do not multiply the ticks.
void CMainFrame::SetTimer(int timer, int milliseconds) {
  QTimer*& t = m_timers[timer];
  if (!t) {
    t = new QTimer(this);
    connect(t, &QTimer::timeout, this, [this, timer] { m_host.OnTimer(timer); });
  }
  t->start(milliseconds);
}

// The stopped timer stays in the map for the next SetTimer.
void CMainFrame::KillTimer(int timer) {
  if (auto it = m_timers.find(timer); it != m_timers.end() && it->second) it->second->stop();
}

bool CMainFrame::TimerRunning(int timer) const {
  const auto it = m_timers.find(timer);
  return it != m_timers.end() && it->second && it->second->isActive();
}

void CMainFrame::ShowClock(const std::wstring& text) { m_clock->setText(QString::fromStdWString(text)); }

// A label is touched only when its text differs. Needs the labels of OnCreate.
void CMainFrame::SetStatusTexts(const std::wstring& text, const std::wstring& pane) {
  const QString t = QString::fromStdWString(text);
  const QString p = QString::fromStdWString(pane);
  if (m_statusText->text() != t) m_statusText->setText(t);
  if (m_statusPane->text() != p) m_statusPane->setText(p);
}

void CMainFrame::PressButton(int command, bool pressed) {
  // setChecked does not emit triggered, so this cannot send the command back to the host. It has
  // no effect on buttons that are not checkable or do not exist.
  if (QAction* a = ToolAction(command)) a->setChecked(pressed);
}

QAction* CMainFrame::ToolAction(int command) const {
  const auto it = m_toolActions.find(command);
  return it == m_toolActions.end() ? nullptr : it->second;
}

// The pointer is good only until the next SetModeMenu, which replaces the actions.
QAction* CMainFrame::MenuAction(int command) const {
  const auto it = m_menuActions.find(command);
  return it == m_menuActions.end() ? nullptr : it->second;
}

// Returns the frame already open for the kind, or builds document, view and frame and records
// them. Null means that no document could be made for the kind.
CChildFrame* CMainFrame::OpenDocument(DocKind kind) {
  if (CChildFrame* open = Frame(kind)) return open;  // one view of each kind
  auto doc = CreateZarvoDoc(kind);
  if (!doc) return nullptr;
  CChildFrame::Context context;
  context.mode = m_host.Mode();
  context.root = m_host.Root();
  // The defaults follow the main window as it is now (a layout reset resized it); before it is
  // first shown, as start-up will place it.
  const WindowPlacement p = isVisible() ? CurrentPlacement() : m_wpRemembered.value_or(CurrentPlacement());
  context.mainSize = QSize(p.normal.Width(), p.normal.Height());
  context.dpi = Dpi();
  auto* frame = new CChildFrame(std::move(doc), m_host.CreateView(kind), context);
  // A visible area cascades the window it is given: the frame's own placement is put back.
  const QRect placed = frame->geometry();
  m_mdi->addSubWindow(frame, frame->windowFlags());
  frame->show();
  frame->setGeometry(placed);
  m_frames[kind] = frame;
  connect(frame, &QObject::destroyed, this, [this, kind, frame] {
    // A closed frame may be deleted after a new one of the same kind has taken its place in the
    // map. Comparing the pointers keeps the old frame's end from erasing the new entry.
    if (auto it = m_frames.find(kind); it != m_frames.end() && it->second == frame) m_frames.erase(it);
  });
  return frame;
}

void CMainFrame::CloseDocuments(DocKind kind) {
  if (CChildFrame* frame = Frame(kind)) {
    // Erased before the frame is destroyed, so Frame() stops returning it at once and the kind can
    // be opened again without waiting for its deletion.
    m_frames.erase(kind);
    frame->DestroyFrame();
  }
}

void CMainFrame::CloseAllDocuments() {
  // Walks the templates and not m_frames, because CloseDocuments erases from that map and would
  // invalidate an iterator over it.
  for (const auto& t : DocTemplates()) CloseDocuments(t.kind);
}

void CMainFrame::OpenDefaultViews(int currentViewKind) {
  OpenDocument(DocKind::kTree);
  OpenDocument(DocKind::kLog);
  // If the current kind is the tree or the log, OpenDocument just returns the frame opened above.
  if (const DocTemplate* t = TemplateOfViewKind(currentViewKind)) OpenDocument(t->kind);
}

CChildFrame* CMainFrame::Frame(DocKind kind) const {
  const auto it = m_frames.find(kind);
  return it == m_frames.end() ? nullptr : it->second;
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized)) {
    // The main window never stays maximised.
    QMetaObject::invokeMethod(
        this, [this] { showNormal(); }, Qt::QueuedConnection);
  }
}

void CMainFrame::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // Holds the window only in mode 2 and once a placement is remembered. Moves made by ApplyNormal,
  // and those of a maximised or minimised window, are left alone.
  if (m_holding || m_host.Mode() != 2 || !m_wpRemembered || isMaximized() || isMinimized()) return;
  const PlaceRect& r = m_wpRemembered->normal;
  // Only the top left corner is compared, but the correction puts back the size as well.
  if (frameGeometry().topLeft() != QPoint(r.left, r.top)) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Checked again because the mode may have changed between the move and this queued call.
          if (m_wpRemembered && m_host.Mode() == 2) ApplyNormal(m_wpRemembered->normal);
        },
        Qt::QueuedConnection);
  }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // The host runs its close sequence inside this call; a refusal leaves the window open.
  if (m_host.CloseRequested()) {
    event->accept();
  } else {
    event->ignore();
  }
}
