#pragma once
// Setrano's page "Система": the unit's identifier, MAC address and link key, the ping lock, the
// time zone and the NTP server, beside the unit's time service, asked for each time the page
// becomes active. The identifier and the MAC are open only with "Param"/"ChgMacAddr" set; the key
// edits are masked and their text goes nowhere but into the key they make. GUI thread.
#include "tools/configurator/SystemFields.h"
#include "tools/configurator/widgets/ParamPage.h"

class QCheckBox;
class QComboBox;
class QPushButton;

class CSystem final : public CParamPage {
 public:
  CSystem(CToolApp& app, CParamImage& image, QWidget* parent = nullptr);

  void OnAnswer(std::uint8_t command, std::span<const std::uint8_t> data) override;
  const TimeState& Time() const { return m_time; }

 protected:
  void Create() override;
  void Activate() override;
  std::optional<PageError> Leave() override;

 private:
  SystemInput Input() const;
  void Colour();
  void ShowTimeState();
  void AskTime();

  QLineEdit* m_ident;
  QLineEdit* m_mac;
  QLineEdit* m_key;
  QLineEdit* m_repeat;
  QCheckBox* m_ping;
  QComboBox* m_zone;
  QLineEdit* m_ntp;
  QLineEdit* m_unitZone;
  QLineEdit* m_local;
  QLineEdit* m_source;
  QPushButton* m_refresh;
  bool m_identEnabled = false;
  bool m_changed = false, m_keyChanged = false;
  TimeState m_time;
  TimeColour m_colour = TimeColour::None;
};
