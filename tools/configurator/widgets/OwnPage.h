#pragma once
// Setrano's page "Собственные": how the unit gets its address (DHCP, static, PPPoE on units of the
// second layout), its ports, static addresses and PPPoE account, beside its interface's state as
// its command-4 answers tell it. The PPPoE password's edit is masked. GUI thread.
#include "tools/configurator/OwnFields.h"
#include "tools/configurator/widgets/ParamPage.h"

class QRadioButton;
class QPushButton;

class COwn final : public CParamPage {
 public:
  // `state` is the main window's, which keeps it from the first answer on.
  COwn(CToolApp& app, CParamImage& image, const OwnState& state, QWidget* parent = nullptr);

  // Command 4: the main window has put the answer into `state`.
  void OnAnswer(std::uint8_t command, std::span<const std::uint8_t> data) override;
  void ShowState();

 protected:
  void Create() override;
  std::optional<PageError> Leave() override;

 private:
  OwnInput Input() const;
  void SetType(int type);

  const OwnState& m_state;
  OwnSettings m_settings;
  QRadioButton* m_types[3];
  QLineEdit* m_dataPort;
  QLineEdit* m_voicePort;
  QLineEdit* m_ip;
  QLineEdit* m_mask;
  QLineEdit* m_gateway;
  QLineEdit* m_dns;
  QLineEdit* m_login;
  QLineEdit* m_password;
  QLineEdit* m_shown[11];  // cable, MAC, type, ports, addresses, DHCP and DNS servers, state
  int m_type = kOwnDhcp;
  bool m_changed = false;
};
