/*
 * Drives the window of a firmware loader: one row of controls per device page, over a page engine
 * that calls back into this window as its host. Frames are announced by posted messages;
 * customEvent dispatches them, OnPacket feeds the engine, and results return through the row
 * setters and ActionEnded. Loading, clearing and activating take page locks before the engine is
 * asked. ActionEnded frees them and posts kMsgBatchNext, which moves a batch to its next step. The
 * constructor only posts the request to open the link, and OnClose ends link, actions and locks
 * once, whichever way the window goes.
 */
#include "tools/firmware/widgets/FlasmoProDlg.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>

#include "common/link/errors/ErrorXML.h"
#include "common/link/netdoc/DevTypes.h"
#include "common/widgets/FlagOut.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

using flasmo::CPage;
using flasmo::Field;
using flasmo::Outcome;

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// Control ids of dialog 2102: activity box, state, hardware, software, descriptor, button.
struct RowIds {
  int box, state, hardware, software, descriptor, button;
};
// Pages 0 to 2 have irregular ids; from page 3 on they run in blocks of six. Page 5 gives b = 2012
// + 6 * 2 = 2024, so its controls are 2024 to 2029. The loader's row has no state and no
// descriptor field, hence its two zeros, which OnInitDialog does not use.
RowIds IdsOf(int page) {
  if (page == 0) return {2048, 0, 2050, 2051, 0, 2049};
  if (page == 1) return {2000, 2001, 2002, 2003, 2004, 2006};
  if (page == 2) return {2005, 2007, 2008, 2009, 2010, 2011};
  const int b = 2012 + 6 * (page - 3);
  return {b, b + 1, b + 2, b + 3, b + 4, b + 5};
}

class Boxes final : public IFlasmoBoxes {
 public:
  void Info(QWidget* over, const std::wstring& text) override {
    QMessageBox::information(over, QStringLiteral("Flasmo"), Q(text));
  }
  void Error(QWidget* over, const std::wstring& text) override {
    QMessageBox::critical(over, QStringLiteral("Flasmo"), Q(text));
  }
  bool Ask(QWidget* over, const std::wstring& question) override {
    // Anything but Yes counts as a refusal.
    return QMessageBox::question(over, QStringLiteral("Flasmo"), Q(question),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  }
  std::optional<std::filesystem::path> ChooseFile(QWidget* over, const QString& filter, const QString& title,
                                                  const QString& folder) override {
    const QString file = QFileDialog::getOpenFileName(over, title, folder, filter);
    // An empty name is how Qt reports a cancelled choice; it becomes nullopt so that no caller
    // takes it for a path.
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
  }
  int PageMenu(QWidget* button) override {
    QMenu menu(button);
    QAction* clear = menu.addAction(QStringLiteral("Очистить страницу"));
    QAction* activate = menu.addAction(QStringLiteral("Активировать"));
    // Blocks until the menu closes and gives null when it is dismissed; null matches neither
    // action, so the result is then 0.
    QAction* chosen = menu.exec(button->mapToGlobal(button->rect().center()));
    return chosen == clear ? 2102 : chosen == activate ? 2103 : 0;
  }
};

}  // namespace

// The static is built on the first call and lives until the program ends, so a dialog may keep the
// reference it gets as its default argument.
IFlasmoBoxes& UserBoxes() {
  static Boxes boxes;
  return boxes;
}

// The engine must exist before OnInitDialog connects the buttons whose handlers use it. m_clock is
// declared ahead of m_engine because the engine is handed it here.
CFlasmoProDlg::CFlasmoProDlg(CToolApp& app, LinkTarget target, std::optional<FlasmoBatch> batch,
                             IFlasmoBoxes& boxes, QWidget* parent)
    : QDialog(parent), m_app(app), m_target(std::move(target)), m_batch(std::move(batch)), m_boxes(boxes) {
  flasmo::FlasmoSettings settings;
  settings.connectKind = m_target.kind;
  settings.deviceCode = m_target.device;
  if (m_app.m_line.hasAddress) {
    settings.unitIdent = m_app.m_line.ident;
    // A negative device number counts as 0: -1 gives dValue 0, while 3 stays 3.
    settings.dValue = std::max(m_app.m_line.device, 0);
  }
  if (m_batch) {
    settings.batch = true;
    settings.trailer = m_batch->trailer;
    // The course exists exactly when the batch does, so a test of either one covers both.
    m_course.emplace(settings.unitIdent, settings.dValue);
  }
  m_engine = std::make_unique<flasmo::CFlasmoEngine>(*this, settings, m_clock);
  OnInitDialog();
  m_app.SetMainWindow(this);
}

CFlasmoProDlg::~CFlasmoProDlg() {
  // Covers a window destroyed without passing through done(); after done() this call returns at
  // once.
  OnClose();
  m_app.SetMainWindow(nullptr);
}

// Builds the grid: column 0 holds the flags, 1 to 4 the fields, 5 the buttons, and page p sits in
// grid row p + 1 below the titles. Object names are the control ids, so a control can be found by
// its number.
void CFlasmoProDlg::OnInitDialog() {
  setObjectName(QStringLiteral("2102"));
  setWindowTitle(QStringLiteral("Flasmo - ") + Q(UnitText()));
  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(3);
  const wchar_t* titles[] = {L"Длина файла", L"Аппаратная часть", L"Программная часть", L"Описатель"};
  for (int c = 0; c < 4; ++c) {
    auto* label = new QLabel(Q(titles[c]), this);
    label->setAlignment(Qt::AlignCenter);
    grid->addWidget(label, 0, c + 1);
  }
  m_refresh = new CButtonThreadSafe(QStringLiteral("Обновить"), this);
  m_refresh->setObjectName(QString::number(kRefreshButton));
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
  // one.
  m_refresh->setAutoDefault(false);
  // Stays disabled until OpenLink succeeds.
  m_refresh->setEnabled(false);
  m_refresh->setToolTip(QStringLiteral("Обновление состояние или отмена запрошеного действия"));
  connect(m_refresh, &QPushButton::clicked, this, [this] { OnRefresh(); });
  grid->addWidget(m_refresh, 0, 5);
  const auto edit = [this](int id) {
    auto* e = new CEditThreadSafe(this);
    e->setObjectName(QString::number(id));
    e->setReadOnly(true);
    return e;
  };
  for (int p = 0; p < flasmo::CFlasmoEngine::kPages; ++p) {
    const RowIds ids = IdsOf(p);
    Row& row = m_rows[static_cast<std::size_t>(p)];
    row.box = new vexo::drivlift::CFlagOut(
        p == 0 ? QStringLiteral("Загрузчик") : QStringLiteral("Страница %1").arg(p), this);
    row.box->setObjectName(QString::number(ids.box));
    row.box->setEnabled(false);
    grid->addWidget(row.box, p + 1, 0);
    const QString of = p == 0 ? QString() : QStringLiteral(" страницы %1").arg(p);
    // The loader's row keeps null pointers for fields 0 and 3; code that indexes the fields has to
    // allow for that, as SetText does.
    if (p != 0) {
      row.fields[0] = edit(ids.state);
      row.fields[3] = edit(ids.descriptor);
      row.fields[0]->setToolTip(QStringLiteral("Состояние или размер") + of);
      row.fields[3]->setToolTip(QStringLiteral("Описатель") + of);
      grid->addWidget(row.fields[0], p + 1, 1);
      grid->addWidget(row.fields[3], p + 1, 4);
    }
    row.fields[1] = edit(ids.hardware);
    row.fields[2] = edit(ids.software);
    grid->addWidget(row.fields[1], p + 1, 2);
    grid->addWidget(row.fields[2], p + 1, 3);
    row.button =
        new CButtonThreadSafe(p == 0 ? QStringLiteral("Активировать") : QStringLiteral("Отсутствует"), this);
    row.button->setObjectName(QString::number(ids.button));
    row.button->setAutoDefault(false);
    row.button->setEnabled(false);
    row.button->setMinimumWidth(110);
    grid->addWidget(row.button, p + 1, 5);
    connect(row.button, &QPushButton::clicked, this, [this, p] { OnButton(p); });
    if (p == 0) {
      row.box->setToolTip(QStringLiteral("Признак активности загрузчика"));
      row.fields[1]->setToolTip(QStringLiteral("Требуемая аппаратная часть загрузчика"));
      row.fields[2]->setToolTip(QStringLiteral("Требуемая программная часть загрузчика"));
      row.button->setToolTip(QStringLiteral("Активация загрузчика"));
    } else {
      row.box->setToolTip(QStringLiteral("Признак активности") + of);
      row.fields[1]->setToolTip(QStringLiteral("Требуемая аппаратная часть") + of);
      row.fields[2]->setToolTip(QStringLiteral("Требуемая программная часть") + of);
      row.button->setToolTip(QStringLiteral("Кнопка действия со страницей %1").arg(p));
    }
  }
  m_status = new QPlainTextEdit(this);
  m_status->setObjectName(QString::number(kStatusField));
  m_status->setReadOnly(true);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(20);
  font.setWeight(QFont::ExtraBold);
  m_status->setFont(font);
  m_status->setFixedHeight(60);
  grid->addWidget(m_status, flasmo::CFlasmoEngine::kPages + 1, 0, 1, 5);
  grid->addWidget(AboutButton(m_app, QStringLiteral("О Flasmo..."), this), flasmo::CFlasmoEngine::kPages + 1,
                  5, Qt::AlignTop);
  const std::wstring stars = L"**************";
  m_rows[0].fields[1]->setText(Q(stars));
  m_rows[0].fields[2]->setText(Q(stars));
  m_rows[0].fields[1]->setText(QStringLiteral("Zovrin ?"));
  if (m_batch) {
    connect(&m_batchTimer, &QTimer::timeout, this, [this] { BatchWait(); });
    // One tick a second checks the step's time limit and retries what was refused because a page
    // was busy. Without a batch the timer never starts, so BatchWait can rely on m_course.
    m_batchTimer.start(1000);
  }
  // Posted, not called: the link opens from the event loop, after the constructor has returned and
  // the creator has had the chance to set onRefreshed.
  Post(kMsgOpenLink, 0, 0);
}

// Names the unit in the title and also in the page locks: a COM link gives its port name, other
// kinds give for example "12.3" for ident 12, device 3. Loaders exclude each other only if they
// form the same text for the same unit.
std::wstring CFlasmoProDlg::UnitText() const {
  if (m_target.kind == kTypCom) return m_target.portName;
  return vexo::Format(L"%d.%d", m_target.ident, m_target.device);
}

QPushButton* CFlasmoProDlg::Button(int page) const {
  return m_rows.at(static_cast<std::size_t>(page)).button;
}
QCheckBox* CFlasmoProDlg::Box(int page) const { return m_rows.at(static_cast<std::size_t>(page)).box; }
// Null for the loader's state and descriptor; a page outside the rows throws std::out_of_range.
QLineEdit* CFlasmoProDlg::Field(int page, flasmo::Field field) const {
  return m_rows.at(static_cast<std::size_t>(page)).fields[static_cast<std::size_t>(field)];
}

// --- the link ---

void CFlasmoProDlg::OpenLink() {
  // Set before the opening call, because OnPacket starts the first refresh only while this flag is
  // up.
  m_linkOpen = true;
  m_engine->SetLinkOpen(true);
  // Lets the batch's exit stop the link by itself. The lambda holds this window, so OnClose takes
  // it back.
  if (m_batch) m_batch->exit->SetStopLink([this] { StopUnitLink(m_app); });
  if (FlasmoOpenLink(m_app, *this, m_target)) {
    m_refresh->setEnabled(true);
    return;
  }
  // The flag goes down before reject(), so the OnClose that follows does not stop the link a
  // second time.
  m_linkOpen = false;
  m_engine->SetLinkOpen(false);
  StopUnitLink(m_app);
  if (m_batch) m_batch->exit->Exit(2, m_course->ErrorLine());
  reject();
}

void CFlasmoProDlg::OnPacket() {
  try {
    // Empties the queue, so one message may serve several frames, and a later message that finds
    // nothing does no harm.
    while (auto f = m_app.m_frames.Get()) {
      const CPackV7& frame = *f;
      if (frame.m_kind == 4 && frame.m_subkind == 3 && frame.m_commandFlag == 0) {
        if (frame.m_command == 3) {
          m_engine->OnPacket(frame);
        } else if (frame.m_command == 0 && !m_app.m_answer.IsSet() && m_app.NoteUnitFrame(frame) &&
                   m_app.m_unit) {
          // Reached only while m_answer is not set, NoteUnitFrame accepts the frame and a unit is
          // known. Activated() resets m_answer so that the device can be identified anew after an
          // activation.
          const UnitIdentification& u = *m_app.m_unit;
          setWindowTitle(Q(vexo::Format(L"%lld Flasmo - Ident %lld.%d ",
                                        static_cast<long long>(m_app.m_receiver.Own().m_ident),
                                        static_cast<long long>(frame.m_source.m_ident),
                                        static_cast<int>(frame.m_source.m_sub)) +
                           DevTypeName(u.type, u.subType, 0) +
                           vexo::Format(L" %d.%d.%d", u.version[0], u.version[1], u.version[2])));
          m_engine->SetDevice(u.layout, u.type, {u.version[0], u.version[1], u.version[2]});
          // The device data is set first, then page 0 is asked to refresh. In a batch the end of
          // that refresh, coming back through ActionEnded, sets off the first step.
          if (m_linkOpen) m_engine->Page(0).Ask(CPage::kRefresh);
        }
      } else if (frame.m_kind == 3 && frame.m_subkind == 0) {
        m_app.m_unitAnswered = true;
      } else if (frame.m_kind == 3 && frame.m_subkind == 5) {
        OnRefused(frame);
      }
    }
  } catch (const ErrorXML& e) {
    // An error ends the window; frames still queued are not read by this call.
    m_app.LogError(e.Text(), e.Code(), false);
    m_boxes.Error(this, FormatWinError(e.Text(), e.Code()));
    reject();
  }
}

void CFlasmoProDlg::OnRefused(const CPackV7& frame) {
  // The data length is what follows the header: ten bytes beyond it give 10. A length shorter than
  // the header would go negative, so it is held at 0 and the span is empty.
  const auto n =
      static_cast<std::size_t>(std::max(0, frame.m_len - static_cast<std::int32_t>(kHeaderSizeV7)));
  const std::span<const std::uint8_t> data(frame.m_frame.data() + kHeaderSizeV7, n);
  // A refusal that does not concern this pair of addresses must not close the window.
  if (!flasmo::RefusalConcerns(data, m_app.m_receiver.Own(), m_app.m_sender.Remote())) return;
  const std::wstring text = L"В ЛБ заняты все связи, подключение невозможно";
  // Cleared before the error box opens: the box runs its own event loop, and a link-lost message
  // arriving meanwhile then returns at once instead of raising a second error.
  m_linkOpen = false;
  m_engine->SetLinkOpen(false);
  StopUnitLink(m_app);
  if (m_batch) m_batch->exit->ExitWithError(text);
  m_app.Log(text);
  m_boxes.Error(this, text);
  reject();
}

void CFlasmoProDlg::OnLinkLost() {
  // The link may already have been closed by a refusal, a failed opening or OnClose; the loss is
  // then no news.
  if (!m_linkOpen) return;
  const std::wstring text = L"Нет связи с устройством";
  m_linkOpen = false;
  m_engine->SetLinkOpen(false);
  StopUnitLink(m_app);
  if (m_batch) m_batch->exit->ExitWithError(text);
  m_boxes.Error(this, text);
  reject();
}

// May be called from any thread: postEvent is thread-safe, and Qt owns and deletes the event
// afterwards.
void CFlasmoProDlg::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  QCoreApplication::postEvent(this, new ToolMessageEvent(message, wParam, lParam));
}

void CFlasmoProDlg::customEvent(QEvent* event) {
  if (event->type() != ToolMessageEvent::Kind()) return QDialog::customEvent(event);
  const auto* m = static_cast<ToolMessageEvent*>(event);
  // Messages still queued when the window closes are dropped, so none restarts an action after the
  // locks are gone. Quit still passes, since a wait may depend on m_quit.
  if (m_closed && m->m_message != kMsgQuit) return;
  switch (m->m_message) {
    case kMsgFrameFlasmo:
      return OnPacket();
    case kMsgOpenLink:
      return OpenLink();
    case kMsgLinkLostFlasmo:
      return OnLinkLost();
    case kMsgBatchNext:
      // Undoes the packing of ActionEnded: the low byte is the action, the bits above it the
      // outcome.
      return OnBatchStep(static_cast<int>(m->m_wParam), static_cast<int>(m->m_lParam & 0xFF),
                         static_cast<Outcome>(m->m_lParam >> 8));
    case kMsgBatchActivate:
      return OnBatchActivate(static_cast<int>(m->m_wParam));
    case kMsgQuit:
      // Raised before reject() because WaitAnswer hands this flag to its wait, which could
      // otherwise run on to its timeout.
      m_quit = true;
      reject();
      return;
    default:
      return;
  }
}

void CFlasmoProDlg::SetStatus(const std::wstring& text) { m_status->setPlainText(Q(text)); }

void CFlasmoProDlg::Warn(const std::wstring& text) {
  // A batch has nobody to close a box, so the warning goes to the log.
  if (m_batch) return m_app.Log(text);
  m_boxes.Info(this, text);
}

bool CFlasmoProDlg::WaitAnswer(std::chrono::milliseconds timeout) {
  return WaitWithEvents(m_app.m_answer, timeout, m_quit);
}

// --- the engine's host ---

void CFlasmoProDlg::SendFrame(CPackV7& frame) {
  // Both addresses are set at the moment of sending, so the frame carries the remote end known
  // then, whatever it held before.
  frame.SetEnds(m_app.m_receiver.Own(), m_app.m_sender.Remote());
  CUnitLink(m_app).SendToUnit(frame);
}

void CFlasmoProDlg::Report(const std::wstring& line, bool box) {
  if (box && m_batch) m_batch->exit->ExitWithError(line);
  m_app.Log(line);
  // Engine workers may call this, and widgets belong to the GUI thread, so the box is queued there
  // and the caller does not wait for it. The text is captured by value because the reference may
  // be gone by then.
  if (box)
    QMetaObject::invokeMethod(
        this, [this, line] { m_boxes.Error(this, line); }, Qt::QueuedConnection);
}

void CFlasmoProDlg::ReportFrame(const std::wstring& text, const std::wstring& dump) {
  if (m_batch) m_batch->exit->ExitWithError(text, dump);
  Report(text + dump, true);
}

void CFlasmoProDlg::SetText(int page, flasmo::Field field, const std::wstring& text) {
  if (CEditThreadSafe* e = m_rows.at(static_cast<std::size_t>(page)).fields[static_cast<std::size_t>(field)])
    e->SetTextSafe(text);
}

void CFlasmoProDlg::SetButton(int page, const std::wstring& caption) {
  m_rows.at(static_cast<std::size_t>(page)).button->SetTextSafe(caption);
}

void CFlasmoProDlg::EnableButton(int page, bool enabled) {
  m_rows.at(static_cast<std::size_t>(page)).button->EnableSafe(enabled);
}

void CFlasmoProDlg::SetBox(int page, bool checked, bool enabled) {
  auto* box = m_rows.at(static_cast<std::size_t>(page)).box;
  box->setChecked(checked);
  box->setEnabled(enabled);
}

void CFlasmoProDlg::ForgetGrants() { m_app.m_sender.NoteGoodbye(); }

void CFlasmoProDlg::ClosePort() { m_app.m_port.Stop(); }

// A failure is only logged; the caller gets no sign of it.
void CFlasmoProDlg::OpenPort() {
  try {
    CUnitLink(m_app).OpenSerial(m_target.portName);
  } catch (const ErrorXML& e) {
    m_app.LogError(e.Text(), e.Code(), false);
  }
}

bool CFlasmoProDlg::ActionEnded(int page, int action, Outcome outcome) {
  // The locks go before the message is posted, so the next batch step can take the same page
  // again.
  CloseUnitLocks(page);
  // Action and outcome share lParam: action 3 with outcome 2 gives 3 | 512 = 515, read back as 515
  // & 0xFF = 3 and 515 >> 8 = 2. Actions must therefore fit in one byte.
  Post(kMsgBatchNext, static_cast<std::uintptr_t>(page), action | static_cast<int>(outcome) << 8);
  // A batch ends with its activation: no new identification.
  return !(m_batch && action == CPage::kActivate && outcome == Outcome::kDone);
}

void CFlasmoProDlg::Activated() {
  // An activation holds the locks of the other pages too, so all are released, not just one
  // page's.
  CloseAllLocks();
  m_app.m_answer.Reset();
}

void CFlasmoProDlg::StopAsCurrent(const std::wstring& line) {
  // Ends a batch with exit code 3; without a batch nothing happens.
  if (m_batch) m_batch->exit->Exit(3, line);
}

// --- the rows ---

bool CFlasmoProDlg::OpenUnitLock(int page, int owner) {
  // m_lockGuard covers locks and owners together, since they are taken for clicks and batch steps
  // and freed from the engine's callbacks.
  std::lock_guard lock(m_lockGuard);
  const auto at = static_cast<std::size_t>(page);
  if (!flasmo::OpenUnitLock(m_locks.at(at), UnitText(), page)) return false;
  // Recorded only once the lock is held, so a refused attempt leaves the present holder's entry
  // alone.
  m_lockOwners[at] = owner;
  return true;
}

// Goes by owner, not by page, as an activation holds several locks under one number. Owners are
// not cleared on release and start at 0, so Release may also meet a lock that is not held.
void CFlasmoProDlg::CloseUnitLocks(int owner) {
  std::lock_guard lock(m_lockGuard);
  for (std::size_t p = 0; p < m_locks.size(); ++p)
    if (m_lockOwners[p] == owner) m_locks[p].Release();
}

void CFlasmoProDlg::CloseAllLocks() {
  std::lock_guard lock(m_lockGuard);
  for (auto& l : m_locks) l.Release();
}

// On success the lock stays with the running action until ActionEnded frees it; if the engine
// declines, it is given back here, as no end will be reported.
bool CFlasmoProDlg::StartLocked(int page, int action) {
  if (!OpenUnitLock(page, page)) {
    // In a batch the refusal is silent here, because OnBatchNext logs it and tries again.
    if (!m_batch) m_boxes.Info(this, L"Страница занята");
    return false;
  }
  if (m_engine->Page(page).Ask(action)) return true;
  CloseUnitLocks(page);
  return false;
}

void CFlasmoProDlg::OnButton(int page) {
  CPage& p = m_engine->Page(page);
  flasmo::ButtonChoice choice;
  {
    // The choice is made from one consistent view of the page. The lock ends with this block,
    // before any box or menu opens, so the engine is not held up while the user thinks.
    std::lock_guard lock(m_engine->Lock());
    choice = flasmo::PageButtonChoice(page, page == 0 ? 0 : m_engine->PageCountLocked(), p.Running(),
                                      p.PageState(), p.Active());
  }
  using flasmo::ButtonChoice;
  switch (choice) {
    case ButtonChoice::kAbsent:
      return m_boxes.Info(this, L"Страница отсутствует в устройстве");
    case ButtonChoice::kAskCancel:
      if (m_boxes.Ask(this, L"Отменить операцию ?")) p.Cancel();
      return;
    case ButtonChoice::kNothing:
      return;
    default:
      break;
  }
  // The menu's commands carry no page, so they read it from here. Choices settled in the first
  // switch leave the former value in place.
  m_current = page;
  switch (choice) {
    case ButtonChoice::kActivate:
      Activate(0);
      return;
    case ButtonChoice::kClear:
      StartLocked(page, CPage::kClear);
      return;
    case ButtonChoice::kLoad:
      return ChooseAndLoad(page);
    case ButtonChoice::kMenu: {
      const int command = m_boxes.PageMenu(Button(page));
      if (command == 2102) OnClearPage();
      if (command == 2103) OnActivatePage();
      return;
    }
    default:
      return;
  }
}

void CFlasmoProDlg::OnClearPage() { StartLocked(m_current, CPage::kClear); }

void CFlasmoProDlg::OnActivatePage() { Activate(m_current); }

void CFlasmoProDlg::OnRefresh() {
  // A press while page 0 is busy is ignored.
  if (!m_engine->Page(0).Running()) m_engine->Page(0).Ask(CPage::kStates);
}

void CFlasmoProDlg::ChooseAndLoad(int page) {
  int hardware = 0;
  {
    std::lock_guard lock(m_engine->Lock());
    hardware = m_engine->Page(0).Hardware();
  }
  // The hardware number becomes the extension as at least two hex digits: 10 gives *.B0A and 31
  // gives *.B1F.
  const QString filter = Q(vexo::Format(L"Образы микропрограмм(*.B%02X) (*.B%02X)", hardware, hardware));
  const QString folder = QString::fromStdString((m_app.m_programDir / "BIN").string());
  const auto path = m_boxes.ChooseFile(
      this, filter, QStringLiteral("Выбор файла образа загружаемой микропрограммы"), folder);
  if (!path) return;
  // The descriptor warns of damage before it is too late; the user may still go on.
  if (const auto warning = flasmo::LoadWarning(*path, hardware)) {
    m_app.Log(*warning + L" " + vexo::FromUtf8(path->string()));
    if (!m_boxes.Ask(this, *warning + L"\nПродолжить загрузку ?")) return;
  }
  // The path has to be in place before the load is asked for, because the action may start at
  // once.
  m_engine->Page(page).SetImagePath(*path);
  StartLocked(page, CPage::kLoad);
}

// Keeps the other pages still during an activation by taking their locks under this page's number.
// With three program pages and page 2, it takes 0, 1 and 3, all owned by 2. The page's own lock is
// not taken here; OnBatchActivate takes it beforehand.
bool CFlasmoProDlg::Activate(int page) {
  const int count = m_engine->PageCount();
  // Inclusive, because 0 is the loader and the program pages are 1 to count.
  for (int p = 0; p <= count; ++p) {
    if (p == page) continue;
    if (!OpenUnitLock(p, page)) {
      // The locks of this call, and the page's own.
      CloseUnitLocks(page);
      if (!m_batch) m_boxes.Info(this, L"Активация не возможна - производятся действия с другими страницами");
      return false;
    }
  }
  // Once started, the locks remain until the action ends and ActionEnded frees them by owner.
  if (m_engine->Page(page).Ask(CPage::kActivate)) return true;
  CloseUnitLocks(page);
  return false;
}

// --- the batch ---

void CFlasmoProDlg::OnBatchStep(int page, int action, Outcome outcome) {
  // Stands before the batch test, so the callback also works in a window used by hand.
  if (page == 0 && action == CPage::kRefresh && outcome == Outcome::kDone && onRefreshed) onRefreshed();
  if (!m_course) return;
  CPage::State state;
  {
    std::lock_guard lock(m_engine->Lock());
    // Copied under the engine's lock, as a worker may be changing it.
    state = m_engine->Page(page).PageState();
  }
  const auto after = m_course->ActionEnded(page, action, outcome, state);
  switch (after.next) {
    case flasmo::CBatchCourse::Next::kExit:
      if (after.exitCode == 2 && outcome == Outcome::kFailed && action != CPage::kActivate)
        m_app.Log(vexo::Format(L"Действия со страницами не удались %d раз подряд", m_course->Failures()));
      m_batch->exit->Exit(after.exitCode, after.line);
    case flasmo::CBatchCourse::Next::kActivate:
      return Post(kMsgBatchActivate, static_cast<std::uintptr_t>(after.page), 0);
    case flasmo::CBatchCourse::Next::kStep:
      return OnBatchNext();
  }
}

void CFlasmoProDlg::OnBatchNext() {
  std::vector<flasmo::PageView> pages;
  {
    std::lock_guard lock(m_engine->Lock());
    // Starting at 0 without gaps makes the vector index equal to the page number. With a count of
    // 3 there are four entries, the loader included.
    for (int n = 0; n <= m_engine->PageCountLocked() && n < flasmo::CFlasmoEngine::kPages; ++n)
      pages.push_back({m_engine->Page(n).PageState(), m_engine->Page(n).Active()});
  }
  const flasmo::BatchStep step = flasmo::NextBatchStep(pages);
  m_course->StepStarted(flasmo::CBatchCourse::Clock::now());
  // Tells a retry from a first attempt, so the waiting line is logged once and not every second.
  const bool waited = m_pendingStep;
  m_pendingStep = false;
  if (step.action == CPage::kRefresh) {
    // A refresh takes no page lock; if page 0 declines, BatchWait asks again on a later tick.
    if (!m_engine->Page(0).Ask(CPage::kRefresh)) m_pendingStep = true;
    return;
  }
  if (step.action == CPage::kLoad) m_engine->Page(step.page).SetImagePath(m_batch->image);
  // A page another loader holds: tried again until the step's time is over.
  if (StartLocked(step.page, step.action)) return;
  m_pendingStep = true;
  if (!waited)
    m_app.Log(vexo::Format(L"%d.%d страница %d занята, ожидание", m_app.m_line.ident,
                           std::max(m_app.m_line.device, 0), step.page));
}

void CFlasmoProDlg::OnBatchActivate(int page) {
  m_course->StepStarted(flasmo::CBatchCourse::Clock::now());
  // -1 means nothing is waiting; the test is >= 0 because page 0 can be waiting too.
  const bool waited = m_pendingActivate >= 0;
  m_pendingActivate = -1;
  // Takes the page's own lock, then the others. If Activate fails it releases everything under
  // this owner, the own lock included, so a retry starts with nothing held.
  if (OpenUnitLock(page, page) && Activate(page)) return;
  // Pages another loader holds: tried again until the step's time is over.
  m_pendingActivate = page;
  if (!waited)
    m_app.Log(
        vexo::Format(L"%d.%d активация не возможна - производятся действия с другими страницами, ожидание",
                     m_app.m_line.ident, std::max(m_app.m_line.device, 0)));
}

void CFlasmoProDlg::BatchWait() {
  if (m_course->Overdue(flasmo::CBatchCourse::Clock::now())) {
    m_app.Log(L"Шаг пакетной загрузки не завершён вовремя");
    m_batch->exit->Exit(2, m_course->ErrorLine());
  }
  // A waiting activation goes before a waiting step, and a tick retries only one of them.
  if (m_pendingActivate >= 0) return OnBatchActivate(m_pendingActivate);
  if (m_pendingStep) OnBatchNext();
}

// --- closing ---

void CFlasmoProDlg::keyPressEvent(QKeyEvent* event) {
  // Neither Escape nor Enter closes the window.
  const int key = event->key();
  // Accepting the event keeps it from QDialog, whose own handling of Escape would reject the
  // dialog.
  if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) return event->accept();
  QDialog::keyPressEvent(event);
}

void CFlasmoProDlg::OnClose() {
  if (m_closed) return;
  // Set first, so that a nested or later call returns at once and customEvent stops serving
  // messages while the rest is taken down.
  m_closed = true;
  m_batchTimer.stop();
  if (m_batch) m_batch->exit->SetStopLink({});
  if (m_linkOpen) StopUnitLink(m_app);
  m_linkOpen = false;
  m_engine->SetLinkOpen(false);
  // The actions are told to cancel before the page locks are given up to other loaders.
  for (int p = 0; p < flasmo::CFlasmoEngine::kPages; ++p) m_engine->Page(p).Cancel();
  CloseAllLocks();
}

// accept() and reject() both end here, so the clean-up runs before the dialog reports its result.
void CFlasmoProDlg::done(int result) {
  OnClose();
  QDialog::done(result);
}
