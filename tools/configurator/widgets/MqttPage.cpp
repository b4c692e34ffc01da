/*
 * Edits the MQTT settings kept in the image and shows the client state the unit reports, as two
 * halves that share no data. The settings go from the image through m_settings into the controls
 * in Create, and back through CheckMqtt into the image in Leave. The state is asked for with Send
 * and comes back later through OnAnswer, which updates m_state and redraws only the read-only
 * fields. m_settings.changed remembers an edit until a leave succeeds.
 */
#include "tools/configurator/widgets/MqttPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "tools/configurator/widgets/WiFiPage.h"

namespace {

// A value the unit has not reported shows as an empty field, which keeps it apart from a reported
// 0.
QString Number(const std::optional<int>& v) { return v ? QString::number(*v) : QString(); }

}  // namespace

CMQTT::CMQTT(CToolApp& app, CParamImage& image, QWidget* parent)
    : CParamPage(app, image, QStringLiteral("MQTT"), parent) {
  auto* page = new QVBoxLayout(this);
  auto* settings = new QGroupBox(this);
  auto* form = new QFormLayout(settings);
  m_enabled = new QCheckBox(QStringLiteral("Разрешить MQTT"), settings);
  m_enabled->setObjectName("enabled");
  m_retained = new QCheckBox(QStringLiteral("Retained"), settings);
  m_retained->setObjectName("retained");
  auto* checks = new QHBoxLayout;
  checks->addWidget(m_enabled);
  checks->addWidget(m_retained);
  checks->addStretch();
  form->addRow(checks);
  m_qosPublish = new QComboBox(settings);
  m_qosPublish->setObjectName("qosPublish");
  m_qosSubscribe = new QComboBox(settings);
  m_qosSubscribe->setObjectName("qosSubscribe");
  // The items stand in order of their level, so the combo index is the QoS value itself and Create
  // and Leave exchange it without conversion. Reordering the items would change what is stored.
  for (QComboBox* c : {m_qosPublish, m_qosSubscribe}) c->addItems({"0", "1", "2"});
  auto* qos = new QHBoxLayout;
  qos->addWidget(new QLabel(QStringLiteral("QoS Publish"), settings));
  qos->addWidget(m_qosPublish);
  qos->addWidget(new QLabel(QStringLiteral("QoS Subscribe"), settings));
  qos->addWidget(m_qosSubscribe);
  qos->addStretch();
  form->addRow(qos);
  m_broker = TextEdit(settings, "broker");
  m_port = NumberBox("port", 65535);
  m_login = TextEdit(settings, "login");
  m_password = TextEdit(settings, "password");
  m_password->setEchoMode(QLineEdit::Password);
  m_topic = TextEdit(settings, "topic");
  form->addRow(QStringLiteral("Имя MQTT брокера"), m_broker);
  form->addRow(QStringLiteral("Порт брокера"), m_port);
  form->addRow(QStringLiteral("LOGIN"), m_login);
  form->addRow(QStringLiteral("PASSWORD"), m_password);
  form->addRow(QStringLiteral("TOPIC DESCRIPTOR"), m_topic);
  page->addWidget(settings);

  auto* state = new QGroupBox(QStringLiteral("Состояние"), this);
  auto* grid = new QGridLayout(state);
  m_onOff = ShownEdit(state, "onOff");
  m_brokerIp = ShownEdit(state, "brokerIp");
  m_brokerPort = ShownEdit(state, "brokerPort");
  m_clientPort = ShownEdit(state, "clientPort");
  m_socket = ShownEdit(state, "socket");
  m_client = ShownEdit(state, "client");
  m_reconnects = ShownEdit(state, "reconnects");
  m_queue = ShownEdit(state, "queue");
  m_received = ShownEdit(state, "received");
  m_sent = ShownEdit(state, "sent");
  grid->addWidget(m_onOff, 0, 0, 1, 2);
  const std::pair<const char*, QLineEdit*> cells[] = {{"IP адрес брокера", m_brokerIp},
                                                      {"Порт брокера", m_brokerPort},
                                                      {"Порт клиента", m_clientPort},
                                                      {"Состояние сокета", m_socket},
                                                      {"Состояние подключения", m_client},
                                                      {"Счетчик переподключений", m_reconnects},
                                                      {"Размер очереди", m_queue},
                                                      {"Принято", m_received},
                                                      {"Передано", m_sent}};
  // The first five cells fill rows 1 to 5 on the left, the other four rows 1 to 4 on the right: i
  // = 7 gives row 3, column 2, with its edit in column 3. That leaves row 5 on the right free for
  // the two buttons, so a tenth cell would land on them.
  for (int i = 0; i < 9; ++i) {
    const int row = 1 + (i < 5 ? i : i - 5), column = i < 5 ? 0 : 2;
    grid->addWidget(new QLabel(QString::fromUtf8(cells[i].first), state), row, column);
    cells[i].second->setMinimumWidth(i < 5 ? 160 : 80);  // the state names are long
    grid->addWidget(cells[i].second, row, column + 1);
  }
  auto* refresh = new QPushButton(QStringLiteral("Обновить"), state);
  refresh->setObjectName("refresh");
  auto* reconnect = new QPushButton(QStringLiteral("Reconnect"), state);
  reconnect->setObjectName("reconnect");
  // Both buttons only send a request; nothing on the page changes until an answer reaches
  // OnAnswer.
  connect(refresh, &QPushButton::clicked, this, [this] { Send(kCmdMqtt, std::span(&kMqttStateAsk, 1)); });
  connect(reconnect, &QPushButton::clicked, this, [this] { Send(kCmdMqtt, std::span(&kMqttReconnect, 1)); });
  grid->addWidget(refresh, 5, 2);
  grid->addWidget(reconnect, 5, 3);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  page->addWidget(state);
  page->addStretch();

  // Only the settings' controls are watched, so a redraw of the state fields can't mark the page
  // as modified.
  WatchChanges(
      {m_enabled, m_retained, m_qosPublish, m_qosSubscribe, m_broker, m_port, m_login, m_password, m_topic},
      [this] { Changed(); });
  ShowState();
}

void CMQTT::Changed() {
  m_settings.changed = true;
  SetModified();
}

void CMQTT::Create() {
  m_settings = ReadMqtt(m_image);
  // The port's spin box signals a change on setValue too, so without this guard filling the page
  // would count as an edit by the user.
  m_filling = true;
  m_enabled->setChecked(m_settings.enabled);
  m_retained->setChecked(m_settings.retained);
  m_qosPublish->setCurrentIndex(m_settings.qosPublish);
  m_qosSubscribe->setCurrentIndex(m_settings.qosSubscribe);
  m_broker->setText(QString::fromStdWString(m_settings.broker));
  m_port->setValue(m_settings.port);
  m_login->setText(QString::fromStdWString(m_settings.login));
  m_password->setText(QString::fromStdWString(m_settings.password));
  m_topic->setText(QString::fromStdWString(m_settings.topic));
  m_filling = false;
  // Create runs once per page, so this asks on the first showing only; later requests come from
  // the buttons.
  Send(kCmdMqtt, std::span(&kMqttStateAsk, 1));
}

void CMQTT::ShowState() {
  // The flag is inverted: true means MQTT is off, false means on, and no value leaves the field
  // empty.
  m_onOff->setText(m_state.off ? QString::fromStdWString(Text(*m_state.off ? kStrMqttOff : kStrMqttOn))
                               : QString());
  // Unlike the numbers below, a missing address isn't left out here but formatted as address 0.
  m_brokerIp->setText(IpText(m_state.brokerIp.value_or(0)));
  m_brokerPort->setText(Number(m_state.brokerPort));
  m_clientPort->setText(Number(m_state.clientPort));
  m_socket->setText(m_state.socket ? QString::fromStdWString(SocketStateName(*m_state.socket)) : QString());
  m_client->setText(m_state.client ? QString::fromStdWString(ClientStateName(*m_state.client)) : QString());
  m_reconnects->setText(Number(m_state.reconnects));
  m_queue->setText(Number(m_state.queue));
  m_received->setText(Number(m_state.received));
  m_sent->setText(Number(m_state.sent));
}

void CMQTT::OnAnswer(std::uint8_t command, std::span<const std::uint8_t> data) {
  // An answer that TakeMqttState turns down causes no redraw, so the fields keep showing the
  // earlier state.
  if (command == kCmdMqtt && TakeMqttState(data, m_state)) ShowState();
}

std::optional<PageError> CMQTT::Leave() {
  // The controls are copied over m_settings before the check, so after a refusal m_settings
  // already holds the typed values while the image still has the old ones. The `changed` member is
  // not touched by the copying.
  m_settings.enabled = m_enabled->isChecked();
  m_settings.retained = m_retained->isChecked();
  m_settings.qosPublish = m_qosPublish->currentIndex();
  m_settings.qosSubscribe = m_qosSubscribe->currentIndex();
  m_settings.broker = m_broker->text().toStdWString();
  m_settings.port = m_port->value();
  m_settings.login = m_login->text().toStdWString();
  m_settings.password = m_password->text().toStdWString();
  m_settings.topic = m_topic->text().toStdWString();
  if (auto refused = CheckMqtt(m_settings)) return refused;
  WriteMqtt(m_image, m_settings);
  if (m_settings.changed) SetModified();
  // Cleared only past the check and the write: a refused leave keeps the mark, and the next one
  // that succeeds still reports the edit.
  m_settings.changed = false;
  return std::nullopt;
}
