/*
 * Edits the unit's identity, MAC address, key, ping, time zone and NTP server, and shows the
 * unit's clock beside them. The editable fields come from the image in Create and return to it in
 * Leave, after CheckSystem. The clock takes a separate path: AskTime sends a question, OnAnswer
 * keeps the reply in m_time, and ShowTimeState displays it without touching the editable fields.
 */
#include "tools/configurator/widgets/SystemPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/profile/AppProfile.h"

namespace {

// Used both for the question and to pick its answers out of those the sheet hands on.
constexpr std::uint8_t kTimeCommand = 8;

QString Background(const QColor& colour) {
  return QStringLiteral("QLineEdit { background: %1; }").arg(colour.name());
}

}  // namespace

CSystem::CSystem(CToolApp& app, CParamImage& image, QWidget* parent)
    : CParamPage(app, image, QStringLiteral("Система"), parent) {
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto edit = [this](const char* name, int most) { return NewEdit(this, name, most); };
  m_ident = edit("ident", 8);
  m_mac = edit("mac", 12);
  m_key = edit("key", 16);
  m_repeat = edit("repeat", 16);
  for (QLineEdit* e : {m_key, m_repeat}) e->setEchoMode(QLineEdit::Password);
  m_ping = new QCheckBox(QStringLiteral("Ping запрещен"), this);
  m_ping->setObjectName("ping");
  m_zone = new QComboBox(this);
  m_zone->setObjectName("zone");
  for (int z = 0; z < kZoneCount; ++z) m_zone->addItem(Q(ZoneName(z)));
  // One empty entry after the named zones, at index kZoneCount.
  m_zone->addItem(QString());
  m_ntp = edit("ntp", 31);
  form->addRow(QStringLiteral("Идентификатор"), m_ident);
  form->addRow(QStringLiteral("MAC адрес"), m_mac);
  form->addRow(QStringLiteral("Ключ"), m_key);
  form->addRow(QStringLiteral("Повтор ключа"), m_repeat);
  form->addRow(QString(), m_ping);
  form->addRow(QStringLiteral("Часовой пояс"), m_zone);
  form->addRow(QStringLiteral("Сервер NTP"), m_ntp);
  layout->addLayout(form);

  auto* state = new QGroupBox(QStringLiteral("Время ЛБ"), this);
  auto* stateForm = new QFormLayout(state);
  m_unitZone = edit("unitZone", 200);
  m_local = edit("localTime", 40);
  m_source = edit("timeSource", 40);
  for (QLineEdit* e : {m_unitZone, m_local, m_source}) {
    // The helper makes each edit a child of the page; these three belong inside the group box.
    e->setParent(state);
    e->setReadOnly(true);
  }
  stateForm->addRow(QStringLiteral("Часовой пояс ЛБ"), m_unitZone);
  stateForm->addRow(QStringLiteral("Локальное время ЛБ"), m_local);
  stateForm->addRow(QStringLiteral("Источник времени"), m_source);
  m_refresh = new QPushButton(QStringLiteral("Обновить"), state);
  m_refresh->setObjectName("refresh");
  stateForm->addRow(QString(), m_refresh);
  layout->addWidget(state);
  layout->addStretch();
  connect(m_refresh, &QPushButton::clicked, this, [this] { AskTime(); });
}

void CSystem::Create() {
  if (!m_image.m_timeService)
    for (QWidget* w :
         {static_cast<QWidget*>(m_ntp), static_cast<QWidget*>(m_zone), static_cast<QWidget*>(m_refresh)})
      w->setEnabled(false);
  const SystemFields f = ReadSystem(m_image);
  m_ident->setText(QString::number(f.ident));
  m_mac->setText(Q(f.mac));
  // The key itself is never put on the page. A set key shows as the placeholder kKeyShown, and the
  // repeat gets the same text so that the two agree; m_keyChanged later tells the check and the
  // write whether the user typed over it.
  m_key->setText(f.keySet ? Q(kKeyShown) : QString());
  m_repeat->setText(m_key->text());
  m_ping->setChecked(f.ping);
  m_zone->setCurrentIndex(f.zone);
  m_ntp->setText(Q(f.ntp));
  const std::wstring chg = vexo::AppProfile(L"Setrano").GetProfileString(L"Param", L"ChgMacAddr", L"0");
  // An entry that is missing or "0" keeps the identity and MAC fields locked, while any other
  // text, such as "1", opens them. The same flag goes to CheckSystem and WriteSystem.
  m_identEnabled = !chg.empty() && chg != L"0";
  m_ident->setEnabled(m_identEnabled);
  m_mac->setEnabled(m_identEnabled);
  ShowTimeState();
  Colour();

  // Connected after the filling above. textEdited and activated fire for the user alone, but
  // toggled also fires on setChecked, so connecting it earlier would mark an untouched page as
  // changed.
  for (QLineEdit* e : {m_ident, m_mac, m_ntp})
    connect(e, &QLineEdit::textEdited, this, [this] { m_changed = true; });
  for (QLineEdit* e : {m_key, m_repeat})
    connect(e, &QLineEdit::textEdited, this, [this] { m_changed = m_keyChanged = true; });
  connect(m_ping, &QCheckBox::toggled, this, [this] { m_changed = true; });
  connect(m_zone, &QComboBox::activated, this, [this] { m_changed = true; });
}

SystemInput CSystem::Input() const {
  // Values are matched by position, so the order must stay that of SystemInput's members.
  return {W(m_ident->text()),  W(m_mac->text()),       W(m_key->text()), W(m_repeat->text()),
          m_ping->isChecked(), m_zone->currentIndex(), W(m_ntp->text())};
}

// On a refusal the image and the change flags stay as they were, and the focus goes to the field
// named by the error; an identifier not listed here falls to the key's repeat.
std::optional<PageError> CSystem::Leave() {
  const SystemInput in = Input();
  if (auto error = CheckSystem(in, m_identEnabled, m_keyChanged)) {
    QWidget* control = error->control == kCtlSysIdent ? static_cast<QWidget*>(m_ident)
                       : error->control == kCtlSysMac ? m_mac
                       : error->control == kCtlSysNtp ? m_ntp
                       : error->control == kCtlSysKey ? m_key
                                                      : m_repeat;
    control->setFocus();
    return error;
  }
  // The flag is raised here and not lowered; the window passes it to the save's Start.
  if (WriteSystem(m_image, in, m_identEnabled, m_keyChanged)) m_app.m_newKey = true;
  // The backgrounds depend on the image's bytes, which the write may just have changed.
  Colour();
  // Typing sets only m_changed; the sheet hears of it here, once the values are in the image.
  // Clearing both flags then makes the next leaving count edits afresh.
  if (m_changed) SetModified();
  m_changed = m_keyChanged = false;
  return std::nullopt;
}

// Asks again at each showing, since the clock shown last time is out of date by then.
void CSystem::Activate() { AskTime(); }

void CSystem::AskTime() {
  const std::uint8_t one = 1;
  Send(kTimeCommand, std::span(&one, 1));
}

// Only the time service's fields change: what the user typed meanwhile stays.
void CSystem::OnAnswer(std::uint8_t command, std::span<const std::uint8_t> data) {
  if (command != kTimeCommand) return;
  TakeTimeAnswer(m_time, data);
  ShowTimeState();
}

void CSystem::ShowTimeState() {
  const TimeDisplay d = ShowTime(m_time);
  m_unitZone->setText(Q(d.zone));
  m_local->setText(Q(d.local));
  m_source->setText(Q(d.source));
  // Kept in a member because Leave and Create also repaint through Colour, without a new answer.
  m_colour = d.colour;
  Colour();
}

// Light yellow over the unit's own identity, light green while it is erased; the unit's time on
// its quality's colour.
void CSystem::Colour() {
  const QColor lightYellow(255, 255, 128), lightGreen(128, 255, 128);
  // The identity takes bytes 1025 to 1028 of the image and the MAC address follows at 1029 to
  // 1034.
  m_ident->setStyleSheet(Background(AllErased(m_image, 1025, 4) ? lightGreen : lightYellow));
  m_mac->setStyleSheet(Background(AllErased(m_image, 1029, 6) ? lightGreen : lightYellow));
  // In the order of TimeColour after None: green, yellow, orange, red.
  static const QColor quality[] = {QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 128, 0),
                                   QColor(255, 0, 0)};
  // None has no entry in the table and clears the style, so the index is one less than the value:
  // the first colour after None is at 0, and the fourth, red, at 3.
  m_local->setStyleSheet(m_colour == TimeColour::None ? QString()
                                                      : Background(quality[static_cast<int>(m_colour) - 1]));
}
