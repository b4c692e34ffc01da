#pragma once
// Setrano's page "Wi-Fi" of a type-14 unit: the outside network it may join and its own network,
// with the passwords masked, and the module's state asked with command 9 whenever the page is
// shown and on "Обновить". A state answer shows the state alone: settings typed and not yet left
// stay as typed. GUI thread.
#include "tools/configurator/WiFiParams.h"
#include "tools/configurator/widgets/ParamPage.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;

class CWiFi final : public CParamPage {
 public:
  CWiFi(CToolApp& app, CParamImage& image, QWidget* parent = nullptr);
  void OnAnswer(std::uint8_t command, std::span<const std::uint8_t> data) override;
  const WiFiState& State() const { return m_state; }

 protected:
  void Create() override;
  void Activate() override;
  std::optional<PageError> Leave() override;

 private:
  void Fill();
  void Enable();
  void ShowState();
  void Changed();
  WiFiSettings m_settings;
  WiFiState m_state;
  QCheckBox* m_outside;
  QLineEdit* m_outsideName;
  QLineEdit* m_outsidePassword;
  QCheckBox* m_own;
  QLineEdit* m_ownName;
  QLineEdit* m_ownPassword;
  QSpinBox* m_channel;
  QGroupBox* m_stateBox;
  QLineEdit* m_kind;
  QLineEdit* m_station;
  QLineEdit* m_connection;
  QLineEdit* m_ip;
  QLineEdit* m_mask;
  QLineEdit* m_gateway;
  QLineEdit* m_mac;
  QLineEdit* m_rssi;
};

// "a.b.c.d" of an address held big-endian in a number.
QString IpText(std::uint32_t address);
