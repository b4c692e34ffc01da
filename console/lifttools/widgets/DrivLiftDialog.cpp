/*
 * Builds and runs the full lift control window: it lays out the widgets, passes clicks, keys and
 * timer ticks to m_session, and shows what the session allows. m_view holds the lift's latest
 * data; ShowData replaces it whole and then refreshes the widgets from it. Apply copies the
 * session's current enabling onto the controls, so it runs after actions that may change the
 * session's state. A background worker scans the states, and its results come back through the
 * event loop to ShowResults. When the session has a result, EndWith stops the worker and the
 * timers before it closes the dialog with that code.
 */
#include "console/lifttools/widgets/DrivLiftDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "console/lifttools/widgets/DrivButtons.h"

namespace vexo::drivlift {

namespace {
// Stands in the order of m_lamps.shortForm: Build labels flag i with entry i and ApplyLamps checks
// flag i from lamp i, so a name moved here would sit beside another sensor's state.
const char* const kShortNames[14] = {"ВП",  "СТОП1", "СТОП2", "ДК1", "ДК2",   "РКД",  "РОД",
                                     "РЗД", "РД",    "АБЛ",   "МП",  "ВЫЗОВ", "УКСЛ", "ДШ"};

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// The tips follow the tab order, tip i going to m_tabs[i]. Two of them carry the machine's type
// word, so the array is built for the given type rather than kept as a constant.
std::array<QString, 11> TabTips(std::int32_t typ) {
  const QString type = Q(TypText(typ));
  return {QStringLiteral("Вызов диспетчера"),
          QStringLiteral("Пожарная опасность"),
          QStringLiteral("Машинное помещение"),
          QStringLiteral("Проникновение в шахту"),
          QStringLiteral("Кнопка СТОП"),
          QStringLiteral("Открыты двери кабины"),
          type + QStringLiteral(" отключен"),
          QStringLiteral("Простой ") + type,
          QStringLiteral("Неисправность ЛБ"),
          QStringLiteral("Нет связи"),
          QStringLiteral("Информация станции управления")};
}

// Decides by unit type alone; ApplyOutputs combines it with the rights and the voice state. Type
// 13, for example, is not in the set, so its output buttons stay disabled whatever ViewOutput
// says.
bool HasOutputs(std::int32_t unitType) { return unitType == 11 || unitType == 12 || unitType == 14; }

// The output's state picture: a lit lamp while on, a dark one while off.
QPixmap OutputPicture(bool on) {
  QPixmap picture(20, 20);
  // A new QPixmap has undefined contents, so it is cleared before drawing; the corners around the
  // circle then let the window show through. The size of 20 by 20 matches the icon labels made in
  // Build.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(on ? QColor(255, 200, 0) : QColor(90, 90, 90));
  painter.drawEllipse(QRect(2, 2, 15, 15));
  return picture;
}

QString ToolText(int command) {
  switch (command) {
    case kToolStation:
      return QStringLiteral("Взаимодействие со станцией управления");
    case kToolKeypad:
      return QStringLiteral("Взаимодействие с лифтовым блоком");
    case kToolSettings:
      return QStringLiteral("Настройки лифтового блока");
    default:
      return QStringLiteral("Датчики");
  }
}

// The lift menus' numbers of the window's other tools.
constexpr int kCmdCamera = 1262, kCmdOperMsg = 32778, kCmdServiceRequest = 34269, kCmdMap = 34330,
              kCmdPanel = 32823;

// Gives fixed question marks for a date that can't be split or lies before 2000, so an unset time
// is not shown as a real one. Otherwise each part is padded to two digits: 9 h 5 min 7 s gives
// 09:05:07.
QString TimeText(const OleDate& date) {
  const auto parts = date.ToParts();
  if (!parts || parts->year < 2000) return QStringLiteral("??:??:??");
  return QStringLiteral("%1:%2:%3")
      .arg(parts->hour, 2, 10, QChar('0'))
      .arg(parts->minute, 2, 10, QChar('0'))
      .arg(parts->second, 2, 10, QChar('0'));
}
}  // namespace

// The session takes this dialog by reference, so the two live and end together. Build must come
// before Apply, which uses the widgets without checking that they exist. The first tick, 100 ms
// later, does the start-up work in timerEvent.
DrivLiftDialog::DrivLiftDialog(const DrivLiftView& view, const DrivSettings& settings,
                               const DrivRights& rights, IDrivServer& server, IDrivConsole& console,
                               IStateSource* states, QWidget* parent)
    : QDialog(parent),
      m_view(view),
      m_rights(rights),
      m_session(settings, rights, server, console, *this),
      m_source(states),
      m_worker([this] {
        // Posting the call makes ShowResults run in the dialog's own thread, where the widgets may
        // be touched, and the worker doesn't wait for it. A posted call can therefore arrive after
        // the worker was stopped, which ShowResults checks.
        QMetaObject::invokeMethod(
            this, [this] { ShowResults(); }, Qt::QueuedConnection);
      }),
      m_console(console) {
  m_session.InitReaction(view.onlyCall);
  m_mainDriveTime = view.mainDrive;
  m_doorDriveTime = view.doorDrive;
  Build();
  Apply();
  SetTimer(kTimerOpen, 100);
}

DrivLiftDialog::~DrivLiftDialog() {
  // The worker goes first because its callback captures this dialog.
  m_worker.Stop();
  m_session.OnDestroy();
  m_infoToggle.CloseOpen();
}

// Restarts a timer that is already running: the old Qt timer is killed first, otherwise it would
// go on ticking with no entry left in m_timerIds to stop it by.
void DrivLiftDialog::SetTimer(int id, int milliseconds) {
  KillTimer(id);
  m_timerIds[id] = startTimer(milliseconds);
}

// An id that is not running is ignored, so callers needn't know whether the timer was started.
void DrivLiftDialog::KillTimer(int id) {
  if (const auto found = m_timerIds.find(id); found != m_timerIds.end()) {
    killTimer(found->second);
    m_timerIds.erase(found);
  }
}

// Translates Qt's timer id back to the window's own number through m_timerIds, lets the session
// handle the tick, then ends the window or refreshes it. It returns straight after the match, so
// the loop never goes on over a map that the handling may have changed.
void DrivLiftDialog::timerEvent(QTimerEvent* event) {
  for (const auto& [id, qtId] : m_timerIds) {
    if (qtId != event->timerId()) continue;
    // Copied because id refers into m_timerIds, and a KillTimer during OnTimer would destroy the
    // entry while the number is still needed below.
    const int window = id;
    // The bars are set before OnTimer runs and show the session's count plus one: 4 seconds show
    // as 5. QProgressBar ignores a value above its maximum, so with a limit of 30 a value of 31
    // leaves the bar full.
    if (window == kTimerTalk && m_session.InVoice()) m_talk->setValue(m_session.TalkSeconds() + 1);
    if (window == kTimerPanel) m_panel->setValue(m_session.PanelSeconds() + 1);
    m_session.OnTimer(window);
    if (window == kTimerOpen) {
      m_camera->setEnabled(m_view.hasVideoCmd);
      if (m_view.hasVideoCmd && m_session.Settings().openCamera) OpenTool(kCmdCamera);
      StartScan();
    }
    // A tick can end the window. EndWith also stops a scan that the start-up branch above has just
    // begun.
    if (const auto result = m_session.Result()) EndWith(*result);
    Apply();
    return;
  }
  // Timers that are not in the map belong to Qt or the base class.
  QDialog::timerEvent(event);
}

void DrivLiftDialog::Build() {
  const DrivSettings& s = m_session.Settings();
  // Enlarges the font by half in whole numbers: 9 points become 13. A font set in pixels reports a
  // point size of -1, hence the second branch.
  if (s.enlarged) {
    QFont large = font();
    if (large.pointSize() > 0)
      large.setPointSize(large.pointSize() * 150 / 100);
    else
      large.setPixelSize(large.pixelSize() * 150 / 100);
    setFont(large);
  }
  auto* root = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  root->addLayout(left, 1);

  auto* strip = new QHBoxLayout;
  const auto tips = TabTips(s.typ);
  for (std::size_t i = 0; i < m_tabs.size(); ++i) {
    m_tabs[i] = new QLabel(QStringLiteral("0"));
    m_tabs[i]->setToolTip(tips[i]);
    m_tabs[i]->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_tabs[i]->setAlignment(Qt::AlignCenter);
    strip->addWidget(m_tabs[i]);
  }
  left->addLayout(strip);
  m_states = new QListWidget;
  left->addWidget(m_states, 1);
  auto* timeRow = new QHBoxLayout;
  timeRow->addWidget(new QLabel(QStringLiteral("Состояние на")));
  m_stateTime = new QLineEdit;
  m_stateTime->setReadOnly(true);
  timeRow->addWidget(m_stateTime);
  m_version = new QLineEdit;
  m_version->setReadOnly(true);
  timeRow->addWidget(m_version);
  left->addLayout(timeRow);

  auto* voice = new QGridLayout;
  m_cabin = new QPushButton(QStringLiteral("Вкл.ГГС с лифтом"));
  m_machineRoom = new QPushButton(QStringLiteral("Вкл.ГГС с МП"));
  m_end = new QPushButton(QStringLiteral("Выключить ГГС"));
  m_talk = new QProgressBar;
  // The lower bound of 1 matters: a QProgressBar with the range 0 to 0 turns into an endless busy
  // indicator. The panel's bar below does the same.
  m_talk->setRange(0, std::max(1, s.timeGGS));
  m_talk->setValue(0);
  m_panel = new QProgressBar;
  m_panel->setRange(0, std::max(1, s.timeDriv));
  m_panel->setValue(0);
  voice->addWidget(m_cabin, 0, 0);
  voice->addWidget(m_machineRoom, 0, 1);
  voice->addWidget(m_end, 0, 2);
  voice->addWidget(m_talk, 1, 0, 1, 3);
  m_intercoms = new QComboBox;
  for (const auto& [number, name] : m_view.intercoms)
    m_intercoms->addItem(QString::number(number) + QStringLiteral(" ") + Q(name), number);
  m_intercoms->setVisible(!m_view.intercoms.empty() && s.remoteLink);
  voice->addWidget(m_intercoms, 2, 0, 1, 3);
  // The functions read m_view when the meter paints, not now, so ShowLevel and ShowData need only
  // replace the values and the next repaint picks them up.
  m_level = new CLevelGGS({[this] { return m_view.level.level; }, [this] { return m_view.level.valid; },
                           [this] { return m_view.level.second; }, [this] { return m_view.levelRight; }});
  m_level->setMinimumHeight(48);
  voice->addWidget(m_level, 3, 0, 1, 3);
  // The direct-talk button takes the meter's place during a sound-card link.
  m_direct = new CDirectGGS(
      m_direction, [this] { return m_session.Settings().directTalk; },
      [this] { m_console.SetTalkDirection(m_direction.load()); });
  m_direct->setMinimumHeight(48);
  // The button shares the grid cell with the meter, so just one of them may be visible; Apply
  // switches between them.
  m_direct->hide();
  voice->addWidget(m_direct, 3, 0, 1, 3);
  left->addLayout(voice);

  auto* commands = new QHBoxLayout;
  m_commands = new QComboBox;
  // The items keep the order of Commands(), because Execute is given the row's index and not its
  // text.
  for (const auto& item : m_session.Commands()) m_commands->addItem(Q(item));
  m_execute = new QPushButton(QStringLiteral("Выполнить"));
  commands->addWidget(m_commands, 1);
  commands->addWidget(m_execute);
  left->addLayout(commands);
  auto* buttons = new QGridLayout;
  m_postpone = new QPushButton(QStringLiteral("Отложить обслуживание"));
  m_reset = new QPushButton(QStringLiteral("Сброс неисправностей"));
  m_refresh = new QPushButton(QStringLiteral("Обновить состояние"));
  m_stop = new QPushButton(QStringLiteral("Стоп"));
  m_reaction = new QPushButton(Q(DrivSession::ReactionText(m_view.onlyCall)));
  m_close = new QPushButton(QStringLiteral("Закрыть"));
  buttons->addWidget(m_postpone, 0, 0);
  buttons->addWidget(m_reset, 0, 1);
  buttons->addWidget(m_refresh, 1, 0);
  buttons->addWidget(m_stop, 1, 0);
  buttons->addWidget(m_reaction, 1, 1);
  buttons->addWidget(m_panel, 2, 0);
  buttons->addWidget(m_close, 2, 1);
  left->addLayout(buttons);
  // The refresh and the stop share one place: a lift is refreshed, other machines are stopped.
  m_stop->setVisible(s.typ != 0);
  m_refresh->setVisible(s.typ == 0);

  auto* drives = new QGridLayout;
  m_mainDrive = new QLineEdit;
  m_mainDrive->setReadOnly(true);
  m_mainDriveLabel = new QLabel(QStringLiteral("-зафиксировано включение ГП"));
  m_doorDrive = new QLineEdit;
  m_doorDrive->setReadOnly(true);
  m_doorDriveLabel = new QLabel(QStringLiteral("-зафиксировано включение ПД"));
  drives->addWidget(m_mainDrive, 0, 0);
  drives->addWidget(m_mainDriveLabel, 0, 1);
  drives->addWidget(m_doorDrive, 1, 0);
  drives->addWidget(m_doorDriveLabel, 1, 1);
  left->addLayout(drives);

  auto* extraBox = new QGroupBox(QStringLiteral("Дополнительные входы"));
  auto* extraRow = new QHBoxLayout(extraBox);
  for (std::size_t i = 0; i < m_extra.size(); ++i) {
    const bool defined = m_view.extraDefined[i];
    // An undefined or unnamed input gets a numbered name instead: index 0 becomes User1. The flags
    // start disabled and Apply decides when they may be enabled.
    m_extra[i] = new CFlagOut(defined && !m_view.extraNames[i].empty() ? Q(m_view.extraNames[i])
                                                                       : QStringLiteral("User%1").arg(i + 1));
    m_extra[i]->setEnabled(false);
    extraRow->addWidget(m_extra[i]);
  }
  m_extraBox = extraBox;
  left->addWidget(extraBox);

  auto* outputs = new QHBoxLayout;
  for (std::size_t i = 0; i < m_outputs.size(); ++i) {
    m_outputIcons[i] = new QLabel;
    m_outputIcons[i]->setFixedSize(20, 20);
    // Index 0 is output 1 and index 1 is output 4. The click handler and ApplyOutputs use the same
    // pairing with m_lamps.out1 and m_lamps.out4.
    m_outputs[i] = new QPushButton(i == 0 ? QStringLiteral("Выход 1") : QStringLiteral("Выход 4"));
    outputs->addWidget(m_outputIcons[i]);
    outputs->addWidget(m_outputs[i], 1);
  }
  left->addLayout(outputs);

  auto* tools = new QHBoxLayout;
  m_terminal = new QPushButton(QStringLiteral("Терминал"));
  m_camera = new QPushButton(QStringLiteral("Камера"));
  m_info = new QPushButton(QStringLiteral("Информация"));
  m_message = new QPushButton(QStringLiteral("Сообщение"));
  m_videoPhone = new QPushButton(QStringLiteral("Видеотелефон"));
  for (QPushButton* b : {m_terminal, m_camera, m_info, m_message, m_videoPhone}) tools->addWidget(b);
  left->addLayout(tools);
  m_info->setObjectName(QStringLiteral("1047"));
  m_info->setToolTip(QStringLiteral("Справочные параметры лифта"));
  m_message->setEnabled(m_console.CanOpenTool(m_view.serviceRequest ? kCmdServiceRequest : kCmdOperMsg));
  m_camera->setEnabled(false);  // until the window's start-up knows the lift's camera
  m_videoPhone->setVisible(VideoPhoneShown(m_view.hasVideoPhone, m_rights.Holds(kRightVoice)));

  m_menu = new QMenuBar(this);
  QMenu* more = m_menu->addMenu(QStringLiteral("Дополнительно"));
  QAction* panel = more->addAction(QStringLiteral("Показать динамику работы данного лифта"));
  panel->setEnabled(m_console.CanOpenTool(kCmdPanel));
  m_mapAction = more->addAction(QStringLiteral("Расположение на карте"));
  m_mapAction->setEnabled(m_view.hasMapPosition && m_console.CanOpenTool(kCmdMap));
  more->addSeparator();
  m_shortFormAction = more->addAction(QStringLiteral("Перейти на сокращённую форму окна управления"));
  m_shortFormAction->setObjectName(QStringLiteral("34314"));
  root->setMenuBar(m_menu);
  connect(panel, &QAction::triggered, this, [this] { OpenTool(kCmdPanel); });
  connect(m_mapAction, &QAction::triggered, this, [this] { OpenTool(kCmdMap); });
  connect(m_shortFormAction, &QAction::triggered, this, [this] {
    // A true return is taken to mean that the session has set its result, which is read here
    // without a check. The handlers for postponing, resetting and closing rely on the same rule.
    if (m_session.SwitchToShortForm()) EndWith(*m_session.Result());
  });

  auto* shortBox = new QGroupBox(QStringLiteral("Датчики ЛБ:"));
  auto* shortGrid = new QVBoxLayout(shortBox);
  for (std::size_t i = 0; i < m_short.size(); ++i) {
    m_short[i] = new CFlagOut(QString::fromUtf8(kShortNames[i]));
    shortGrid->addWidget(m_short[i]);
  }
  m_shortBox = shortBox;
  root->addWidget(shortBox);
  auto* inputBox = new QGroupBox(QStringLiteral("Датчики ЛБ ДВТ:"));
  auto* inputGrid = new QGridLayout(inputBox);
  for (std::size_t i = 0; i < m_inputs.size(); ++i) {
    m_inputs[i] = new CFlagOut(QStringLiteral("D%1").arg(i + 1));
    // Fills columns of 18 rows from the top: index 20, labelled D21, goes to row 2 of column 1,
    // both counted from 0.
    inputGrid->addWidget(m_inputs[i], static_cast<int>(i % 18), static_cast<int>(i / 18));
  }
  m_inputBox = inputBox;
  root->addWidget(inputBox);
  // Both boxes are built and filled, and the unit type the window was opened with decides which
  // one is seen. ApplyLamps updates the flags in both, hidden or not.
  const bool inputs = m_view.sensors.unitType == kUnitInputs;
  shortBox->setVisible(!inputs);
  inputBox->setVisible(inputs);

  connect(m_cabin, &QPushButton::clicked, this, [this] {
    m_session.StartVoice(kCabin);
    Apply();
    // Moves the keyboard focus off the button, so that a following Space goes to the list and
    // doesn't press the button again.
    m_states->setFocus();
  });
  connect(m_machineRoom, &QPushButton::clicked, this, [this] {
    m_session.StartVoice(kMachineRoom);
    Apply();
  });
  // The activated signal comes from the operator's choice alone, even when the same entry is
  // picked again, so filling the list in code starts no link.
  connect(m_intercoms, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    const std::wstring text = m_intercoms->itemText(index).toStdWString();
    // The intercom's number is the text's first three characters.
    const int number = m_intercoms->itemText(index).left(3).trimmed().toInt();
    m_session.StartVoice(static_cast<std::uint32_t>(number), text);
    Apply();
  });
  connect(m_end, &QPushButton::clicked, this, [this] {
    m_session.EndVoice();
    Apply();
  });
  connect(m_execute, &QPushButton::clicked, this, [this] {
    m_session.Execute(m_commands->currentIndex());
    // Executing a command may end the window, so the result is checked after each one.
    if (const auto result = m_session.Result()) EndWith(*result);
    Apply();
  });
  connect(m_postpone, &QPushButton::clicked, this, [this] {
    if (m_session.Postpone(m_view.hasFault)) EndWith(*m_session.Result());
  });
  connect(m_reset, &QPushButton::clicked, this, [this] {
    if (m_session.ResetFaults()) EndWith(*m_session.Result());
  });
  connect(m_refresh, &QPushButton::clicked, this, [this] { m_session.Refresh(); });
  connect(m_stop, &QPushButton::clicked, this, [this] { m_session.Stop(); });
  connect(m_close, &QPushButton::clicked, this, [this] { TryClose(); });
  connect(m_reaction, &QPushButton::clicked, this,
          [this] { m_reaction->setText(Q(m_session.ToggleReaction())); });
  for (std::size_t i = 0; i < m_outputs.size(); ++i) {
    connect(m_outputs[i], &QPushButton::clicked, this, [this, i] {
      // Read at the moment of the click, so the session gets the lamp state from the latest data
      // and not the one from when the button was made.
      const bool on = i == 0 ? m_lamps.out1 : m_lamps.out4;
      m_session.ClickOutput(static_cast<int>(i), m_view.outputs[i], on);
      ApplyOutputs();
    });
  }
  connect(m_terminal, &QPushButton::clicked, this, [this] { OnTerminal(); });
  connect(m_camera, &QPushButton::clicked, this, [this] { OpenTool(kCmdCamera); });
  connect(m_info, &QPushButton::clicked, this, [this] { m_infoToggle.Toggle(*this); });
  connect(m_message, &QPushButton::clicked, this,
          [this] { OpenTool(m_view.serviceRequest ? kCmdServiceRequest : kCmdOperMsg); });
  connect(m_videoPhone, &QPushButton::clicked, this, [this] {
    // The rule is checked again: the button may have been shown before the rights changed.
    if (VideoPhoneShown(m_view.hasVideoPhone, m_rights.Holds(kRightVoice)))
      m_session.VideoPhone(CallDueForAutoLink(m_view.sensors.faults, m_view.dispatcherCall));
  });
  setWindowTitle(Q(m_view.caption));
  // Needs the outputs and flags built above, since it also runs ApplyOutputs.
  ApplyLamps();
  ApplyDrives();
}

// Brings the controls in line with the session and m_view. It decides nothing that lasts beyond
// the shown direct-talk text, so it can be called as often as needed, and timerEvent calls it
// after each tick it handles.
void DrivLiftDialog::Apply() {
  const Enabling e = m_session.CurrentEnabling();
  // The voice buttons wait for the lift's first data.
  m_cabin->setEnabled(e.cabin && m_firstData);
  m_machineRoom->setEnabled(e.machineRoom && m_firstData);
  // A dispatcher call is answered in the cabin, not at an intercom.
  if (!m_intercoms->isHidden()) m_intercoms->setEnabled(e.intercoms && m_firstData && !m_view.dispatcherCall);
  m_end->setEnabled(e.endVoice);
  m_end->setText(Q(m_session.EndText()));
  m_execute->setEnabled(e.execute);
  m_commands->setEnabled(e.commands);
  m_postpone->setEnabled(e.postpone);
  m_refresh->setEnabled(e.refresh);
  m_reset->setEnabled(e.resetFaults);
  m_reaction->setEnabled(e.reaction);
  m_close->setEnabled(e.close);
  m_shortFormAction->setEnabled(e.shortFormItem);
  // Outside a link the talk bar falls back to empty, so the next link starts from 0.
  if (!m_session.InVoice()) m_talk->setValue(0);
  const drivlift::TerminalButton terminal =
      TerminalButtonOf(!m_session.InVoice(), m_rights, m_view.interfaceBits, m_view.sensors.unitType);
  m_terminal->setEnabled(terminal.enabled);
  m_terminal->setText(Q(terminal.text));
  // An extra input is enabled when the lift defines it, the fault data has exactly 8 entries by
  // its count, and no voice link is on. With a count of 7 they all stay disabled.
  const bool formEight = m_view.sensors.faults.m_count == 8;
  for (std::size_t i = 0; i < m_extra.size(); ++i)
    m_extra[i]->setEnabled(m_view.extraDefined[i] && formEight && !m_session.InVoice());
  const bool direct = m_session.DirectShown();
  m_direct->setVisible(direct);
  m_level->setVisible(!direct);
  // Apply runs often, so the text is written just when the session's text differs from the one
  // last set.
  if (direct && m_session.DirectText() != m_shownDirectText) {
    m_shownDirectText = m_session.DirectText();
    m_direct->setText(Q(m_shownDirectText));
  }
  // Forgetting the text makes the next link set it again, even if it is the same as last time.
  if (!direct) m_shownDirectText.clear();
  ApplyOutputs();
}

// Works from m_lamps, so it shows the states of the last ApplyLamps. The button is enabled when
// the unit type has outputs, ViewOutput allows it and no voice link is on; the icon depends on
// ViewOutput alone.
void DrivLiftDialog::ApplyOutputs() {
  const bool outputs = HasOutputs(m_view.sensors.unitType);
  for (std::size_t i = 0; i < m_outputs.size(); ++i) {
    const bool on = i == 0 ? m_lamps.out1 : m_lamps.out4;
    // Each output has its own right: kRightOut1 goes with out1, and kRightOut2 with out4.
    const OutputView v = ViewOutput(m_view.outputs[i], static_cast<int>(i), on, m_session.Subscribed(),
                                    m_rights.Holds(i == 0 ? kRightOut1 : kRightOut2));
    m_outputs[i]->setText(Q(v.text));
    m_outputs[i]->setEnabled(outputs && v.enabled && !m_session.InVoice());
    m_outputIcons[i]->setPixmap(OutputPicture(v.showOnIcon));
    m_outputIcons[i]->setVisible(v.usable);
  }
}

// An empty time text hides its label too, so the phrase never stands beside an empty field.
void DrivLiftDialog::ApplyDrives() {
  const std::wstring main = DriveTimeText(m_mainDriveTime), door = DriveTimeText(m_doorDriveTime);
  m_mainDrive->setText(Q(main));
  m_mainDriveLabel->setVisible(!main.empty());
  m_doorDrive->setText(Q(door));
  m_doorDriveLabel->setVisible(!door.empty());
}

// Asks the console again at the moment of opening, because a button's or menu item's state may be
// older than the answer. If the tool can't be opened, nothing happens.
void DrivLiftDialog::OpenTool(int command) {
  if (m_console.CanOpenTool(command)) m_console.OpenTool(command);
}

void DrivLiftDialog::OnTerminal() {
  const std::vector<int> items = TerminalItems(m_view.interfaceBits, m_view.sensors.unitType, m_rights);
  const bool menu = (m_view.interfaceBits & kInterfaceUnit) != 0;
  if (!menu) {
    // Without the kInterfaceUnit bit there is no menu, so a click acts just when there is exactly
    // one tool and the rights allow it; no items or several do nothing.
    if (items.size() == 1 && MayOpenTool(items[0], m_rights)) OpenTool(items[0]);
    return;
  }
  // The menu is rebuilt on each click, since items and rights may differ. The previous one is
  // deleted because, as a child of the dialog, it would otherwise stay until the window is
  // destroyed.
  delete m_terminalMenu;
  m_terminalMenu = new QMenu(this);
  for (const int command : items) {
    QAction* action = m_terminalMenu->addAction(ToolText(command));
    action->setEnabled(MayOpenTool(command, m_rights) && m_console.CanOpenTool(command));
    connect(action, &QAction::triggered, this, [this, command] { OpenTool(command); });
  }
  // popup returns at once while the menu is still open, which is why the menu is kept in a member
  // and not on the stack.
  m_terminalMenu->popup(m_terminal->mapToGlobal(QPoint(0, 0)));
}

void DrivLiftDialog::ApplyLamps() {
  // The lamps are computed once here and kept, since ApplyOutputs and the output clicks read them
  // later.
  m_lamps = ComputeLamps(m_view.sensors);
  for (std::size_t i = 0; i < m_short.size(); ++i) m_short[i]->setChecked(m_lamps.shortForm[i]);
  for (std::size_t i = 0; i < m_inputs.size(); ++i) m_inputs[i]->setChecked(m_lamps.inputs[i]);
  // An input the lift does not define keeps its check as it was.
  for (std::size_t i = 0; i < m_extra.size(); ++i)
    if (m_view.extraDefined[i]) m_extra[i]->setChecked(m_lamps.user[i]);
  m_version->setText(Q(m_view.versionText));
  // Repeated here because ShowData calls Apply first, when m_lamps still holds the previous data;
  // this call redraws the outputs from the new lamps.
  ApplyOutputs();
}

// The pictures may arrive after the tabs were first shown. The tabs are redrawn from the
// remembered numbers, so those shown as text turn into pictures.
void DrivLiftDialog::SetStripPictures(const std::vector<QPixmap>& pictures) {
  m_stripPictures = pictures;
  for (std::size_t i = 0; i < m_tabs.size(); ++i) ShowTab(i, m_tabPictures[i]);
}

void DrivLiftDialog::ShowTab(std::size_t tab, int picture) {
  m_tabPictures[tab] = picture;
  // The cast turns a negative number into a very large one, so a single comparison rejects both
  // ends. A tab without a usable picture shows its number as text.
  const auto at = static_cast<std::size_t>(picture);
  if (at < m_stripPictures.size() && !m_stripPictures[at].isNull()) {
    m_tabs[tab]->setPixmap(m_stripPictures[at]);
    m_tabs[tab]->setProperty("picture", picture);
  } else {
    m_tabs[tab]->setText(QString::number(picture));
  }
}

void DrivLiftDialog::ShowLevel(const LevelValues& level) {
  // Replaces just the level part of the view; update() queues a repaint, and the meter reads the
  // new values then.
  m_view.level = level;
  m_level->update();
}

// Takes over a new set of lift data. m_view is replaced first, because everything called below
// reads it.
void DrivLiftDialog::ShowData(const DrivLiftView& view) {
  m_view = view;
  if (!m_firstData) {
    // Only the first data may start the link a dispatcher call asks for; after that link the
    // call is still on, and the operator decides.
    m_session.OnFirstData(CallDueForAutoLink(view.sensors.faults, view.dispatcherCall), view.pointAutoLink,
                          view.passesFilter, view.sensors.faults, view.eventFlag);
  }
  // Set before Apply, which keeps the voice buttons disabled until this flag is true.
  m_firstData = true;
  Apply();
  setWindowTitle(Q(m_view.caption));
  ApplyLamps();
  StartScan();
}

void DrivLiftDialog::StartScan() {
  // Without a state source the window works on without a scan, and the state list stays as it is.
  if (m_source) m_worker.Start(*m_source, m_view.lastState, m_view.carState);
}

void DrivLiftDialog::ShowResults() {
  // A call posted before the worker was stopped can still arrive afterwards; its results are
  // dropped.
  if (m_worker.Stopping()) return;
  const UpdateResult result = m_worker.Take();
  // New states are merged into the rows kept from earlier scans, and the list is then refilled
  // from all of them.
  MergeRows(m_rows, result.states);
  m_states->clear();
  for (const StateRow& row : m_rows) m_states->addItem(Q(row.text));
  m_stateTime->setText(TimeText(m_view.lastState));
  // The drive times are taken over when a scan is due for the state's time and the car state is
  // set. An invalid time leaves the shown one in place, while the console is given both as they
  // came.
  if (ScanDue(m_view.lastState) && m_view.carState) {
    if (result.mainDrive.IsValid()) m_mainDriveTime = result.mainDrive;
    if (result.doorDrive.IsValid()) m_doorDriveTime = result.doorDrive;
    m_console.KeepDriveTimes(result.mainDrive, result.doorDrive);
  }
  ApplyDrives();
  // The tabs are redrawn only when the mask changes, so a scan with the same outcome leaves them
  // alone.
  if (result.mask != m_lastMask) {
    const auto pictures = TabPictures(result.mask);
    for (std::size_t i = 0; i < m_tabs.size(); ++i) ShowTab(i, pictures[i]);
    m_lastMask = result.mask;
  }
}

void DrivLiftDialog::TryClose() {
  // The button's enabled state, set by Apply, serves as the rule for every way of closing that
  // comes through here, not just for the click.
  if (!m_close->isEnabled()) return;  // a voice link is on
  if (m_session.Close()) EndWith(*m_session.Result());
}

// The one way out with a result code. The worker and the timers stop before done(), so no tick
// reaches the session once the window has closed.
void DrivLiftDialog::EndWith(int code) {
  m_worker.Stop();
  for (auto it = m_timerIds.begin(); it != m_timerIds.end();) {
    killTimer(it->second);
    // erase returns the next entry; KillTimer is not used here because it would invalidate the
    // iterator.
    it = m_timerIds.erase(it);
  }
  done(code);
}

// QDialog calls this for Escape and for the window's close box, so neither can bypass the check in
// TryClose.
void DrivLiftDialog::reject() { TryClose(); }

void DrivLiftDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter repeats the last link while the voice buttons may be used.
      if (m_cabin->isEnabled() && m_session.LastTarget() >= 0) {
        // Targets 0 and 1 are passed on as they are. A higher one means an intercom, and the link
        // goes to the entry now selected in the list; a negative one means there is nothing to
        // repeat.
        if (m_session.LastTarget() <= 1) {
          m_session.StartVoice(static_cast<std::uint32_t>(m_session.LastTarget()));
        } else if (m_intercoms->currentIndex() >= 0) {
          const QString text = m_intercoms->currentText();
          m_session.StartVoice(static_cast<std::uint32_t>(text.left(3).trimmed().toInt()),
                               text.toStdWString());
        }
      }
      Apply();
      // Returns even if no link was started, so Enter never reaches QDialog, which would press the
      // default button.
      return;
    case Qt::Key_Escape:
      // During a link Escape ends the link and leaves the window open. Otherwise the key goes on
      // to QDialog, which calls reject() and so tries to close.
      if (m_end->isEnabled()) {
        m_session.EndVoice();
        Apply();
        return;
      }
      break;
    case Qt::Key_Delete:
      // Obeys the same enabling as the reset button; while that is disabled, the key is passed to
      // the base class.
      if (m_reset->isEnabled()) {
        if (m_session.ResetFaults()) EndWith(*m_session.Result());
        return;
      }
      break;
    default:
      break;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace vexo::drivlift
