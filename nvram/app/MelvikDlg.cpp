/*
 * Runs the tool's main window: it starts the read of the unit, shows the pages that fit the result
 * and carries out saving, resetting, file transfer and closing. Work done elsewhere reaches the
 * window through Post, which queues an event that customEvent hands to the procedure on the GUI
 * thread. The tab control is filled once, either by BuildPages or by one of the two error pages.
 * Two images carry the state: m_image holds the edits and m_imageRead the values they are compared
 * with. m_writing spans a save from OnSave to WriteChecked and blocks a second save and closing
 * meanwhile.
 */
#include "nvram/app/MelvikDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QWheelEvent>
#include <chrono>
#include <ctime>

#include "common/link/lu/DevValues.h"
#include "nvram/MelvikApp.h"
#include "nvram/MelvikRules.h"
#include "nvram/app/ByteAreaPage.h"
#include "nvram/app/SpecialBitsPage.h"
#include "platform/text/Format.h"
#include "platform/time/LinkClock.h"
#include "platform/version/Version.h"

namespace vexo::nvram {

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// Ids of the byte page's controls that the dialog itself touches.
constexpr int kLegend = 17316;

// Finds a page's control through the controlId property set when the page was built. A widget
// without the property reads as 0, so 0 cannot be used as an id here.
QWidget* ControlOf(QWidget* page, int id) {
  if (!page) return nullptr;
  for (QWidget* w : page->findChildren<QWidget*>())
    if (w->property("controlId").toInt() == id) return w;
  return nullptr;
}

}  // namespace

// Builds the menu, tabs and buttons, then creates the procedure and starts the read, so the
// widgets exist before any result can arrive. A null clock selects the system clock.
CMelvikDlg::CMelvikDlg(CMelvikApp& app, IMelvikLink& link, IMelvikUi& ui, bool byHand, LinkClock* clock,
                       QWidget* parent)
    : QDialog(parent), m_app(app), m_link(link), m_ui(ui), m_byHand(byHand), m_model(*this, app) {
  const QFont font = MelvikDialogFont();
  const DlgUnits du = DlgUnitsOf(font);
  setFont(font);
  setWindowTitle(QStringLiteral("Melvik"));
  m_menu = new QMenuBar(this);
  QMenu* file = m_menu->addMenu(QStringLiteral("Файл"));
  m_fileSave = file->addAction(QStringLiteral("Сохранить в файл NVRAM"), this, &CMelvikDlg::OnFileSave);
  m_fileLoad = file->addAction(QStringLiteral("Загрузить из файла NVRAM"), this, &CMelvikDlg::OnFileLoad);
  file->addAction(QStringLiteral("Выход"), this, &CMelvikDlg::OnExit);
  // In place of the system menu's item, which this platform's windows lack.
  const std::wstring about = m_app.GetResString(17154);
  if (!about.empty())
    m_menu->addAction(Q(about), this, [this] { CAboutDlg(m_strVersion, this).exec(); });
  // The menu bar takes space inside the window, so the window grows by its height and place shifts
  // each control down by the same amount.
  const int top = m_menu->sizeHint().height();
  m_menu->setGeometry(0, 0, du.Size(523, 0).width(), top);
  setFixedSize(du.Size(523, 328) + QSize(0, top));
  const auto place = [&](QWidget* w, int x, int y, int width, int height) {
    w->setGeometry(du.Rect(x, y, width, height).translated(0, top));
  };
  m_tab = new CSTTabCtrl(this);
  place(m_tab, 0, 7, 521, 283);
  const auto button = [&](int id, const char* text, int x, int y, int width) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    place(b, x, y, width, 16);
    b->setEnabled(false);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would press one
    // of them.
    b->setAutoDefault(false);
    m_buttons[id] = b;
    return b;
  };
  connect(button(kSave, "SAVE", 383, 309, 138), &QPushButton::clicked, this, &CMelvikDlg::OnSave);
  connect(button(kDefault, "DEFAULT", 0, 309, 176), &QPushButton::clicked, this, &CMelvikDlg::OnDefault);
  connect(button(kToDefault, "TO_DEFAULT_VALUE", 0, 291, 176), &QPushButton::clicked, this,
          &CMelvikDlg::OnToDefaultValue);
  connect(button(kReboot, "SEND_A_REBOOT_COMMAND", 383, 291, 138), &QPushButton::clicked, this,
          &CMelvikDlg::OnReboot);
  // Stays hidden until BuildPages finds valid defaults to offer.
  Button(kToDefault)->hide();
  m_status = new QLabel(this);
  place(m_status, 185, 292, 189, 17);
  m_status->setAlignment(Qt::AlignCenter);
  connect(m_tab, &QTabWidget::currentChanged, this, &CMelvikDlg::SelectTab);

  // What the start-up's dialog does as it initialises.
  const ModuleVersion v = ProgramVersion();
  m_strVersion = Format(L"%d.%d.%d.%d", v.major, v.minor, v.build, v.revision);
  m_fileSave->setEnabled(false);
  m_fileLoad->setEnabled(false);
  const std::wstring title = m_app.GetTitleText();
  m_app.Put(L"Start, connecting to " + title);
  Button(kSave)->setText(Q(m_app.GetResString(17047)));
  Button(kReboot)->setText(Q(m_app.GetResString(17171)));
  Button(kDefault)->setText(Q(m_app.GetResString(17048)));
  Button(kToDefault)->setText(Q(m_app.GetResString(17091)));
  if (m_app.m_access == kAccessViewOnly) {
    // View only hides the buttons and takes the file actions out of the menu. The actions
    // themselves stay alive, so BuildPages can still call setEnabled on them.
    for (auto& [id, b] : m_buttons) b->hide();
    file->removeAction(m_fileSave);
    file->removeAction(m_fileLoad);
  }
  m_procedure = std::make_unique<NvramProcedure>(NvramProcedure::Parts{
      m_model, *this, m_app, m_link.Sender(), *this, clock ? *clock : SystemLinkClock(), m_link.Device(),
      m_link.Values()});
  m_procedure->SetTitleText(title);
  // When the unit was given by address, the filter has to be in place before the read starts.
  if (m_app.m_start.mode == MelvikMode::Address)
    m_procedure->SetAddressFilter({m_app.m_line.subnet, static_cast<std::uint32_t>(m_app.m_line.um),
                                   static_cast<std::uint32_t>(m_app.m_line.slot),
                                   static_cast<std::uint32_t>(m_app.m_line.dev)});
  m_procedure->StartRead();
  // Wheel events go to the widget under the pointer, so the dialog sees those of its child
  // controls only through a filter on the application.
  qApp->installEventFilter(this);
  m_app.m_dialog.SetTarget(this);
}

CMelvikDlg::~CMelvikDlg() {
  // Detached first, so that m_app no longer points to a window that is being taken apart.
  m_app.m_dialog.SetTarget(nullptr);
  qApp->removeEventFilter(this);
  // Its threads post to this window: they end first.
  m_procedure.reset();
}

// May be called from any thread: postEvent locks the queue and takes ownership of the event, and
// customEvent handles it later on the window's thread.
void CMelvikDlg::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  QCoreApplication::postEvent(this, new MelvikMessageEvent(message, wParam, lParam));
}

void CMelvikDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window can be shown again, for example after being hidden; the procedure is told only the
  // first time.
  if (m_shown) return;
  m_shown = true;
  m_procedure->DialogReady();
  if (m_byHand) m_procedure->StartBurst();
}

void CMelvikDlg::customEvent(QEvent* event) {
  if (event->type() != MelvikMessageEvent::Kind()) return QDialog::customEvent(event);
  const auto& m = static_cast<const MelvikMessageEvent&>(*event);
  switch (m.m_message) {
    case NvramProcedure::kMsgPacket:
      m_procedure->OnDeviceState(m_app.m_queue);
      break;
    case NvramProcedure::kMsgCommand:
      // The code travels as an unsigned value and goes back through the signed type of the same
      // width, so that -1 arrives as -1.
      m_procedure->OnCommand(static_cast<int>(static_cast<std::intptr_t>(m.m_wParam)));
      break;
    case NvramProcedure::kMsgProgress:
      m_procedure->OnProgress();
      break;
    case kMsgLinkLost:
      OnLinkLost();
      break;
    case kMsgWriteRefused:
      OnWriteRefused(m.m_wParam);
      break;
    case kMsgQuit:
      // The console ended the tool link: nothing can be written any more.
      m_link.Stop();
      done(QDialog::Accepted);
      break;
    default:
      break;
  }
}

// Sends the wheel to the byte page wherever the pointer is within the dialog. Returning true
// swallows the event, so a closed combo under the pointer does not change its value while the user
// scrolls.
bool CMelvikDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel || !m_bByteAreaSelected || !m_pByteAreaPage) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  // An open drop-down list keeps its wheel.
  if (!w || m_app.m_bComboListOpen || QApplication::activePopupWidget() || (w != this && !isAncestorOf(w))) return false;
  m_pByteAreaPage->Wheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
  return true;
}

QPushButton* CMelvikDlg::Button(int id) const {
  const auto it = m_buttons.find(id);
  return it == m_buttons.end() ? nullptr : it->second;
}

QAction* CMelvikDlg::MenuItem(int id) const {
  QAction* a = id == kFileSave ? m_fileSave : id == kFileLoad ? m_fileLoad : nullptr;
  // An action removed for view only belongs to no menu any more and is reported as absent.
  return a && !a->associatedObjects().isEmpty() ? a : nullptr;
}

void CMelvikDlg::InvalidateBytePage() {
  if (m_pByteAreaPage) m_pByteAreaPage->RefreshHighlights();
}

void CMelvikDlg::EnableTable(bool on) {
  m_tableOn = on;
  // A page not yet built is null, and dynamic_cast of null gives null, so this may run before
  // BuildPages.
  for (QWidget* page : {static_cast<QWidget*>(m_pByteAreaPage), m_pSpecialBitsPage})
    if (auto* p = dynamic_cast<IMelvikPage*>(page)) p->EnableTable(on);
}

void CMelvikDlg::EnableButtons(bool save, bool reset, bool toDefault) {
  // A write in progress holds SAVE and DEFAULT until its read-back ends.
  Button(kSave)->setEnabled(save && !m_writing);
  Button(kDefault)->setEnabled(reset && !m_writing);
  Button(kToDefault)->setEnabled(toDefault);
}

void CMelvikDlg::UpdateButtons() { m_model.UpdateButtons(); }

void CMelvikDlg::Box(const std::wstring& text) { m_ui.Message(text); }

void CMelvikDlg::ShowProgressPage() {
  // The progress page is a plain child of the tab control and not a tab, so the count that
  // BuildPages tests remains zero.
  if (m_pLoadTab) return;
  m_pLoadTab = new CLoadTab(m_tab);
  m_pLoadTab->move(DlgUnitsOf(font()).Rect(0, 1, 0, 0).topLeft());
  m_pLoadTab->show();
}

void CMelvikDlg::Progress(int counter) {
  if (m_pLoadTab) m_pLoadTab->Bar()->setValue(counter);
}

void CMelvikDlg::ShowNoLink() {
  m_ui.Message(m_app.GetResString(41214));
  showMinimized();
}

void CMelvikDlg::SelectTab(int index) {
  QWidget* page = m_tab->widget(index);
  // An index of -1 gives no widget and so clears the flag, which decides whether eventFilter takes
  // the wheel.
  m_bByteAreaSelected = page && page == m_pByteAreaPage;
}

// Also stores the unit text that RefreshPages puts into the window title, so it has to run before
// the first refresh.
void CMelvikDlg::LogRead() {
  m_app.m_unitText = m_procedure->UnitText();
  m_app.Put(L"Melvik v" + m_strVersion + L"\n" + L"Read NVRam: " + m_app.m_unitText +
            CMelvikApp::ImageToText(m_model.m_imageRead));
}

// Runs once, after the unit is known; an existing tab, including an error page, makes it return at
// once.
void CMelvikDlg::BuildPages() {
  if (m_tab->count() > 0) return;
  Button(kReboot)->setEnabled(true);
  const int unitType = static_cast<int>(m_procedure->UnitType());
  const auto text = [this](std::uint32_t id) { return m_app.GetResString(id); };
  auto* bytes = new CByteAreaStructure(
      {m_model, text, unitType,
       [this]() -> std::optional<std::uint16_t> {
         std::uint8_t low = 0, high = 0;
         // Both halves must be known. Low 0x34 and high 0x12 give 0x1234.
         if (!m_link.Values().GetLow(0, low) || !m_link.Values().GetHigh(0, high)) return std::nullopt;
         return static_cast<std::uint16_t>(low | high << 8);
       },
       &m_app.m_bComboListOpen},
      m_tab);
  // Set before addTab: the first tab added becomes current and emits currentChanged, and SelectTab
  // compares the page with this pointer.
  m_pByteAreaPage = bytes;
  m_tab->addTab(m_pByteAreaPage, Q(m_app.GetResString(17046)));
  bytes->SetLabelTexts();
  m_pSpecialBitsPage = new SpecialBitVariablesCustom(
      {m_model, text, [this](const std::wstring& message) { m_ui.Message(message); }, unitType, false}, m_tab);
  m_tab->addTab(m_pSpecialBitsPage, Q(m_app.GetResString(17045)));
  if (m_pLoadTab) m_pLoadTab->hide();
  QWidget* legend = ControlOf(m_pByteAreaPage, kLegend);
  if (m_model.m_bDefaultsValid) {
    // View only keeps its writing buttons away.
    if (m_app.m_access != kAccessViewOnly) Button(kToDefault)->show();
  } else if (legend) {
    legend->hide();
  }
  if (auto* label = qobject_cast<QLabel*>(legend)) label->setText(Q(m_app.GetResString(17322)));
  m_tab->setCurrentIndex(0);
  SelectTab(0);
  LogRead();
  RefreshPages(m_model.m_imageRead);
  QFont bold(QStringLiteral("Liberation Sans"), 16, QFont::Bold);
  m_status->setFont(bold);
  m_fileSave->setEnabled(true);
  m_fileLoad->setEnabled(true);
  if (onPages) onPages();
}

// Ends the start-up for a unit without settings pages. No page pointer is set, so the wheel filter
// and the page loops find nothing to act on, and the file actions and the reboot button are not
// enabled here.
void CMelvikDlg::ShowOnlyPage(QWidget* page) {
  m_tab->addTab(page, QString());
  if (m_pLoadTab) m_pLoadTab->hide();
  m_tab->setCurrentIndex(0);
  SelectTab(0);
  LogRead();
  if (onPages) onPages();
}

void CMelvikDlg::ShowUnsupportedPage() {
  if (m_tab->count() > 0) return;
  m_pErrorPage = new CError(m_tab);
  m_pErrorPage->SetText(m_app.GetResString(17092));
  ShowOnlyPage(m_pErrorPage);
}

void CMelvikDlg::ShowNvramErrorPage() {
  if (m_tab->count() > 0) return;
  // Unlike the unsupported case, no text is set, so CError keeps its own.
  m_pErrorPage = new CError(m_tab);
  ShowOnlyPage(m_pErrorPage);
}

// Shows the given image, which may be the one read or an edited one. The table's state follows
// from the image itself: any value of the table byte other than kTableOn turns the table off, also
// after a file load.
void CMelvikDlg::RefreshPages(const NvramImage& image) {
  setWindowTitle(Q(L"Melvik(" + m_app.GetTitleText() + L") - " + m_app.m_unitText));
  for (QWidget* page : {static_cast<QWidget*>(m_pByteAreaPage), m_pSpecialBitsPage})
    if (auto* p = dynamic_cast<IMelvikPage*>(page)) p->Refresh(image);
  m_model.EnableTable(image[NvramModel::kTableByte] == NvramModel::kTableOn);
  InvalidateBytePage();
  update();
}

void CMelvikDlg::WriteChecked(bool ok, const std::vector<std::size_t>& differing) {
  // Cleared before UpdateButtons, because EnableButtons keeps SAVE and DEFAULT grey while it is
  // set.
  m_writing = false;
  std::wstring bytes;
  // Differing bytes 3 and 26 become " 3 26", which text 17331 takes as its argument.
  for (const std::size_t i : differing) bytes += Format(L" %d", static_cast<int>(i));
  m_status->setText(Q(ok ? m_app.GetResString(17001) : Format(m_app.GetResString(17331).c_str(), bytes.c_str())));
  UpdateButtons();
}

// Checks the access level, then starts the write. The result arrives through WriteChecked, either
// after the read-back or directly when there is none.
void CMelvikDlg::OnSave() {
  if (m_writing) return;
  if (m_app.m_access == kAccessPassword) {
    if (!m_ui.CheckPassword(m_app.m_line.password)) {
      m_ui.Message(m_app.GetResString(17066));
      return;
    }
  } else if (m_app.m_access == kAccessViewOnly) {
    return;
  }
  m_status->clear();
  // Set before WriteImage, so that whatever runs during the write already finds saving and closing
  // blocked; a failed start has to undo it.
  m_writing = true;
  Button(kSave)->setEnabled(false);
  Button(kDefault)->setEnabled(false);
  if (!m_procedure->WriteImage()) {
    m_writing = false;
    UpdateButtons();
    return;
  }
  // Nothing differed: nothing to read back.
  if (!m_procedure->ReadingBack()) WriteChecked(true, {});
}

// Drops the edits and returns to the values last read; the unit's default image plays no part
// here.
void CMelvikDlg::OnDefault() {
  m_model.m_image = m_model.m_imageRead;
  m_app.Put(L"Reset " + m_app.GetTitleText() + CMelvikApp::ImageDiffText(m_model.m_imageRead, m_model.m_image));
  RefreshPages(m_model.m_image);
  UpdateButtons();
}

void CMelvikDlg::OnToDefaultValue() {
  // Works on the edited image only. The unit keeps its values until SAVE.
  m_model.m_image = ToDefaultImage(m_model.m_image, m_model.m_imageDefault);
  m_app.Put(L"Set From Default " + m_app.GetTitleText() +
            CMelvikApp::ImageDiffText(m_model.m_imageRead, m_model.m_image));
  RefreshPages(m_model.m_image);
  UpdateButtons();
}

void CMelvikDlg::OnReboot() {
  // Queued like the commands that arrive from outside, so both pass through customEvent.
  Post(NvramProcedure::kMsgCommand, static_cast<std::uintptr_t>(NvramProcedure::kCmdReboot), 0);
}

void CMelvikDlg::OnFileSave() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const auto chosen = m_ui.SaveFileName(
      OfferedNvramFileName(m_app.m_line, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  if (!chosen) return;
  const std::filesystem::path path = NvramFilePath(*chosen);
  std::error_code ec;
  // Asked about the path that NvramFilePath returns, since that is the file to be written, not
  // necessarily the name chosen.
  if (std::filesystem::exists(path, ec) && !m_ui.Ask(m_app.GetResString(17060), L"Melvik", false)) return;
  // What the unit last reported, not the edits not yet written.
  NvramImage read = m_model.m_imageRead;
  const CDevValues& values = m_link.Values();
  // Word n supplies bytes 2n and 2n + 1, so word 13 holds bytes 26 and 27.
  for (std::size_t n = 0; n < read.size() / 2; ++n) {
    values.GetLow(n, read[2 * n]);
    values.GetHigh(n, read[2 * n + 1]);
  }
  if (const auto error = SaveNvramFile(path, read)) {
    m_ui.Message(path.wstring() + L"\n" + *error, IMelvikUi::Icon::kError);
    return;
  }
  // Only after a successful save do the saved values become the reference that OnDefault restores
  // and OnExit compares with. The edits in m_image are left alone.
  m_model.m_imageRead = read;
  m_app.Put(L"Saving to file " + m_app.GetTitleText() + CMelvikApp::ImageToText(m_model.m_imageRead));
  UpdateButtons();
}

void CMelvikDlg::OnFileLoad() {
  const auto chosen = m_ui.OpenFileName();
  if (!chosen) return;
  // Loads into the edited image and leaves m_imageRead as it was, so loaded values count as
  // unsaved edits until SAVE writes them.
  const NvramFileLoad load = LoadNvramFile(*chosen, m_model.m_image);
  if (load.status == NvramFileLoad::Status::kMissing) return m_ui.Message(m_app.GetResString(17061));
  if (load.status == NvramFileLoad::Status::kFailed)
    return m_ui.Message(chosen->wstring() + L"\n" + load.error, IMelvikUi::Icon::kError);
  m_app.Put(L"Load from file " + m_app.GetTitleText() + CMelvikApp::ImageToText(m_model.m_image));
  RefreshPages(m_model.m_image);
  UpdateButtons();
}

void CMelvikDlg::closeEvent(QCloseEvent* event) {
  // The event is always refused; OnExit decides, and closes through done.
  event->ignore();
  OnExit();
}

void CMelvikDlg::OnExit() {
  // The close box is refused while a write runs.
  if (m_writing) return;
  // Set once the user has agreed or no question was needed, so a further call does not ask again.
  // After a refusal it stays false and the window remains open.
  if (!m_closing) {
    if (ExitAsks(m_app.m_access, m_model.m_image, m_model.m_imageRead) &&
        !m_ui.Ask(m_app.GetResString(17052), m_app.GetResString(17051)))
      return;
    m_closing = true;
  }
  m_link.Stop();
  done(QDialog::Accepted);
}

// Closes without asking about unsaved edits and even during a write, since nothing can reach the
// unit any more.
void CMelvikDlg::OnLinkLost() {
  m_link.Stop();
  m_ui.Message(m_app.GetResString(17166), IMelvikUi::Icon::kError);
  done(QDialog::Accepted);
}

void CMelvikDlg::OnWriteRefused(std::uintptr_t wParam) {
  if (wParam != 0 || m_bWriteRefusedShown) return;
  // Set before the box opens, because further refusals may arrive while it is on screen and must
  // not open another.
  m_bWriteRefusedShown = true;
  m_ui.Message(m_app.GetResString(17302));
  m_model.EnableTable(false);
  m_tableSwitch = false;
  if (auto* bytes = dynamic_cast<CByteAreaStructure*>(m_pByteAreaPage)) bytes->DisableTableSwitch();
}

}  // namespace vexo::nvram
