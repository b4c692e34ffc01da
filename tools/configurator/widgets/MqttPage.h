#pragma once
// Setrano's page "MQTT" of a unit with the MQTT feature: how it publishes to a broker (the
// password masked) and the client's state asked with command 28 when the page is first shown and
// on "Обновить"; "Reconnect" makes the unit connect again. A state answer shows the state alone:
// settings typed and not yet left stay as typed. GUI thread.
#include "tools/configurator/MqttParams.h"
#include "tools/configurator/widgets/ParamPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class CMQTT final : public CParamPage {
 public:
  CMQTT(CToolApp& app, CParamImage& image, QWidget* parent = nullptr);
  void OnAnswer(std::uint8_t command, std::span<const std::uint8_t> data) override;

 protected:
  void Create() override;
  std::optional<PageError> Leave() override;

 private:
  void ShowState();
  void Changed();
  MqttSettings m_settings;
  MqttState m_state;
  QCheckBox* m_enabled;
  QCheckBox* m_retained;
  QComboBox* m_qosPublish;
  QComboBox* m_qosSubscribe;
  QLineEdit* m_broker;
  QSpinBox* m_port;
  QLineEdit* m_login;
  QLineEdit* m_password;
  QLineEdit* m_topic;
  QLineEdit* m_onOff;
  QLineEdit* m_brokerIp;
  QLineEdit* m_brokerPort;
  QLineEdit* m_clientPort;
  QLineEdit* m_socket;
  QLineEdit* m_client;
  QLineEdit* m_reconnects;
  QLineEdit* m_queue;
  QLineEdit* m_received;
  QLineEdit* m_sent;
};
