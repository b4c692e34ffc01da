/*
 * Runs the compact lift control window: it builds the controls, hands clicks, timer ticks and lift
 * data to the session and the form, and shows what they answer. The session holds the voice link,
 * the timer logic and the closing result; the form decides which buttons and menu items are
 * enabled. Voice actions sample InVoice() first and then call AfterVoiceAction, which compares
 * both states and refreshes the controls through Apply. Scans run on the worker, and their results
 * come back to the GUI thread as a queued ShowResults. EndWith and the destructor both stop the
 * worker before they release the rest.
 */
#include "console/lifttools/widgets/DrivLiftNewDialog.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "console/lifttools/widgets/DrivButtons.h"

namespace vexo::drivlift {

namespace {
QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// The id becomes the object name by which the control can be found. The button is made without a
// parent; the layout it is added to gives it one.
QPushButton* Button(const QString& text, const char* id) {
  auto* button = new QPushButton(text);
  button->setObjectName(QString::fromLatin1(id));
  // No button answers Enter: the window ends only through its closing.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}
}  // namespace

// The session takes this dialog as its timer host and the form works on that session, so the
// session must be constructed before the form; the member order in the header ensures it.
DrivLiftNewDialog::DrivLiftNewDialog(const DrivShortView& view, const DrivSettings& settings,
                                     const DrivRights& rights, const ShortMenuInput& menu,
                                     const DrivShortOptions& options, IDrivServer& server,
                                     IDrivConsole& console, IShortTools& tools, IStateSource* states,
                                     DrivShortActions actions, QWidget* parent)
    : QDialog(parent),
      m_view(view),
      m_options(options),
      m_actions(std::move(actions)),
      m_rights(rights),
      m_console(console),
      m_session(settings, rights, server, console, *this),
      m_form(m_session, rights, menu, tools, console),
      m_source(states),
      m_worker([this] {
        // The worker's callback must not touch widgets, so it only queues ShowResults, which then
        // runs in the thread this dialog belongs to.
        QMetaObject::invokeMethod(
            this, [this] { ShowResults(); }, Qt::QueuedConnection);
      }) {
  // The font has to be set before Build, which measures the floor field and the name box with
  // fontMetrics(). The integer arithmetic rounds down: 9 points become 1350 / 100 = 13.
  if (m_options.enlarged) {
    QFont big = font();
    big.setPointSize(big.pointSize() * 150 / 100);
    setFont(big);
  }
  // The form needs the car fields before Build and Apply ask it for menu texts, the cabin picture
  // and the enabled states.
  m_form.OnCarFields(m_view.car, m_view.intercomOnly, m_view.storedAlarmKind);
  Build();
  Apply();
  if (m_view.hasVideoCmd && m_options.openCamera && m_actions.runVideo) m_actions.runVideo();
  // The first scan is not started here but in timerEvent, when this timer fires after 100 ms.
  SetTimer(kTimerOpen, 100);
}

// The worker is stopped first because its callback captures this dialog. When EndWith has already
// run, m_ended keeps the form from being told of the end a second time.
DrivLiftNewDialog::~DrivLiftNewDialog() {
  m_worker.Stop();
  if (!m_ended) m_form.OnDestroyed();
  m_info.CloseOpen();
}

// Arming an id that is already running replaces its Qt timer, so one window id never has two
// timers. Killing an unknown id does nothing.
void DrivLiftNewDialog::SetTimer(int id, int milliseconds) {
  KillTimer(id);
  m_timerIds[id] = startTimer(milliseconds);
}

void DrivLiftNewDialog::KillTimer(int id) {
  if (const auto found = m_timerIds.find(id); found != m_timerIds.end()) {
    killTimer(found->second);
    m_timerIds.erase(found);
  }
}

// Translates the Qt timer id back to the window's own id, lets the session handle the tick and
// then acts on what changed. Ticks of timers that are not in the map go to QDialog.
void DrivLiftNewDialog::timerEvent(QTimerEvent* event) {
  for (const auto& [id, qtId] : m_timerIds) {
    if (qtId != event->timerId()) continue;
    // The id is copied because OnTimer may set or kill timers through this dialog and so erase the
    // map entry that id refers to. For the same reason the loop returns after the match instead of
    // going on.
    const int window = id;
    const bool wasInVoice = m_session.InVoice();
    // The bars are moved before the session handles the tick, so they show one more than its count
    // at that moment: with 4 seconds counted the bar goes to 5.
    if (window == kTimerTalk && wasInVoice) m_talk->setValue(m_session.TalkSeconds() + 1);
    if (window == kTimerPanel) m_panel->setValue(m_session.PanelSeconds() + 1);
    m_session.OnTimer(window);
    if (window == kTimerOpen) StartScan();
    // The tick itself may have decided the end of the window, so the result is looked at before
    // any control is refreshed.
    if (const auto result = m_session.Result()) {
      EndWith(*result);
      return;
    }
    AfterVoiceAction(wasInVoice);
    return;
  }
  QDialog::timerEvent(event);
}

// Creates the controls, fills them from the first view and connects them. Enabled states that
// depend on the session or the form are left to Apply, which the constructor calls afterwards.
void DrivLiftNewDialog::Build() {
  const DrivSettings& s = m_session.Settings();
  setWindowTitle(Q(m_view.caption));
  auto* root = new QVBoxLayout(this);
  BuildMenu();
  // BuildMenu must have run: the menu's parent is the menu bar it created, and that bar is what
  // the layout takes.
  root->setMenuBar(m_menu->parentWidget());

  auto* top = new QHBoxLayout;
  // The picture gets functions instead of values, so it asks for the current state itself; the
  // dialog only has to call update() after a change.
  m_cabinPicture =
      new CStatusCabin({[this] { return m_session.Settings().unitType; },
                        [this] { return m_session.InVoice(); }, [this] { return m_form.CabinIndex(); }});
  m_cabinPicture->setObjectName(QStringLiteral("1113"));
  m_cabinPicture->setAutoDefault(false);
  m_voice = new CStatusVoice;
  m_voice->setObjectName(QStringLiteral("1118"));
  m_voice->setAutoDefault(false);
  m_statePicture = new QLabel;
  m_statePicture->setObjectName(QStringLiteral("1120"));
  m_statePicture->setFixedSize(20, 20);
  m_floor = new QLineEdit;
  m_floor->setObjectName(QStringLiteral("1115"));
  m_floor->setReadOnly(true);
  // Wide enough for a sample floor text with two-digit numbers, plus 12 pixels for the frame.
  m_floor->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Подвал (12/12)")) + 12);
  m_stop = Button(QStringLiteral("Стоп"), "1119");
  m_map = Button(QStringLiteral("Карта"), "1125");
  m_camera = Button(QStringLiteral("Камера"), "1262");
  m_infoButton = Button(QStringLiteral("i"), "1047");
  m_infoButton->setToolTip(QStringLiteral("Справочные параметры лифта"));
  top->addWidget(m_cabinPicture);
  top->addWidget(m_voice);
  top->addWidget(m_statePicture);
  top->addWidget(m_floor, 1);
  top->addWidget(m_stop);
  top->addWidget(m_map);
  top->addWidget(m_camera);
  top->addWidget(m_infoButton);
  root->addLayout(top);

  m_name = new QPlainTextEdit(Q(m_view.displayName));
  m_name->setObjectName(QStringLiteral("1114"));
  m_name->setReadOnly(true);
  m_name->setMaximumHeight(fontMetrics().lineSpacing() * 3 + 8);
  root->addWidget(m_name);

  auto* voice = new QGridLayout;
  m_cabin = Button(QStringLiteral("Разговор с кабиной"), "1014");
  m_machineRoom = Button(QStringLiteral("Разговор с МП"), "1015");
  m_pit = Button(QStringLiteral("Разговор с приямком"), "1117");
  voice->addWidget(m_cabin, 0, 0);
  voice->addWidget(m_machineRoom, 0, 1);
  voice->addWidget(m_pit, 0, 2);
  m_intercomLabel = new QLabel(QStringLiteral("Разговор с ПУ"));
  m_intercomLabel->setObjectName(QStringLiteral("1107"));
  m_intercoms = new QComboBox;
  m_intercoms->setObjectName(QStringLiteral("1092"));
  for (const auto& [number, name] : m_view.intercoms)
    m_intercoms->addItem(QString::number(number) + QStringLiteral(" ") + Q(name), number);
  // The intercom row appears only if the lift has intercoms and the settings allow the remote
  // link. Apply later relies on this visibility.
  const bool intercoms = !m_view.intercoms.empty() && s.remoteLink;
  m_intercomLabel->setVisible(intercoms);
  m_intercoms->setVisible(intercoms);
  voice->addWidget(m_intercomLabel, 1, 0);
  voice->addWidget(m_intercoms, 1, 1, 1, 2);
  m_end = Button(QStringLiteral("Завершить разговор"), "1016");
  // The caller's shared direction is used when there is one, otherwise the dialog's own.
  // Direction() makes the same choice, so the button and the status picture read one value.
  std::atomic<std::int32_t>& direction = m_options.direction ? *m_options.direction : m_ownDirection;
  // The button's direction is the console's, which the voice link's frames carry.
  m_direct = new CDirectGGS(
      direction, [this] { return m_options.directTalk; },
      [this, held = &direction] {
        // The click handler reads the atomic anew each time, passes the value to the console and
        // only then posts the change to the window.
        m_console.SetTalkDirection(held->load());
        if (m_actions.postDirection) m_actions.postDirection();
      });
  m_direct->setObjectName(QStringLiteral("1038"));
  m_direct->setAutoDefault(false);
  m_direct->setText(QStringLiteral("Слушайте, нажмите чтобы говорить"));
  m_direct->hide();
  voice->addWidget(m_end, 2, 0, 1, 3);
  voice->addWidget(m_direct, 3, 0, 1, 3);
  m_talk = new QProgressBar;
  m_talk->setTextVisible(false);
  m_talk->setObjectName(QStringLiteral("1018"));
  // The lower bound of 1 matters because Qt shows a bar with the range 0 to 0 as a busy indicator.
  m_talk->setRange(0, std::max(1, s.timeGGS));
  m_talk->setValue(0);
  voice->addWidget(m_talk, 4, 0, 1, 3);
  root->addLayout(voice);

  m_states = new QListWidget;
  m_states->setObjectName(QStringLiteral("1013"));
  root->addWidget(m_states, 1);
  m_panel = new QProgressBar;
  m_panel->setTextVisible(false);
  m_panel->setObjectName(QStringLiteral("1037"));
  m_panel->setRange(0, std::max(1, s.timeDriv));
  m_panel->setValue(0);
  root->addWidget(m_panel);

  // Other machines than lifts are stopped at once from here.
  m_stop->setVisible(s.typ != 0);
  m_map->setEnabled(m_view.hasMap);
  m_camera->setEnabled(m_view.hasVideoCmd);
  ApplyStatePicture();
  m_floor->setText(Q(FloorText(m_view.levelName, m_view.level, m_view.levels)));

  // Wraps a voice action so that the link state is sampled before it starts; sampled later,
  // AfterVoiceAction would see no transition and leave the direction button as it was.
  const auto voiceButton = [this](QPushButton* button, auto start) {
    connect(button, &QPushButton::clicked, this, [this, start] {
      const bool was = m_session.InVoice();
      start();
      AfterVoiceAction(was);
    });
  };
  voiceButton(m_cabin, [this] { m_form.StartVoice(kCabin); });
  voiceButton(m_machineRoom, [this] { m_form.StartVoice(kMachineRoom); });
  voiceButton(m_pit, [this] { m_form.StartPit(); });
  voiceButton(m_end, [this] { m_session.EndVoice(); });
  // The activated signal comes from user choices only, and also when the current entry is picked
  // again, so the same intercom can be called twice in a row.
  connect(m_intercoms, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    const bool was = m_session.InVoice();
    const QString text = m_intercoms->itemText(index);
    // The intercom's number is the text's first three characters.
    const int number = text.left(3).trimmed().toInt();
    m_form.StartVoice(static_cast<std::uint32_t>(number), text.toStdWString());
    AfterVoiceAction(was);
  });
  connect(m_stop, &QPushButton::clicked, this, [this] { m_session.Stop(); });
  connect(m_map, &QPushButton::clicked, this, [this] {
    if (m_actions.showMap) m_actions.showMap();
  });
  connect(m_camera, &QPushButton::clicked, this, [this] {
    if (m_actions.runVideo) m_actions.runVideo();
  });
  connect(m_infoButton, &QPushButton::clicked, this, [this] { m_info.Toggle(*this); });
  connect(m_cabinPicture, &QPushButton::clicked, this, [this] {
    if (m_actions.showPanel) m_actions.showPanel();
  });
}

// Adds the items in the order ShortMenuItems gives, where 0 stands for a separator, and files each
// action under its id for Item and Apply.
void DrivLiftNewDialog::BuildMenu() {
  auto* bar = new QMenuBar(this);
  m_menu = bar->addMenu(QStringLiteral("Дополнительно"));
  for (const int id : ShortMenuItems(m_options.fixedReaction)) {
    if (id == 0) {
      m_menu->addSeparator();
      continue;
    }
    QAction* action =
        m_menu->addAction(Q(id == kItemReaction ? m_form.ReactionText() : ShortItemText(id, false)));
    action->setData(id);
    m_items[id] = action;
    connect(action, &QAction::triggered, this, [this, id] {
      const bool was = m_session.InVoice();
      // The form carries out the command and returns whether the window has to close. The reaction
      // item's text is fetched again afterwards because the command may have changed it.
      const bool close = m_form.OnMenu(id, m_view.hasFault);
      if (id == kItemReaction) m_items[id]->setText(Q(m_form.ReactionText()));
      if (close) {
        EndWith(m_session.Result().value_or(kEndClosed));
        return;
      }
      AfterVoiceAction(was);
    });
  }
}

// Returns null for an id the menu was built without, so callers must check.
QAction* DrivLiftNewDialog::Item(int id) const {
  const auto found = m_items.find(id);
  return found == m_items.end() ? nullptr : found->second;
}

// Brings the enabled states, the end button's text and the talk bar in line with the session and
// the form. It changes neither of them and can be called after any event.
void DrivLiftNewDialog::Apply() {
  const ShortVoice v = m_form.VoiceEnabling();
  // The voice buttons wait for the lift's first data.
  m_cabin->setEnabled(v.cabin && m_firstData);
  m_machineRoom->setEnabled(v.machineRoom && m_firstData);
  m_pit->setEnabled(v.pit && m_firstData);
  // isVisibleTo asks whether the box would show along with the window. isVisible would still be
  // false during the constructor, before the window itself is shown.
  if (m_intercoms->isVisibleTo(this)) m_intercoms->setEnabled(v.intercoms && m_firstData);
  m_cabinPicture->setEnabled(v.cabinButton);
  m_cabinPicture->update();
  m_end->setEnabled(m_session.InVoice());
  m_end->setText(m_session.InVoice() ? Q(m_session.EndText()) : QStringLiteral("Завершить разговор"));
  for (const auto& [id, on] : m_form.MenuEnabling(m_options.fixedReaction))
    if (QAction* action = Item(id)) action->setEnabled(on);
  if (!m_session.InVoice()) m_talk->setValue(0);
}

// Reacts only to a change of the link state: a start shows the direction button and reports the
// direction to the form, an end hides it and returns the focus to the state list. The status
// picture and Apply follow in every case, since the form's answers may differ without a
// transition.
void DrivLiftNewDialog::AfterVoiceAction(bool wasInVoice) {
  const bool now = m_session.InVoice();
  if (now && !wasInVoice) {
    // The detector switches the direction itself: no button for it then.
    m_direct->setVisible(!m_options.useVAD);
    m_form.OnDirection(Direction());
  } else if (!now && wasInVoice) {
    m_direct->hide();
    m_form.OnVoiceOff();
    m_states->setFocus();
  }
  m_voice->SetState(m_form.VoiceStatus());
  Apply();
}

std::int32_t DrivLiftNewDialog::Direction() const {
  return (m_options.direction ? *m_options.direction : m_ownDirection).load();
}

void DrivLiftNewDialog::ApplyStatePicture() {
  if (m_actions.picture) m_statePicture->setPixmap(m_actions.picture(m_view.statePicture).scaled(20, 20));
}

// m_firstData has to be set before Apply, which keeps the voice buttons disabled until then. The
// floor text and the form's car fields are not touched here; they change through ShowFloor and
// ShowCar.
void DrivLiftNewDialog::ShowData(const DrivShortView& view) {
  m_view = view;
  m_firstData = true;
  ApplyStatePicture();
  StartScan();
  Apply();
}

void DrivLiftNewDialog::ShowFloor(const std::wstring& levelName, std::int32_t level, std::int32_t levels) {
  m_view.levelName = levelName;
  m_view.level = level;
  m_view.levels = levels;
  m_floor->setText(Q(FloorText(levelName, level, levels)));
}

void DrivLiftNewDialog::ShowCar(const CarFields& car, bool intercomOnly, std::int32_t storedAlarmKind) {
  m_view.car = car;
  m_form.OnCarFields(car, intercomOnly, storedAlarmKind);
  m_cabinPicture->update();
}

void DrivLiftNewDialog::OnDirection() {
  m_form.OnDirection(Direction());
  m_voice->SetState(m_form.VoiceStatus());
}

// The form turns the direction and the speech count into a status, so it must be told before the
// status is read back for the picture.
void DrivLiftNewDialog::OnDetector(std::uintptr_t speechFrames) {
  m_form.OnDetector(Direction(), speechFrames);
  m_voice->SetState(m_form.VoiceStatus());
}

void DrivLiftNewDialog::OnVoiceFailed() {
  const bool was = m_session.InVoice();
  m_session.OnVoiceFailed();
  AfterVoiceAction(was);
}

// Without a state source there is no scan and the list stays empty.
void DrivLiftNewDialog::StartScan() {
  if (m_source) m_worker.Start(*m_source, m_view.lastState, m_view.carState);
}

// A queued call can still arrive while the worker is being stopped; it is dropped then. Otherwise
// the new states are merged into the kept rows and the list is rebuilt from all of them.
void DrivLiftNewDialog::ShowResults() {
  if (m_worker.Stopping()) return;
  const UpdateResult result = m_worker.Take();
  MergeRows(m_rows, result.states);
  m_states->clear();
  for (const StateRow& row : m_rows) m_states->addItem(Q(row.text));
  setWindowTitle(Q(m_view.caption));
}

// The session may refuse to close, and then the window stays open. If it agrees without giving a
// result, kEndClosed is used.
void DrivLiftNewDialog::TryClose() {
  if (m_session.InVoice()) return;  // the link must be ended first
  if (m_session.Close()) EndWith(m_session.Result().value_or(kEndClosed));
}

// Ends the window once; later calls return at the guard. The worker and the timers are stopped
// before the form is told and done() is called, so no tick or scan works on a finished dialog.
void DrivLiftNewDialog::EndWith(int code) {
  if (m_ended) return;
  m_ended = true;
  m_worker.Stop();
  for (auto it = m_timerIds.begin(); it != m_timerIds.end();) {
    killTimer(it->second);
    it = m_timerIds.erase(it);
  }
  m_info.CloseOpen();
  m_form.OnDestroyed();
  done(code);
}

// QDialog sends its close box here too and ignores the close event if the window is still visible
// afterwards, so a refusal in TryClose keeps it open.
void DrivLiftNewDialog::reject() { TryClose(); }

void DrivLiftNewDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();  // Enter never ends this window
      return;
    case Qt::Key_Escape:
      TryClose();
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

}  // namespace vexo::drivlift
