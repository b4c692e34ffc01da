/*
 * Edits the Wi-Fi settings of the parameter image and shows the live state of the module beside
 * them. Create reads the image into m_settings and Fill shows it; a box click updates m_settings
 * at once, while text and channel are gathered in Leave, which checks them before writing the
 * image. The live state runs apart from this: a request goes out on activation or refresh,
 * OnAnswer puts the answer into m_state and ShowState draws it.
 */
#include "tools/configurator/widgets/WiFiPage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/text/Format.h"

// The highest byte comes first: 0x0A010203 gives the parts 10, 1, 2 and 3.
QString IpText(std::uint32_t a) {
  return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xFF).arg((a >> 8) & 0xFF).arg(a & 0xFF);
}

CWiFi::CWiFi(CToolApp& app, CParamImage& image, QWidget* parent)
    : CParamPage(app, image, QStringLiteral("Wi-Fi"), parent) {
  auto* page = new QVBoxLayout(this);
  auto* outside = new QGroupBox(QStringLiteral("Внешняя сеть"), this);
  auto* outsideForm = new QFormLayout(outside);
  m_outside = new QCheckBox(QStringLiteral("Разрешить подключение"), outside);
  m_outside->setObjectName("outside");
  m_outsideName = TextEdit(outside, "outsideName");
  m_outsidePassword = TextEdit(outside, "outsidePassword", true);
  outsideForm->addRow(m_outside);
  outsideForm->addRow(QStringLiteral("Имя сети (SSID)"), m_outsideName);
  outsideForm->addRow(QStringLiteral("Пароль"), m_outsidePassword);
  auto* own = new QGroupBox(QStringLiteral("Внутренняя сеть"), this);
  auto* ownForm = new QFormLayout(own);
  m_own = new QCheckBox(QStringLiteral("Разрешить подключение"), own);
  m_own->setObjectName("own");
  m_ownName = TextEdit(own, "ownName");
  // The unit's own network name is shown but not edited, and Leave does not read it back:
  // m_settings.ownName stays as ReadWiFi gave it.
  m_ownName->setReadOnly(true);
  m_ownPassword = TextEdit(own, "ownPassword", true);
  m_channel = NumberBox("channel", 255);
  ownForm->addRow(m_own);
  ownForm->addRow(QStringLiteral("Имя сети(SSID)"), m_ownName);
  ownForm->addRow(QStringLiteral("Пароль"), m_ownPassword);
  ownForm->addRow(QStringLiteral("Канал"), m_channel);
  auto* settings = new QHBoxLayout;
  settings->addWidget(outside);
  settings->addWidget(own);
  page->addLayout(settings);

  m_stateBox = new QGroupBox(this);
  auto* grid = new QGridLayout(m_stateBox);
  m_kind = ShownEdit(m_stateBox, "kind");
  m_station = ShownEdit(m_stateBox, "station");
  m_connection = ShownEdit(m_stateBox, "connection");
  m_ip = ShownEdit(m_stateBox, "ip");
  m_mask = ShownEdit(m_stateBox, "mask");
  m_gateway = ShownEdit(m_stateBox, "gateway");
  m_mac = ShownEdit(m_stateBox, "mac");
  m_rssi = ShownEdit(m_stateBox, "rssi");
  const std::pair<const char*, QLineEdit*> cells[] = {
      {"WiFi модуль", m_kind}, {"Режим STA", m_station}, {"Подключение", m_connection}, {"RSSI", m_rssi},
      {"IP адрес", m_ip},      {"Маска", m_mask},        {"Шлюз", m_gateway},           {"MAC", m_mac}};
  // Two columns of four pairs: cell 5, the mask, goes to row 5 % 4 = 1 with its label in column 2
  // and its edit in column 3. Row 4 stays free for the button.
  for (int i = 0; i < 8; ++i) {
    auto* label = new QLabel(QString::fromUtf8(cells[i].first), m_stateBox);
    grid->addWidget(label, i % 4, (i / 4) * 2);
    grid->addWidget(cells[i].second, i % 4, (i / 4) * 2 + 1);
  }
  auto* refresh = new QPushButton(QStringLiteral("Обновить"), m_stateBox);
  refresh->setObjectName("refresh");
  connect(refresh, &QPushButton::clicked, this,
          [this] { Send(kCmdWiFiState, std::span(&kWiFiStateAsk, 1)); });
  grid->addWidget(refresh, 4, 3, Qt::AlignRight);
  page->addWidget(m_stateBox);
  page->addStretch();

  // The flag has to be stored before Enable, which looks at m_settings and not at the boxes. The
  // signal is clicked, so setChecked in Fill does not count as a change by the user.
  const auto box = [this](QCheckBox* check, bool WiFiSettings::*flag) {
    connect(check, &QCheckBox::clicked, this, [this, flag](bool on) {
      m_settings.*flag = on;
      Enable();
      Changed();
    });
  };
  box(m_outside, &WiFiSettings::outside);
  box(m_own, &WiFiSettings::own);
  WatchChanges({m_outsideName, m_outsidePassword, m_ownPassword, m_channel}, [this] { Changed(); });
  // Draws the still unanswered state, so the group has its title before the first answer.
  ShowState();
}

void CWiFi::Changed() {
  m_settings.changed = true;
  SetModified();
}

void CWiFi::Create() {
  m_settings = ReadWiFi(m_image);
  Fill();
}

void CWiFi::Activate() { Send(kCmdWiFiState, std::span(&kWiFiStateAsk, 1)); }

void CWiFi::Fill() {
  m_filling = true;
  m_outside->setChecked(m_settings.outside);
  m_own->setChecked(m_settings.own);
  m_outsideName->setText(QString::fromStdWString(m_settings.outsideName));
  m_outsidePassword->setText(QString::fromStdWString(m_settings.outsidePassword));
  m_ownName->setText(QString::fromStdWString(m_settings.ownName));
  m_ownPassword->setText(QString::fromStdWString(m_settings.ownPassword));
  m_channel->setValue(m_settings.channel);
  m_filling = false;
  Enable();
}

// The edits of a network follow its box; the read-only name of the own network is left alone.
void CWiFi::Enable() {
  m_outsideName->setEnabled(m_settings.outside);
  m_outsidePassword->setEnabled(m_settings.outside);
  m_ownPassword->setEnabled(m_settings.own);
  m_channel->setEnabled(m_settings.own);
}

void CWiFi::ShowState() {
  QString caption = QString::fromStdWString(Text(kStrWiFiState));
  // The version joins the title when an answer has brought one; 1, 2 and 3 would add " v1.2.3".
  if (m_state.version)
    caption += QStringLiteral(" v%1.%2.%3")
                   .arg((*m_state.version)[0])
                   .arg((*m_state.version)[1])
                   .arg((*m_state.version)[2]);
  m_stateBox->setTitle(caption);
  m_kind->setText(m_state.kind == 0 ? QString::fromStdWString(Text(kStrBuiltIn))
                                    : QString::number(m_state.kind));
  QString station;
  if (m_state.station) {
    // An id of 0 means there is no text for this mode, and its number is shown instead.
    const std::uint32_t id = StationTextId(*m_state.station);
    station = id ? QString::fromStdWString(Text(id)) : QString::number(*m_state.station);
  }
  m_station->setText(station);
  m_connection->setText(m_state.connection ? QString::fromStdWString(ConnectionStateName(*m_state.connection))
                                           : QString());
  m_ip->setText(IpText(m_state.ip));
  m_mask->setText(IpText(m_state.mask));
  m_gateway->setText(IpText(m_state.gateway));
  m_mac->setText(m_state.mac ? QString::fromStdWString(MacText(*m_state.mac)) : QString());
  m_rssi->setText(m_state.rssi ? QString::fromStdWString(RssiText(*m_state.rssi)) : QString());
}

// Answers to other commands are dropped. m_settings and its controls are not touched here, so a
// late answer cannot overwrite typing.
void CWiFi::OnAnswer(std::uint8_t command, std::span<const std::uint8_t> data) {
  if (command != kCmdWiFiState) return;
  TakeWiFiState(data, m_state);
  ShowState();
}

std::optional<PageError> CWiFi::Leave() {
  m_settings.outside = m_outside->isChecked();
  m_settings.own = m_own->isChecked();
  m_settings.outsideName = m_outsideName->text().toStdWString();
  m_settings.outsidePassword = m_outsidePassword->text().toStdWString();
  m_settings.ownPassword = m_ownPassword->text().toStdWString();
  m_settings.channel = m_channel->value();
  // The check comes before the write, so a refused set leaves the image as it was. The message
  // picks the field that gets the focus; one that is neither the missing name nor the short
  // password leads to the channel.
  if (auto refused = CheckWiFi(m_settings)) {
    (refused->message == kStrNoOutsideName      ? static_cast<QWidget*>(m_outsideName)
     : refused->message == kStrOwnPasswordShort ? static_cast<QWidget*>(m_ownPassword)
                                                : static_cast<QWidget*>(m_channel))
        ->setFocus();
    return refused;
  }
  WriteWiFi(m_image, m_settings);
  // The flag is lowered after WriteWiFi has been given the settings with it, and a second leave
  // without edits then does not mark the page again.
  if (m_settings.changed) SetModified();
  m_settings.changed = false;
  return std::nullopt;
}
