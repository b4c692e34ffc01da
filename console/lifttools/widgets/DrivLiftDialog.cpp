#include "console/lifttools/widgets/DrivLiftDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "console/lifttools/widgets/DrivButtons.h"

namespace vexo::drivlift {

namespace {
const char* const kShortNames[14] = {"ВП",  "СТОП1", "СТОП2", "ДК1", "ДК2",   "РКД",  "РОД",
                                     "РЗД", "РД",    "АБЛ",   "МП",  "ВЫЗОВ", "УКСЛ", "ДШ"};

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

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

QString TimeText(const OleDate& date) {
  const auto parts = date.ToParts();
  if (!parts || parts->year < 2000) return QStringLiteral("??:??:??");
  return QStringLiteral("%1:%2:%3")
      .arg(parts->hour, 2, 10, QChar('0'))
      .arg(parts->minute, 2, 10, QChar('0'))
      .arg(parts->second, 2, 10, QChar('0'));
}
}  // namespace

DrivLiftDialog::DrivLiftDialog(const DrivLiftView& view, const DrivSettings& settings,
                               const DrivRights& rights, IDrivServer& server, IDrivConsole& console,
                               IStateSource* states, QWidget* parent)
    : QDialog(parent),
      m_view(view),
      m_rights(rights),
      m_session(settings, rights, server, console, *this),
      m_source(states),
      m_worker([this] {
        QMetaObject::invokeMethod(
            this, [this] { ShowResults(); }, Qt::QueuedConnection);
      }) {
  Build();
  Apply();
  SetTimer(kTimerOpen, 100);
}

DrivLiftDialog::~DrivLiftDialog() {
  m_worker.Stop();
  m_info.CloseOpen();
}

void DrivLiftDialog::SetTimer(int id, int milliseconds) {
  KillTimer(id);
  m_timerIds[id] = startTimer(milliseconds);
}

void DrivLiftDialog::KillTimer(int id) {
  if (const auto found = m_timerIds.find(id); found != m_timerIds.end()) {
    killTimer(found->second);
    m_timerIds.erase(found);
  }
}

void DrivLiftDialog::timerEvent(QTimerEvent* event) {
  for (const auto& [id, qtId] : m_timerIds) {
    if (qtId != event->timerId()) continue;
    const int window = id;
    if (window == kTimerTalk && m_session.InVoice()) m_talk->setValue(m_session.TalkSeconds() + 1);
    if (window == kTimerPanel) m_panel->setValue(m_session.PanelSeconds() + 1);
    m_session.OnTimer(window);
    if (window == kTimerOpen) StartScan();
    if (const auto result = m_session.Result()) EndWith(*result);
    Apply();
    return;
  }
  QDialog::timerEvent(event);
}

void DrivLiftDialog::Build() {
  const DrivSettings& s = m_session.Settings();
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
  m_level = new CLevelGGS({[] { return 0; }, [] { return false; }, [] { return 101; }, [] { return false; }});
  m_level->setMinimumHeight(48);
  voice->addWidget(m_level, 3, 0, 1, 3);
  left->addLayout(voice);

  auto* commands = new QHBoxLayout;
  m_commands = new QComboBox;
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
  m_reaction = new QPushButton(QStringLiteral("Установить реакцию только на вызов"));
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
    inputGrid->addWidget(m_inputs[i], static_cast<int>(i % 18), static_cast<int>(i / 18));
  }
  m_inputBox = inputBox;
  root->addWidget(inputBox);
  const bool inputs = m_view.sensors.unitType == kUnitInputs;
  shortBox->setVisible(!inputs);
  inputBox->setVisible(inputs);

  connect(m_cabin, &QPushButton::clicked, this, [this] {
    m_session.StartVoice(kCabin);
    Apply();
  });
  connect(m_machineRoom, &QPushButton::clicked, this, [this] {
    m_session.StartVoice(kMachineRoom);
    Apply();
  });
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
  m_infoButton = new QPushButton(QStringLiteral("i"));
  m_infoButton->setObjectName(QStringLiteral("1047"));
  m_infoButton->setToolTip(QStringLiteral("Справочные параметры лифта"));
  buttons->addWidget(m_infoButton, 3, 0);
  connect(m_infoButton, &QPushButton::clicked, this, [this] { m_info.Toggle(*this); });
  setWindowTitle(Q(m_view.caption));
  ApplyLamps();
}

void DrivLiftDialog::Apply() {
  const Enabling e = m_session.CurrentEnabling();
  // The voice buttons wait for the lift's first data.
  m_cabin->setEnabled(e.cabin && m_firstData);
  m_machineRoom->setEnabled(e.machineRoom && m_firstData);
  if (m_intercoms->isVisible()) m_intercoms->setEnabled(e.intercoms);
  m_end->setEnabled(e.endVoice);
  m_end->setText(Q(m_session.EndText()));
  m_execute->setEnabled(e.execute);
  m_commands->setEnabled(e.commands);
  m_postpone->setEnabled(e.postpone);
  m_refresh->setEnabled(e.refresh);
  m_reset->setEnabled(e.resetFaults);
  m_reaction->setEnabled(e.reaction);
  m_close->setEnabled(e.close);
  if (!m_session.InVoice()) m_talk->setValue(0);
}

void DrivLiftDialog::ApplyLamps() {
  const Lamps lamps = ComputeLamps(m_view.sensors);
  for (std::size_t i = 0; i < m_short.size(); ++i) m_short[i]->setChecked(lamps.shortForm[i]);
  for (std::size_t i = 0; i < m_inputs.size(); ++i) m_inputs[i]->setChecked(lamps.inputs[i]);
  m_version->setText(Q(m_view.versionText));
}

void DrivLiftDialog::ShowData(const DrivLiftView& view) {
  m_view = view;
  m_firstData = true;
  Apply();
  setWindowTitle(Q(m_view.caption));
  ApplyLamps();
  StartScan();
}

void DrivLiftDialog::StartScan() {
  if (m_source) m_worker.Start(*m_source, m_view.lastState, m_view.carState);
}

void DrivLiftDialog::ShowResults() {
  if (m_worker.Stopping()) return;
  const UpdateResult result = m_worker.Take();
  MergeRows(m_rows, result.states);
  m_states->clear();
  for (const StateRow& row : m_rows) m_states->addItem(Q(row.text));
  m_stateTime->setText(TimeText(m_view.lastState));
  if (result.mask != m_lastMask) {
    const auto pictures = TabPictures(result.mask);
    for (std::size_t i = 0; i < m_tabs.size(); ++i) m_tabs[i]->setText(QString::number(pictures[i]));
    m_lastMask = result.mask;
  }
}

void DrivLiftDialog::TryClose() {
  if (!m_close->isEnabled()) return;  // a voice link is on
  if (m_session.Close()) EndWith(*m_session.Result());
}

void DrivLiftDialog::EndWith(int code) {
  m_worker.Stop();
  for (auto it = m_timerIds.begin(); it != m_timerIds.end();) {
    killTimer(it->second);
    it = m_timerIds.erase(it);
  }
  done(code);
}

void DrivLiftDialog::reject() { TryClose(); }

void DrivLiftDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter repeats the last link while the voice buttons may be used.
      if (m_cabin->isEnabled() && m_session.LastTarget() <= 1)
        m_session.StartVoice(static_cast<std::uint32_t>(m_session.LastTarget()));
      Apply();
      return;
    case Qt::Key_Escape:
      if (m_end->isEnabled()) {
        m_session.EndVoice();
        Apply();
        return;
      }
      break;
    case Qt::Key_Delete:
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
