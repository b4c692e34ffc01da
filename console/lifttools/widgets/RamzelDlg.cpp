/*
 * Puts two buttons over RamzelLogic, whose worker reports back through the IHost methods. A click
 * chooses a file and starts a transfer or, while an action runs, cancels it. Progress and Ended
 * queue their widget work to the dialog's thread, Ask waits there for its answer, and Ended
 * restores the buttons through Idle. The worker calls into this object, so closing and destruction
 * both stop it first.
 */
#include "console/lifttools/widgets/RamzelDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include "common/link/netdoc/Slot.h"
#include "console/model/Lift.h"
#include "platform/paths/Paths.h"

namespace vexo::tooldlg {

namespace {

const QString kSaveText = QStringLiteral("Сохранить NVRAM в файл");
const QString kLoadText = QStringLiteral("Загрузить NVRAM из файла");
const QString kCancelText = QStringLiteral("Отменить");

QPushButton* Button(const QString& text, int id) {
  auto* b = new QPushButton(text);
  b->setObjectName(QString::number(id));
  // Disabled until the check started by the constructor has ended and Idle runs.
  b->setEnabled(false);
  return b;
}

}  // namespace

CRamzelDlg::CRamzelDlg(CLift& lift, ToolRegistry& registry, Parts parts, QWidget* parent)
    : CToolDialog(registry, parts.host, parent), m_lift(lift), m_parts(std::move(parts)) {
  setObjectName(QStringLiteral("Ramzel"));
  // m_ownClock is declared before m_logic and is therefore destroyed after it; keep that order, as
  // the logic is given this clock.
  if (!m_parts.clock) m_ownClock = std::make_unique<LinkClock>();
  // OnUnitAnswers and OnSlotPause use m_logic unchecked, so it is made before the subscription and
  // Attach.
  m_logic = std::make_unique<RamzelLogic>(lift, static_cast<RamzelLogic::IHost&>(*this),
                                          m_parts.clock ? *m_parts.clock : *m_ownClock, m_parts.send);
  m_save = Button(kSaveText, RamzelLogic::kSaveButton);
  m_load = Button(kLoadText, RamzelLogic::kLoadButton);
  auto* row = new QHBoxLayout(this);
  row->addWidget(m_save);
  row->addWidget(m_load);
  connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
  connect(m_load, &QPushButton::clicked, this, [this] { OnLoad(); });
  resize(480, 64);

  // If this throws, the destructor does not run. It therefore comes before Start, while there is
  // no worker to stop.
  Core().Subscribe(static_cast<std::uint32_t>(lift.IdDB));
  Attach();
  setWindowTitle(QString::fromStdWString(m_logic->Title()));
  m_logic->Start(RamzelLogic::kCheck);
}

CRamzelDlg::~CRamzelDlg() {
  // Stopped here in the body, while the members and the IHost overrides the worker calls still
  // exist.
  StopWorker();
  Detach();
}

std::filesystem::path CRamzelDlg::Folder() const {
  return m_parts.folder.empty() ? ProgramDir() / "NVRAM" : m_parts.folder;
}

// While an action runs the button only cancels; the captions come back later, when Ended reaches
// Idle. Otherwise a refused question leaves everything as it was.
void CRamzelDlg::OnSave() {
  if (m_logic->Running()) {
    m_logic->Cancel();
    return;
  }
  if (!m_logic->UnitTableActive() && !Ask(L"NVRAM блока не активна, все равно выгружать ?")) return;
  Transfer(RamzelLogic::kSave, m_save, m_load);
}

void CRamzelDlg::OnLoad() {
  if (m_logic->Running()) {
    m_logic->Cancel();
    return;
  }
  Transfer(RamzelLogic::kLoad, m_load, m_save);
}

void CRamzelDlg::Transfer(RamzelLogic::Action action, QPushButton* cancel, QPushButton* other) {
  const bool save = action == RamzelLogic::kSave;
  std::error_code ec;
  // The error code keeps a folder that cannot be made from throwing; the file choice is offered
  // all the same.
  std::filesystem::create_directories(Folder(), ec);
  const std::wstring title =
      save ? L"Выбор файла для сохранения прочитанной NVRAM" : L"Выбор файла для загрузки NVRAM";
  const std::filesystem::path start = save ? Folder() / m_logic->FileName() : Folder();
  const std::wstring filter = save ? m_logic->SaveFilter() : m_logic->LoadFilter();
  std::optional<std::filesystem::path> path;
  if (m_parts.choose) {
    path = m_parts.choose(title, start, filter, save);
  } else {
    const QString t = QString::fromStdWString(title), s = QString::fromStdWString(start.wstring()),
                  f = QString::fromStdWString(filter);
    // The overwrite question stays on.
    const QString chosen =
        save ? QFileDialog::getSaveFileName(this, t, s, f) : QFileDialog::getOpenFileName(this, t, s, f);
    if (!chosen.isEmpty()) path = std::filesystem::path(chosen.toStdWString());
  }
  // Nothing has been changed on the buttons yet, so a cancelled choice needs no undoing.
  if (!path) return;
  cancel->setText(kCancelText);
  other->setEnabled(false);
  // When Start refuses, Idle takes back the cancel caption and the disabled button set just above.
  if (!m_logic->Start(action, *path)) Idle();
}

void CRamzelDlg::Idle() {
  setWindowTitle(QString::fromStdWString(m_logic->Title()));
  m_save->setText(kSaveText);
  m_save->setEnabled(true);
  m_load->setText(kLoadText);
  // The right is asked again at each return to idle; without a mayLoad callback loading stays
  // disabled.
  m_load->setEnabled(m_parts.mayLoad && m_parts.mayLoad());
}

void CRamzelDlg::OnUnitAnswers() {
  Core().DrainAnswers([this](const CMesLU& mes) { m_logic->OnAnswer(mes); });
}

void CRamzelDlg::OnSlotPause(bool paused, std::intptr_t slot) {
  // Pauses of other slots are ignored; the integer carries the slot's pointer.
  if (reinterpret_cast<CSlot*>(slot) == m_lift.CDev::Slot) m_logic->OnSlotPause(paused);
}

// Close comes first, so that an Ask still waiting in the queue can see Closing() and answer no.
// Joining at once could deadlock, as the worker may be blocked in Ask until this thread handles
// its events.
void CRamzelDlg::StopWorker() {
  m_logic->Close();
  // The worker may still ask the window for a caption or a box: its messages keep flowing.
  while (m_logic->Running()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 128);
    QThread::msleep(1);
  }
  m_logic->Join();
}

void CRamzelDlg::closeEvent(QCloseEvent* event) {
  // StopWorker handles events, so another close can arrive during the wait; this check keeps it
  // from starting a second wait. The buttons are disabled first because clicks would be delivered
  // too.
  if (!m_logic->Closing()) {
    m_save->setEnabled(false);
    m_load->setEnabled(false);
    StopWorker();
  }
  CToolDialog::closeEvent(event);
}

void CRamzelDlg::Progress(const std::wstring& text) {
  QMetaObject::invokeMethod(
      this,
      [this, text] {
        const std::wstring title = m_logic->Title();
        setWindowTitle(QString::fromStdWString(text.empty() ? title : title + L" " + text));
      },
      Qt::QueuedConnection);
}

bool CRamzelDlg::Ask(const std::wstring& question) {
  const auto ask = [this, question] {
    if (m_logic->Closing()) return false;
    if (m_parts.ask) return m_parts.ask(question);
    return QMessageBox::question(this, windowTitle(), QString::fromStdWString(question),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  // OnSave asks from the GUI thread itself, where a blocking queued call would deadlock.
  if (QThread::currentThread() == thread()) return ask();
  bool yes = false;
  // Capturing locals by reference works only because this call blocks until the lambda has run.
  QMetaObject::invokeMethod(
      this, [&yes, &ask] { yes = ask(); }, Qt::BlockingQueuedConnection);
  return yes;
}

void CRamzelDlg::Error(const std::wstring& text) {
  PostLog(m_parts.log, text);
  PostBox(m_parts.errorBox, text);
}

void CRamzelDlg::Log(const std::wstring& line) { PostLog(m_parts.log, line); }

// A failed opening check closes the window; any other end, successful or not, returns to idle.
// Closing() is tested when the queued call runs, since the close may have begun in between.
void CRamzelDlg::Ended(RamzelLogic::Action action, bool ok, bool /*cancelled*/) {
  QMetaObject::invokeMethod(
      this,
      [this, action, ok] {
        if (m_logic->Closing()) return;
        if (action == RamzelLogic::kCheck && !ok) {
          close();
          return;
        }
        Idle();
      },
      Qt::QueuedConnection);
}

}  // namespace vexo::tooldlg
