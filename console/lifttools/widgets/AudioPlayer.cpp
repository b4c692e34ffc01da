/*
 * Lets the user pick a period, fetch the lift's conversations for it, and play or save one. Select
 * asks for the headers and fills the list; the list then calls back into this dialog to start the
 * player or recorder and to send messages. ShowRunning starts a timer, whose ticks ask m_core for
 * the position until it has none, and then the button returns to its play face. Closing is refused
 * while m_core forbids it.
 */
#include "console/lifttools/widgets/AudioPlayer.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include "common/link/errors/ErrorXML.h"

namespace {

// A date without parts, such as a null one, becomes the present moment, so the edits show
// something usable.
QDateTime ToQt(const vexo::OleDate& date) {
  const auto p = date.ToParts();
  if (!p) return QDateTime::currentDateTime();
  return QDateTime(QDate(p->year, p->month, p->day), QTime(p->hour, p->minute, p->second));
}

vexo::OleDate FromQt(const QDateTime& t) {
  return vexo::OleDate::FromParts(t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                                  t.time().minute(), t.time().second());
}

// The button's two faces: a green triangle to play, a red square to stop.
QIcon DrawIcon(bool stop) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 40, 40), 1.5));
  if (stop) {
    p.setBrush(QColor(200, 30, 30));
    p.drawRoundedRect(QRectF(7, 7, 18, 18), 2, 2);
  } else {
    p.setBrush(QColor(30, 160, 50));
    const QPointF triangle[] = {{9, 5}, {27, 16}, {9, 27}};
    p.drawPolygon(triangle, 3);
  }
  return QIcon(pixmap);
}

}  // namespace

// m_core is filled from m_parts, not from the moved-from argument, so m_parts must stay declared
// before it. The answers table belongs to the caller and is emptied here, so headers of an earlier
// dialog don't show up.
CAudioPlayer::CAudioPlayer(Parts parts, QWidget* parent)
    : QDialog(parent),
      m_parts(std::move(parts)),
      m_core({m_parts.lift, m_parts.play, m_parts.save, m_parts.put}) {
  setWindowTitle(QString::fromStdWString(vexo::ConversationsTitle(m_parts.liftName)));
  m_parts.answers->clear();
  m_start = new QDateTimeEdit(this);
  m_end = new QDateTimeEdit(this);
  for (QDateTimeEdit* edit : {m_start, m_end}) {
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    edit->setCalendarPopup(true);
  }
  m_select = new QPushButton(QStringLiteral("Отобрать"), this);
  m_list = new CListVoice(*m_parts.answers, *this, this);
  m_list->SetAskPath([this](const QString& name) { return CListVoice::AskSavePath(this, name); });
  m_progress = new QProgressBar(this);
  m_progress->setTextVisible(false);
  m_playButton = new QToolButton(this);
  m_playButton->setIconSize(QSize(24, 24));
  m_playButton->setAutoRaise(false);
  SetIcon(false);
  m_playButton->setEnabled(false);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Период:"), this), 0, 0);
  grid->addWidget(m_start, 0, 1);
  grid->addWidget(m_end, 0, 2);
  grid->addWidget(m_select, 0, 3);
  grid->addWidget(m_list, 1, 0, 1, 4);
  grid->addWidget(m_progress, 2, 0, 1, 3);
  grid->addWidget(m_playButton, 2, 3, Qt::AlignRight);
  resize(420, 320);

  // Set before the change signals are connected, so the first period doesn't run their handlers.
  SetPeriod(m_parts.from, m_parts.to);
  m_select->setEnabled(true);
  connect(m_start, &QDateTimeEdit::dateTimeChanged, this, [this] { m_select->setEnabled(true); });
  connect(m_end, &QDateTimeEdit::dateTimeChanged, this, [this] { m_select->setEnabled(true); });
  connect(m_select, &QPushButton::clicked, this, [this] { Select(); });
  connect(m_playButton, &QToolButton::clicked, this, [this] { PlayOrStop(); });
  for (QTimer* timer : {&m_playTimer, &m_saveTimer}) timer->setInterval(kTimerMs);
  connect(&m_playTimer, &QTimer::timeout, this, [this] { OnTimer(kTimerPlay); });
  connect(&m_saveTimer, &QTimer::timeout, this, [this] { OnTimer(kTimerSave); });
}

// The list is a child widget, deleted later by the base destructor, so it can still be asked for
// its current entry here.
CAudioPlayer::~CAudioPlayer() { m_core.End(m_list->Current().Id()); }

void CAudioPlayer::SetPeriod(const vexo::OleDate& from, const vexo::OleDate& to) {
  m_start->setDateTime(ToQt(from));
  m_end->setDateTime(ToQt(to));
}

// A refused period or a failed request returns early with the button still enabled, so the user
// can try again. After a successful request it stays off until either date changes.
void CAudioPlayer::Select() {
  const vexo::OleDate from = FromQt(m_start->dateTime());
  const vexo::OleDate to = FromQt(m_end->dateTime());
  if (const auto refusal = vexo::PeriodError(from, to))
    return m_parts.warn(QString::fromStdWString(*refusal));
  try {
    m_parts.requestList(from, to);
  } catch (const ErrorXML& e) {
    return m_parts.reportError(e.Text(), e.Code());
  }
  m_select->setEnabled(false);
  m_playButton->setEnabled(false);
  m_list->Fill();
}

void CAudioPlayer::PlayOrStop() {
  // StopRunning returns false when it had nothing to stop, and the click then means play. The
  // timer isn't stopped here; OnTimer does that.
  if (!m_core.StopRunning(m_list->Current().Id())) return m_list->Play();
  ShowPlayButton();
}

// An empty position means the run is over: the bar goes back to 0 and the timer stops. Any number
// other than kTimerPlay counts as the save timer.
void CAudioPlayer::OnTimer(int timer) {
  if (const auto position = m_core.Tick(timer)) return m_progress->setValue(static_cast<int>(*position));
  m_progress->setValue(0);
  (timer == kTimerPlay ? m_playTimer : m_saveTimer).stop();
  ShowPlayButton();
}

bool CAudioPlayer::TimerActive(int timer) const {
  return (timer == kTimerPlay ? m_playTimer : m_saveTimer).isActive();
}

void CAudioPlayer::ShowPlayButton() {
  SetIcon(false);
  m_playButton->setEnabled(true);
}

void CAudioPlayer::StartRecorder(const std::wstring& path) {
  m_parts.save->Start(std::filesystem::path(path));
}

void CAudioPlayer::ShowRunning(std::uint32_t frames, int timer) {
  SetIcon(true);
  m_playButton->setEnabled(true);
  // One step per frame, so with 50 frames a position of 25 is half the bar. With 0 frames Qt draws
  // a busy bar instead.
  m_progress->setRange(0, static_cast<int>(frames));
  m_progress->setValue(0);
  (timer == kTimerPlay ? m_playTimer : m_saveTimer).start();
}

void CAudioPlayer::reject() {
  if (!m_core.MayClose()) {
    if (m_parts.beep) m_parts.beep();
    return;
  }
  // The destructor calls End again after this, so End has to bear a second call.
  m_core.End(m_list->Current().Id());
  QDialog::reject();
}

void CAudioPlayer::SetIcon(bool stop) {
  // Kept beside the icon because a drawn QIcon can't be asked which face it shows; ShowsStopIcon
  // reads this.
  m_stopShown = stop;
  m_playButton->setIcon(DrawIcon(stop));
}
