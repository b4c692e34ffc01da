/*
 * Runs the window from connection to save. Messages posted to it come back through customEvent,
 * and OnFrames drains the frame queue into OnAnswer, which identifies the unit, fills m_image
 * block by block, feeds a running save or builds the pages. The pages share m_image and
 * m_ownState, and a tab change or a save first has the page being left check its fields.
 * PrepareUnit must clear the old unit's state before a new link's answers arrive; ResetUnit also
 * takes the pages away.
 */
#include "tools/configurator/widgets/SetranoDlg.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <QApplication>
#include <chrono>
#include <cstdio>

#include "common/link/netdoc/DevTypes.h"
#include "platform/profile/AppProfile.h"
#include "platform/text/Format.h"
#include "tools/configurator/ImageSecrets.h"
#include "tools/configurator/SheetPages.h"
#include "tools/configurator/TimeFrame.h"
#include "tools/configurator/widgets/DescriptorPage.h"
#include "tools/configurator/widgets/ParamPage.h"

namespace {

// The save's boxes over the window.
class BoxSaveUi final : public ISaveUi {
 public:
  BoxSaveUi(QWidget* window, CToolApp& app) : m_window(window), m_app(app) {}
  void Warn(std::uint32_t text) override {
    QMessageBox::warning(m_window, m_window->windowTitle(), Text(text));
  }
  void Inform(std::uint32_t text) override {
    QMessageBox::information(m_window, m_window->windowTitle(), Text(text));
  }
  bool Ask(std::uint32_t text) override {
    // Closing the box in another way than Yes counts as a refusal.
    return QMessageBox::question(m_window, m_window->windowTitle(), Text(text)) == QMessageBox::Yes;
  }

 private:
  QString Text(std::uint32_t id) { return QString::fromStdWString(m_app.LoadStr(id)); }
  QWidget* m_window;
  CToolApp& m_app;
};

}  // namespace

CSetranoDlg::CSetranoDlg(CToolApp& app, QWidget* parent) : QDialog(parent), m_app(app) {
  setWindowTitle(QString::fromStdWString(m_app.LoadStr(105) + L"Zovrin"));
  auto* layout = new QVBoxLayout(this);
  m_sheet = new QTabWidget(this);
  layout->addWidget(m_sheet);
  auto* buttons = new QHBoxLayout;
  m_apply = new QPushButton(QString::fromStdWString(m_app.LoadStr(106)), this);
  m_apply->setEnabled(false);
  connect(m_apply, &QPushButton::clicked, this, [this] { SaveParams(); });
  buttons->addWidget(m_apply);
  buttons->addStretch();
  buttons->addWidget(AboutButton(m_app, QStringLiteral("О Setrano..."), this));
  layout->addLayout(buttons);
  // Connected before the first tab is added, so that addTab already runs OnPageChanged with index
  // 0. This equals the initial m_lastTab, and no page is treated as left.
  connect(m_sheet, &QTabWidget::currentChanged, this, [this](int index) { OnPageChanged(index); });
  if (m_app.m_packetLog) AddImageSecrets(*m_app.m_packetLog);
  connect(&m_mainTimer, &QTimer::timeout, this, [this] { SendTimeFrame(); });
  if (const auto r = ParseWinPos(vexo::AppProfile(L"Setrano").GetProfileString(L"Param", L"WinPos")))
    setGeometry(*r);
  m_saveTimer.setInterval(100);
  connect(&m_saveTimer, &QTimer::timeout, this, [this] {
    // The elapsed time handed to Tick has to match the timer's interval, since the save is told
    // the time and not asked to measure it here. SaveStep follows each tick because a tick may end
    // the save without an answer.
    if (!m_save) return;
    m_save->Tick(std::chrono::milliseconds(100));
    SaveStep();
  });
  m_connect = new CConnect(m_app, *this, m_sheet);
  m_sheet->addTab(m_connect, m_connect->windowTitle());
  resize(460, 520);
  // The filter sits on the application, not on the dialog, so that it sees a key press before
  // whichever child control has the focus.
  qApp->installEventFilter(this);
  m_app.SetMainWindow(this);
}

bool CSetranoDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* widget = qobject_cast<QWidget*>(watched);
    // The window() test limits this to controls of this window. A message box is a window of its
    // own, so Enter and Escape still work there.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) && widget &&
        widget->window() == this)
      return true;
  }
  return QDialog::eventFilter(watched, event);
}

CParamPage* CSetranoDlg::ParamPage(const QString& caption) const {
  for (CParamPage* page : m_pages)
    if (page->windowTitle() == caption) return page;
  return nullptr;
}

// Qt keeps override cursors on a stack, so two calls with true would need two restores.
// Remembering the state makes repeated calls harmless: PrepareUnit puts one cursor on, and
// PagesReady, ResetUnit and the destructor can each ask to remove it.
void CSetranoDlg::WaitCursor(bool on) {
  if (on == m_waitCursor) return;
  m_waitCursor = on;
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

// The override cursor belongs to the application and would outlive the window. The application
// object's pointer is cleared before the window goes, and normalGeometry gives the unmaximized
// rectangle.
CSetranoDlg::~CSetranoDlg() {
  WaitCursor(false);
  m_app.SetMainWindow(nullptr);
  vexo::AppProfile(L"Setrano").WriteProfileString(L"Param", L"WinPos", WinPosText(normalGeometry()));
}

// The text holds exclusive right and bottom edges, while QRect's corner points are inclusive,
// hence the minus one here and the plus one in WinPosText. "600,800,100,200" gives left 200, top
// 100, right 799 and bottom 599, a rectangle 600 wide and 500 high. Fewer than four numbers give
// none.
std::optional<QRect> CSetranoDlg::ParseWinPos(const std::wstring& text) {
  int bottom = 0, right = 0, top = 0, left = 0;
  if (std::swscanf(text.c_str(), L"%d,%d,%d,%d", &bottom, &right, &top, &left) != 4) return std::nullopt;
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

std::wstring CSetranoDlg::WinPosText(const QRect& r) {
  return std::to_wstring(r.bottom() + 1) + L"," + std::to_wstring(r.right() + 1) + L"," +
         std::to_wstring(r.top()) + L"," + std::to_wstring(r.left());
}

// The cloud's keep-alive, sent at once past the resending queue.
void CSetranoDlg::SendTimeFrame() {
  if (!m_app.m_receiver.IsRunning()) return;
  CPackV7 frame =
      CloudTimeFrame(m_app.m_receiver.Own(), m_app.m_sender.Remote(), std::chrono::system_clock::now());
  m_app.m_sender.SendFrame(frame);
}

// postEvent may be called from any thread, and the event is handled later in the window's own
// thread by customEvent. Qt owns the event from here on and deletes it.
void CSetranoDlg::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  QCoreApplication::postEvent(this, new ToolMessageEvent(message, wParam, lParam));
}

// The link is being opened: the first page now serves to close it.
void CSetranoDlg::PrepareUnit() {
  m_sheet->setTabText(0, QString::fromStdWString(m_app.LoadStr(107)));
  WaitCursor(true);
  ClearUnit();
}

// Forgets all that was learned from the unit and abandons a running save, but leaves the tabs
// alone. m_ownState is reset in place because the pages are made with a reference to it.
void CSetranoDlg::ClearUnit() {
  m_app.m_unit.reset();
  m_image.ClearImage();
  m_ownState = {};
  m_saveTimer.stop();
  m_save.reset();
  m_apply->setEnabled(false);
}

// Does nothing until the image is shown, or while an earlier save is still writing. Only the
// current page needs its checks here: the others passed theirs when the user left them. A refusal
// ends the function before any save object is made.
void CSetranoDlg::SaveParams() {
  if (!m_image.m_shown || (m_save && m_save->GetState() == CParamSave::State::kWriting)) return;
  if (m_descriptor && m_sheet->currentWidget() == m_descriptor) m_descriptor->OnKillActive();
  if (auto* page = dynamic_cast<CParamPage*>(m_sheet->currentWidget()))
    if (const auto refused = page->KillActive()) return page->ShowRefusal(*refused);
  m_save =
      std::make_unique<CParamSave>(m_image, [this](std::uint8_t command, std::span<const std::uint8_t> data) {
        SendToUnit(command, data);
        if (command == 2) m_app.Log(L"Save");
      });
  // On a serial link the save is also told to read back what it wrote; OnAnswer hands it the
  // answers for both.
  m_save->SetReadBack(m_app.m_typConnect == kTypCom);
  // Lives on the stack, so the save must not use it after Start has returned.
  BoxSaveUi boxes(this, m_app);
  if (m_save->Start({m_app.m_defaultKey, m_app.m_newKey}, saveUi ? *saveUi : boxes,
                    m_app.m_sender.SendLimit(), std::chrono::milliseconds(m_app.m_sender.Interval())))
    m_saveTimer.start();
}

// Paced sending, used for the reads and writes of the image; the requests of the pages take the
// unpaced way set in AddParamPage.
void CSetranoDlg::SendToUnit(std::uint8_t command, std::span<const std::uint8_t> data) {
  CPackV7 request(m_app.m_receiver.Own(), m_app.m_sender.Remote());
  request.SetServiceData(command, data);
  CUnitLink(m_app).SendPaced(request);
}

void CSetranoDlg::ResetUnit() {
  ClearUnit();
  HidePages();
  m_mainTimer.stop();
  setWindowTitle(QString::fromStdWString(m_app.LoadStr(105) + L"Zovrin"));
  m_sheet->setTabText(0, QString::fromStdWString(m_app.LoadStr(108)));
  WaitCursor(false);
}

void CSetranoDlg::StartMainTimer(std::chrono::milliseconds period) {
  m_mainTimer.start(static_cast<int>(period.count()));
}

void CSetranoDlg::HidePages() {
  // The pages go with the link: none of them is left or shown on the way.
  m_tabGuard = true;
  m_sheet->setCurrentIndex(0);
  while (m_sheet->count() > 1) {
    // removeTab shifts the later tabs down, so the next page to go is at index 1 each time until
    // the connection page alone is left. It does not delete the page; deleteLater does so once
    // control is back in the event loop, in case a handler of that page is still running.
    QWidget* page = m_sheet->widget(1);
    m_sheet->removeTab(1);
    page->deleteLater();
  }
  // The pages still exist at this point but are about to be deleted, so these pointers go now and
  // no later answer can be handed to them.
  m_descriptor = nullptr;
  m_pages.clear();
  m_lastTab = 0;
  m_tabGuard = false;
}

// The unit refuses the link: all its links busy (1, for this tool and this unit only) or a wrong
// identifier (7). The tool says so and ends.
void CSetranoDlg::OnRefused(const CPackV7& frame) {
  // A frame shorter than its header gives 0 and not a huge unsigned length, and the check below
  // then drops it.
  const std::size_t n =
      static_cast<std::size_t>(std::max(0, frame.m_len - static_cast<std::int32_t>(kHeaderSizeV7)));
  const std::uint8_t* d = frame.m_frame.data() + kHeaderSizeV7;
  if (n < 1) return;
  std::uint32_t text = 0;
  // Nine bytes are needed because the second identifier ends at d[8].
  if (d[0] == 1 && n >= 9) {
    // Two short endpoints behind the reason: the tool's and the unit's, compared whole.
    const auto ident = [&](std::size_t at) {
      // Three bytes, lowest first: 0x10, 0x27, 0x00 make 0x2710, which is 10000. ident(1) reads
      // d[2] to d[4], and ident(5) reads d[6] to d[8].
      return std::int64_t(d[at + 1] | (d[at + 2] << 8) | (d[at + 3] << 16));
    };
    if (d[1] != m_app.m_receiver.Own().m_sub || ident(1) != m_app.m_receiver.Own().m_ident ||
        ident(5) != m_app.m_sender.Remote().m_ident)
      return;
    text = 126;
  } else if (d[0] == 7) {
    text = 1103;
  } else {
    return;
  }
  CUnitLink(m_app).StopNet();
  // Logged with its box, which ends Setrano as every error it logs does.
  m_app.LogError(text == 126 ? m_app.LoadStr(126) : std::wstring(L"Неверный идентификатор ЛБ"), 0, true);
}

void CSetranoDlg::StopMainTimer() { m_mainTimer.stop(); }

// Empties the queue at each message, so one event may serve several frames and a later one may
// find nothing left.
void CSetranoDlg::OnFrames() {
  while (auto frame = m_app.m_frames.Get()) OnAnswer(*frame);
}

void CSetranoDlg::OnAnswer(const CPackV7& frame) {
  if (frame.m_kind == 3 && frame.m_subkind == 5) return OnRefused(frame);
  // Stands before the filter below, so that frames of other kinds are noted as well.
  const bool identified = m_app.NoteUnitFrame(frame);
  if (frame.m_kind != 4 || frame.m_subkind != 3 || frame.m_commandFlag != 0) return;
  const auto data = std::span<const std::uint8_t>(frame.m_frame.data() + kHeaderSizeV7 + 1,
                                                  static_cast<std::size_t>(std::max(0, frame.m_len - 14)));
  if (identified && m_app.m_unit) {
    // Who talks to whom, the unit's name and firmware in the title; the descriptor (and the
    // extended area) are read next.
    const UnitIdentification& u = *m_app.m_unit;
    setWindowTitle(QString::fromStdWString(
        vexo::Format(L"%lld %sIdent %lld %s %d.%d.%d", static_cast<long long>(m_app.m_receiver.Own().m_ident),
                     m_app.LoadStr(105), static_cast<long long>(m_app.m_sender.Remote().m_ident),
                     DevTypeName(u.type, u.subType, 0), u.version[0], u.version[1], u.version[2])));
    // Each further read the image asks for goes out as command 1, and its answers come back to the
    // branches below.
    for (const auto& read : m_image.TakeIdentification(data)) SendToUnit(1, read.data);
    if (onUnit) onUnit();
  } else if (frame.m_command == 1 && m_save && m_save->GetState() == CParamSave::State::kWriting) {
    m_save->OnWriteAnswer(data);
    m_save->OnReadAnswer(data);
    SaveStep();
  } else if (frame.m_command == 1 && m_image.TakeBlock(data)) {
    PagesReady();
  } else if (frame.m_command == 4) {
    // The state is updated before PagesReady, so pages made there start from it. They are in
    // m_pages by the time of the loop below and receive this same answer too.
    TakeOwnState(m_ownState, data);
    if (m_image.TakeOwnNetwork()) PagesReady();
  }
  if (frame.m_command != 0 && frame.m_command != 1)
    for (CParamPage* page : m_pages) page->OnAnswer(static_cast<std::uint8_t>(frame.m_command), data);
}

// A save that ended: the pages' marks go with a stored image; a failure is logged (which ends
// Setrano).
void CSetranoDlg::SaveStep() {
  const auto state = m_save->GetState();
  if (state == CParamSave::State::kWriting) return;
  m_saveTimer.stop();
  if (state == CParamSave::State::kDone) {
    if (m_descriptor) m_descriptor->ClearModified();
    for (CParamPage* page : m_pages) page->ClearModified();
    m_apply->setEnabled(false);
  }
  if (state == CParamSave::State::kFailed) m_app.LogError(m_app.LoadStr(kStrWriteUnconfirmed), 0, true);
}

// The pages that fit the unit, once per link.
void CSetranoDlg::PagesReady() {
  WaitCursor(false);
  m_connect->LinkReady();
  // Only the connection tab is there on the first call of a link. Later calls skip the building
  // but still report through onPages.
  if (m_sheet->count() == 1) {
    const std::wstring openLink = vexo::AppProfile(L"Setrano").GetProfileString(L"Param", L"OpenLink", L"0");
    for (const SetranoPage page :
         SheetPages(m_image.m_type, m_image.m_mqtt, !openLink.empty() && openLink != L"0")) {
      if (page == SetranoPage::Descriptor) {
        m_descriptor = new CDescriptor(m_image, m_sheet);
        m_descriptor->onModified = [this] { m_apply->setEnabled(true); };
        m_sheet->addTab(m_descriptor, m_descriptor->windowTitle());
      } else {
        AddParamPage(MakeParamPage(page, m_app, m_image, m_ownState, m_sheet));
      }
    }
    // The system page when it is there, else the first of the pages.
    if (m_sheet->count() > 1) m_sheet->setCurrentIndex(1);
  }
  if (onPages) onPages();
}

// The hooks are set before addTab, so the page can already send and report when it is first
// activated. Here onRefusal is copied: setting it later does not reach pages that exist already.
void CSetranoDlg::AddParamPage(CParamPage* page) {
  page->onModified = [this] { m_apply->setEnabled(true); };
  page->send = [this](std::uint8_t command, std::span<const std::uint8_t> data, std::int32_t subkind) {
    // Live questions and the sound test need no pause on a serial line.
    CPackV7 request(m_app.m_receiver.Own(), m_app.m_sender.Remote());
    request.SetServiceData(command, data, subkind);
    CUnitLink(m_app).SendToUnit(request);
  };
  if (onRefusal) page->warn = onRefusal;
  m_pages.push_back(page);
  m_sheet->addTab(page, page->windowTitle());
}

// Leaving a page runs its checks: a refusal brings it back with its box; the page shown gets its
// first reading or its live question.
void CSetranoDlg::OnPageChanged(int index) {
  if (m_tabGuard) return;
  if (m_lastTab != index) {
    QWidget* left = m_sheet->widget(m_lastTab);
    if (left && left == m_descriptor) m_descriptor->OnKillActive();
    if (auto* page = dynamic_cast<CParamPage*>(left)) {
      if (const auto refused = page->KillActive()) {
        // Going back changes the tab again; without the guard this nested call would run the
        // checks of the page the user was refused. m_lastTab stays as it was, and the box opens
        // once the refused page is in front again.
        m_tabGuard = true;
        m_sheet->setCurrentIndex(m_lastTab);
        m_tabGuard = false;
        page->ShowRefusal(*refused);
        return;
      }
    }
  }
  m_lastTab = index;
  if (auto* page = dynamic_cast<CParamPage*>(m_sheet->widget(index))) page->SetActive();
}

void CSetranoDlg::customEvent(QEvent* event) {
  if (event->type() != ToolMessageEvent::Kind()) return QDialog::customEvent(event);
  switch (static_cast<ToolMessageEvent*>(event)->m_message) {
    case kMsgFrameSetrano:
      OnFrames();
      break;
    case kMsgLinkLostSetrano:
      QApplication::beep();
      m_connect->SetStatus(m_app.LoadStr(1087));
      // A link lost is opened again only while the receiver still runs, so one that was stopped on
      // purpose stays closed.
      if (m_app.m_receiver.IsRunning()) m_connect->OpenLink();
      break;
    case kMsgQuit:
      // Set before the dialog closes, so that code watching QuitSeen learns of the end even from
      // another thread; the flag is atomic for that.
      m_quit = true;
      reject();
      break;
    default:
      break;
  }
}
