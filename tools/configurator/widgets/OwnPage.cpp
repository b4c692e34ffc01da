/*
 * Edits how the unit gets its address, with its ports, addresses and account, beside a read-only
 * view of the interface's state. Settings travel from the image to the controls in Create and back
 * in Leave, where CheckOwn can refuse them. The state is only read, through a reference to an
 * object owned elsewhere, so that object must outlive the page and be updated before OnAnswer is
 * called. m_changed gathers edits until a successful leave, and m_settings holds what was last
 * read from the image for comparison.
 */
#include "tools/configurator/widgets/OwnPage.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr std::uint8_t kOwnCommand = 4;

}  // namespace

COwn::COwn(CToolApp& app, CParamImage& image, const OwnState& state, QWidget* parent)
    : CParamPage(app, image, QStringLiteral("Собственные"), parent), m_state(state) {
  auto* layout = new QHBoxLayout(this);
  auto* settings = new QVBoxLayout;
  auto* types = new QGroupBox(QStringLiteral("Подключение"), this);
  auto* typeLayout = new QHBoxLayout(types);
  const char* typeNames[] = {"DHCP", "static", "PPPoE"};
  for (int t = 0; t < 3; ++t) {
    m_types[t] = new QRadioButton(QString::fromLatin1(typeNames[t]), types);
    m_types[t]->setObjectName(typeNames[t]);
    typeLayout->addWidget(m_types[t]);
    // `clicked` comes from the user alone, so the setChecked in Create doesn't mark the page as
    // changed. The button's index is the connection type itself, which ties the order of typeNames
    // to the stored numbers.
    connect(m_types[t], &QRadioButton::clicked, this, [this, t] {
      SetType(t);
      m_changed = true;
      SetModified();
    });
  }
  // PPPoE only where the unit keeps its account.
  m_types[kOwnPppoe]->setVisible(m_image.IsNewLayoutUnit());
  settings->addWidget(types);
  auto* form = new QFormLayout;
  auto edit = [this](const char* name, int most) { return NewEdit(this, name, most); };
  m_dataPort = edit("dataPort", 5);
  m_voicePort = edit("voicePort", 5);
  for (QLineEdit* e : {m_dataPort, m_voicePort}) e->setValidator(new QIntValidator(0, 99999, e));
  m_ip = NewIpEdit(this, "ip");
  m_mask = NewIpEdit(this, "mask");
  m_gateway = NewIpEdit(this, "gateway");
  m_dns = NewIpEdit(this, "dns");
  m_login = edit("login", 31);
  m_password = edit("password", 31);
  m_password->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Порт данных"), m_dataPort);
  form->addRow(QStringLiteral("Порт звука"), m_voicePort);
  form->addRow(QStringLiteral("IP Адрес"), m_ip);
  form->addRow(QStringLiteral("Маска сети"), m_mask);
  form->addRow(QStringLiteral("Шлюз сети"), m_gateway);
  form->addRow(QStringLiteral("DNS сервер"), m_dns);
  form->addRow(QStringLiteral("Login"), m_login);
  form->addRow(QStringLiteral("Пароль"), m_password);
  settings->addLayout(form);
  settings->addStretch();
  layout->addLayout(settings);

  auto* group = new QGroupBox(QStringLiteral("Состояние"), this);
  auto* shown = new QFormLayout(group);
  const char* names[] = {"cable",          "stateMac", "stateType", "stateDataPort",
                         "stateVoicePort", "stateIp",  "stateMask", "stateGateway",
                         "stateDhcp",      "stateDns", "stateText"};
  const char* labels[] = {"Кабель",     "MAC адрес", "Подключение", "Порт данных", "Порт звука", "IP адрес",
                          "Маска сети", "Шлюз сети", "DHCP сервер", "DNS сервер",  "Состояние"};
  // An index here means the same item in `names`, `labels`, m_shown and the texts of ShowState,
  // for example 8 for the DHCP server. A new item has to go into all of them at the same place,
  // and the count of 11 has to follow.
  for (int i = 0; i < 11; ++i) {
    m_shown[i] = new QLineEdit(group);
    m_shown[i]->setObjectName(names[i]);
    m_shown[i]->setReadOnly(true);
    shown->addRow(QString::fromUtf8(labels[i]), m_shown[i]);
  }
  auto* refresh = new QPushButton(QStringLiteral("Обновить"), group);
  refresh->setObjectName("refresh");
  shown->addRow(QString(), refresh);
  // The answer comes back to OnAnswer under the same command number, which then redraws the state.
  connect(refresh, &QPushButton::clicked, this, [this] { Send(kOwnCommand, {}); });
  layout->addWidget(group);
  // The interface's state is the unit's, known before the page is first shown.
  ShowState();
}

void COwn::Create() {
  // ReadOwn also sets m_changed, so a page can start out as changed before the user has touched
  // it.
  m_settings = ReadOwn(m_image, m_changed);
  // The type serves as an index into three buttons, so it must be 0, 1 or 2.
  m_types[m_settings.type]->setChecked(true);
  // Checking a button from code doesn't fire `clicked`, so the fields have to be enabled for the
  // type here.
  SetType(m_settings.type);
  m_dataPort->setText(QString::number(m_settings.dataPort));
  m_voicePort->setText(QString::number(m_settings.voicePort));
  SetIp(m_ip, m_settings.ip);
  SetIp(m_mask, m_settings.mask);
  SetIp(m_gateway, m_settings.gateway);
  SetIp(m_dns, m_settings.dns);
  m_login->setText(Q(m_settings.login));
  m_password->setText(Q(m_settings.password));
  // Create runs once per page, so each edit is connected once. textEdited ignores setText, so
  // filling the fields doesn't count as an edit.
  for (QLineEdit* e : {m_dataPort, m_voicePort, m_login, m_password, m_ip, m_mask, m_gateway, m_dns})
    connect(e, &QLineEdit::textEdited, this, [this] {
      m_changed = true;
      SetModified();
    });
}

// Fields that don't apply to the type are disabled, not cleared: their text remains, and Input
// still hands it to the check and the write.
void COwn::SetType(int type) {
  m_type = type;
  const OwnEnabled e = OwnEnabling(type);
  for (QLineEdit* a : {m_ip, m_mask, m_gateway, m_dns}) a->setEnabled(e.addresses);
  m_login->setEnabled(e.account);
  m_password->setEnabled(e.account);
}

OwnInput COwn::Input() const {
  return {m_type,          W(m_dataPort->text()), W(m_voicePort->text()), IpOf(m_ip),           IpOf(m_mask),
          IpOf(m_gateway), IpOf(m_dns),           W(m_login->text()),     W(m_password->text())};
}

// On a refusal the focus goes to the field at fault, with the password as the fallback for any
// other control number, and neither the image nor m_changed is altered.
std::optional<PageError> COwn::Leave() {
  const OwnInput in = Input();
  if (auto error = CheckOwn(in)) {
    (error->control == kCtlOwnDataPort    ? m_dataPort
     : error->control == kCtlOwnVoicePort ? m_voicePort
     : error->control == kCtlOwnLogin     ? m_login
                                          : m_password)
        ->setFocus();
    return error;
  }
  if (in.ip != m_settings.ip || in.mask != m_settings.mask || in.gateway != m_settings.gateway ||
      in.dns != m_settings.dns)
    m_changed = true;
  WriteOwn(m_image, in);
  bool unused = false;
  // Reading back gives the next leave the written values to compare with. The flag goes to a
  // throwaway variable, since m_changed still has to be tested below.
  m_settings = ReadOwn(m_image, unused);
  if (m_changed) SetModified();
  m_changed = false;
  return std::nullopt;
}

void COwn::OnAnswer(std::uint8_t command, std::span<const std::uint8_t>) {
  if (command == kOwnCommand) ShowState();
}

// Only the state's fields change: what the user typed meanwhile stays.
void COwn::ShowState() {
  const OwnState& s = m_state;
  if (!s.received) {
    for (QLineEdit* e : m_shown) e->clear();
    return;
  }
  // Any type other than 0 and 1 picks the PPPoE text here, a negative one included; the table
  // below shows a negative type as empty, so that choice never reaches the screen.
  const std::uint32_t typeText = s.type == 0 ? kStrDhcp : s.type == 1 ? kStrStatic : kStrPppoe;
  const std::wstring texts[11] = {m_app.LoadStr(s.cable ? kStrCableOn : kStrCableOff),
                                  s.mac,
                                  s.type < 0 ? std::wstring() : m_app.LoadStr(typeText),
                                  std::to_wstring(s.dataPort),
                                  std::to_wstring(s.voicePort),
                                  DottedIp(s.ip),
                                  DottedIp(s.mask),
                                  DottedIp(s.gateway),
                                  DottedIp(s.dhcp),
                                  DottedIp(s.dns),
                                  s.state < 0 ? std::wstring() : InterfaceStateText(s.state)};
  for (int i = 0; i < 11; ++i) m_shown[i]->setText(Q(texts[i]));
}
