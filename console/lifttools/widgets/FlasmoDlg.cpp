/*
 * Shows the pages of a lift unit's firmware memory as rows of fields with one button each, and
 * lets the user load, clear or activate them. The decisions lie in FlasmoLogic: the dialog passes
 * it clicks, unit answers and slot pauses, and serves as its host for questions, messages, logging
 * and redrawing. Row and error changes come back as queued calls that read the logic's state only
 * when they run. Functions in Parts, where given, replace the dialog's own boxes, menu and file
 * chooser. The logic must be destroyed before the window, as it holds a reference to it.
 */
#include "console/lifttools/widgets/FlasmoDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>

#include "common/link/log/BaseLog.h"
#include "common/link/netdoc/Slot.h"
#include "console/model/Lift.h"

namespace vexo::tooldlg {

namespace {

// The ids of template 4102 for each row: flag, length, hardware, software, descriptor, button.
struct RowIds {
  // An id of 0 means the row has no such field: row 0, the loader, has neither a length nor a
  // descriptor.
  int flag, length, hardware, software, text, button;
};
// Indexed by page number, so the order of the entries must match the logic's rows.
constexpr RowIds kIds[FlasmoLogic::kRows] = {
    {5048, 0, 5050, 5051, 0, 5049},       {5000, 5001, 5002, 5003, 5004, 5006},
    {5005, 5007, 5008, 5009, 5010, 5011}, {5012, 5013, 5014, 5015, 5016, 5017},
    {5018, 5019, 5020, 5021, 5022, 5023}, {5024, 5025, 5026, 5027, 5028, 5029},
    {5030, 5031, 5032, 5033, 5034, 5035}, {5036, 5037, 5038, 5039, 5040, 5041},
    {5042, 5043, 5044, 5045, 5046, 5047},
};

QLineEdit* Edit(int id, int width) {
  auto* e = new QLineEdit;
  e->setObjectName(QString::number(id));
  e->setReadOnly(true);
  e->setFixedWidth(width);
  return e;
}

}  // namespace

// The base class is initialised before the members, so parts.host is read before parts is moved
// into m_parts.
CFlasmoDlg::CFlasmoDlg(CLift& lift, ToolRegistry& registry, Parts parts, QWidget* parent)
    : CToolDialog(registry, parts.host, parent), m_lift(lift), m_parts(std::move(parts)) {
  setObjectName(QStringLiteral("Flasmo"));
  // A clock of the dialog's own is made only if the caller gave none. It has to exist before the
  // logic, which is handed a reference to the clock.
  if (!m_parts.clock) m_ownClock = std::make_unique<LinkClock>();
  m_logic = std::make_unique<FlasmoLogic>(lift, static_cast<FlasmoLogic::IHost&>(*this),
                                          m_parts.clock ? *m_parts.clock : *m_ownClock, m_parts.send,
                                          m_parts.mayChange);
  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(3);
  const wchar_t* headings[] = {L"Длина файла", L"Аппаратная часть", L"Программная часть", L"Описатель"};
  for (int c = 0; c < 4; ++c) {
    auto* label = new QLabel(QString::fromWCharArray(headings[c]));
    label->setAlignment(Qt::AlignCenter);
    grid->addWidget(label, 0, c + 1);
  }
  for (int p = 0; p < FlasmoLogic::kRows; ++p) {
    const RowIds& ids = kIds[p];
    RowControls& row = m_rowControls[p];
    row.flag = new drivlift::CFlagOutFlasmo(p == 0 ? QStringLiteral("Загрузчик")
                                                   : QStringLiteral("Страница %1").arg(p));
    row.flag->setObjectName(QString::number(ids.flag));
    row.flag->setLayoutDirection(Qt::RightToLeft);  // the text on the left
    row.flag->setEnabled(false);
    grid->addWidget(row.flag, p + 1, 0);
    // For row 0 both pointers stay null, which ShowRow checks before it writes to them.
    if (p != 0) {
      row.length = Edit(ids.length, 90);
      row.text = Edit(ids.text, 110);
      grid->addWidget(row.length, p + 1, 1);
      grid->addWidget(row.text, p + 1, 4);
    }
    row.hardware = Edit(ids.hardware, 90);
    row.software = Edit(ids.software, 90);
    grid->addWidget(row.hardware, p + 1, 2);
    grid->addWidget(row.software, p + 1, 3);
    row.button = new QPushButton(p == 0 ? QStringLiteral("Активировать") : QStringLiteral("Отсутствует"));
    row.button->setObjectName(QString::number(ids.button));
    // The button stays disabled until ShowRow applies a row state that allows it.
    row.button->setEnabled(false);
    row.button->setAutoDefault(false);
    row.button->setMinimumWidth(110);
    grid->addWidget(row.button, p + 1, 5);
    connect(row.button, &QPushButton::clicked, this, [this, p] { OnPageButton(p); });
  }
  m_status = new QTextEdit;
  m_status->setObjectName(QString::number(FlasmoLogic::kStatusBox));
  m_status->setReadOnly(true);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(20);
  font.setBold(true);
  m_status->setFont(font);
  m_status->setFixedHeight(64);
  grid->addWidget(m_status, FlasmoLogic::kRows + 1, 0, 1, 5);
  m_refresh = new QPushButton(QStringLiteral("Обновить"));
  m_refresh->setObjectName(QString::number(FlasmoLogic::kRefreshButton));
  m_refresh->setEnabled(false);
  m_refresh->setAutoDefault(false);
  grid->addWidget(m_refresh, FlasmoLogic::kRows + 1, 5, Qt::AlignTop);
  // The refresh may change the error text, so it is copied to the status box straight afterwards.
  connect(m_refresh, &QPushButton::clicked, this, [this] {
    m_logic->Refresh();
    m_status->setPlainText(QString::fromStdWString(m_logic->ErrorText()));
  });

  // Subscribing and attaching come before Open, so that the window can already receive whatever
  // opening sets off.
  Core().Subscribe(static_cast<std::uint32_t>(lift.IdDB));
  Attach();
  setWindowTitle(QString::fromStdWString(m_logic->Caption()));
  m_logic->Open();
  m_refresh->setEnabled(true);
}

// Detaching comes first, so no further messages are routed to a window whose logic is gone.
CFlasmoDlg::~CFlasmoDlg() {
  Detach();
  // The engines' workers may still post to the window: they are stopped before it goes.
  m_logic.reset();
}

// Copies one row from the logic to its controls. A page outside the table makes at() throw rather
// than write to a wrong row.
void CFlasmoDlg::ShowRow(int page) {
  const FlasmoRow row = m_logic->Row(page);
  RowControls& c = m_rowControls.at(static_cast<std::size_t>(page));
  c.flag->setChecked(row.flag);
  c.flag->setEnabled(row.flagEnabled);
  if (c.length) c.length->setText(QString::fromStdWString(row.length));
  c.hardware->setText(QString::fromStdWString(row.hardware));
  c.software->setText(QString::fromStdWString(row.software));
  if (c.text) c.text->setText(QString::fromStdWString(row.text));
  c.button->setText(QString::fromStdWString(row.button));
  c.button->setEnabled(row.buttonEnabled);
}

// Queued, so it can be called from a worker thread and never redraws inside the caller. The row is
// read when the call runs: two quick changes draw the latest state twice. Qt drops calls still
// pending when the window is destroyed.
void CFlasmoDlg::RowChanged(int page) {
  QMetaObject::invokeMethod(
      this, [this, page] { ShowRow(page); }, Qt::QueuedConnection);
}

void CFlasmoDlg::ErrorChanged() {
  QMetaObject::invokeMethod(
      this, [this] { m_status->setPlainText(QString::fromStdWString(m_logic->ErrorText())); },
      Qt::QueuedConnection);
}

void CFlasmoDlg::CaptionChanged() { setWindowTitle(QString::fromStdWString(m_logic->Caption())); }

// The line is logged in any case, but while the logic is closing no box is raised for it.
void CFlasmoDlg::Report(const std::wstring& text, std::span<const std::uint8_t> bytes) {
  const std::wstring line = CBaseLog::PutHex(text, bytes);
  if (m_parts.log) m_parts.log(line);
  if (m_logic->Closing()) return;
  // After the answers' handler: a box's own loop must not run inside it.
  PostBox(m_parts.errorBox, line);
}

void CFlasmoDlg::Log(const std::wstring& line) {
  if (m_parts.log) m_parts.log(line);
}

// Handles waiting events for at most 128 ms. Clicks and unit answers can therefore be processed
// inside this call, and the logic's state may differ once it returns.
void CFlasmoDlg::Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 128); }

// Any answer other than Yes, including closing the box, counts as a refusal.
bool CFlasmoDlg::Ask(const std::wstring& question) {
  if (m_parts.ask) return m_parts.ask(question);
  return QMessageBox::question(this, windowTitle(), QString::fromStdWString(question),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void CFlasmoDlg::Info(const std::wstring& text) {
  if (m_parts.info)
    m_parts.info(text);
  else
    QMessageBox::information(this, windowTitle(), QString::fromStdWString(text));
}

// The logic maps the page's state to a choice, and the dialog carries it out. The status text is
// refreshed before the switch because the boxes and menus there hold up this method until the user
// answers.
void CFlasmoDlg::OnPageButton(int page) {
  using Choice = FlasmoLogic::Choice;
  const Choice choice = m_logic->PageButton(page);
  m_status->setPlainText(QString::fromStdWString(m_logic->ErrorText()));
  switch (choice) {
    case Choice::Absent:
      Info(L"Страница отсутствует в устройстве");
      break;
    case Choice::AskCancel:
      if (Ask(L"Отменить операцию ?")) m_logic->Engine(page).Cancel();
      break;
    case Choice::Activate:
      m_menuPage = 0;
      Activate(0);
      break;
    case Choice::Clear:
      // The page is remembered because OnMenuCommand receives only the command and takes its page
      // from here.
      m_menuPage = page;
      if (!m_logic->StartClear(page)) Info(L"Страница занята");
      break;
    case Choice::Load:
      m_menuPage = page;
      ChooseAndLoad(page);
      break;
    case Choice::Menu: {
      m_menuPage = page;
      int command = 0;
      if (m_parts.menu) {
        command = m_parts.menu(page);
      } else {
        QMenu menu(this);
        QAction* clear = menu.addAction(QStringLiteral("Очистить страницу"));
        QAction* activate = menu.addAction(QStringLiteral("Активировать"));
        QPushButton* b = m_rowControls[page].button;
        // exec returns null if the menu is dismissed; the command then becomes 0 and nothing is
        // done.
        QAction* chosen = menu.exec(b->mapToGlobal(b->rect().center()));
        command = chosen == clear      ? FlasmoLogic::kCmdClear
                  : chosen == activate ? FlasmoLogic::kCmdActivate
                                       : 0;
      }
      if (command != 0) OnMenuCommand(command);
      break;
    }
    case Choice::Nothing:
      break;
  }
}

void CFlasmoDlg::OnMenuCommand(int command) {
  if (command == FlasmoLogic::kCmdClear) {
    if (!m_logic->StartClear(m_menuPage)) Info(L"Страница занята");
  } else if (command == FlasmoLogic::kCmdActivate) {
    Activate(m_menuPage);
  }
}

// A question is asked only if the logic supplies one; without it the activation starts at once.
// StartActivate returns false while other pages are being worked on, and the user is told so.
void CFlasmoDlg::Activate(int page) {
  if (const auto question = m_logic->ActivationQuestion(); question && !Ask(*question)) return;
  if (!m_logic->StartActivate(page))
    Info(L"Активация не возможна - производятся действия с другими страницами");
}

// Uses the folder from Parts, or the logic's image folder if that is empty. A cancelled choice
// leaves the path unset and starts nothing; a busy page is reported only after a file has been
// chosen.
void CFlasmoDlg::ChooseAndLoad(int page) {
  const std::filesystem::path folder = m_parts.folder.empty() ? FlasmoLogic::ImageFolder() : m_parts.folder;
  const std::wstring title = L"Выбор файла образа загружаемой микропрограммы";
  const std::wstring filter = m_logic->ImageFilter();
  std::optional<std::filesystem::path> path;
  if (m_parts.choose) {
    path = m_parts.choose(title, folder, filter);
  } else {
    QFileDialog dialog(this, QString::fromStdWString(title), QString::fromStdWString(folder.wstring()),
                       QString::fromStdWString(filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      path = std::filesystem::path(dialog.selectedFiles().front().toStdWString());
  }
  if (!path) return;
  if (!m_logic->StartLoad(page, *path)) Info(L"Страница занята");
}

// Hands the answers waiting in the core to the logic, one at a time.
void CFlasmoDlg::OnUnitAnswers() {
  Core().DrainAnswers([this](const CMesLU& mes) { m_logic->OnAnswer(mes); });
}

void CFlasmoDlg::OnSlotPause(bool paused, std::intptr_t slot) {
  // The message carries the slot as a number. It is only compared with this lift's slot, never
  // dereferenced, and pauses of other slots are ignored.
  if (reinterpret_cast<CSlot*>(slot) == m_lift.CDev::Slot) m_logic->OnSlotPause(paused);
}

void CFlasmoDlg::keyPressEvent(QKeyEvent* event) {
  // Escape does not close the window; every other key takes its usual way.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  CToolDialog::keyPressEvent(event);
}

// The Closing() check makes sure the logic is closed only once, even if further close events
// arrive. The refresh button is disabled first so that no new reading can be asked for while
// closing; the base class then handles the event in both cases.
void CFlasmoDlg::closeEvent(QCloseEvent* event) {
  if (!m_logic->Closing()) {
    m_refresh->setEnabled(false);
    m_logic->Close();
  }
  CToolDialog::closeEvent(event);
}

}  // namespace vexo::tooldlg
