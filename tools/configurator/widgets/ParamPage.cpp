/*
 * Gives the parameter pages their common life cycle, their outlets to the window around them and
 * the helpers that build their controls. SetActive fills a page through Create on its first
 * showing and calls Activate on every showing; KillActive lets Leave check and store it, and
 * returns the error when that is refused. Requests, messages and questions go through optional
 * callbacks: without `send` a request is dropped, while without `warn` or `ask` a message box
 * appears. MakeParamPage picks the class for a page number.
 */
#include "tools/configurator/widgets/ParamPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>

#include "tools/configurator/widgets/DirectPage.h"
#include "tools/configurator/widgets/LinkPage.h"
#include "tools/configurator/widgets/MqttPage.h"
#include "tools/configurator/widgets/OwnPage.h"
#include "tools/configurator/widgets/RinPage.h"
#include "tools/configurator/widgets/StatisticPage.h"
#include "tools/configurator/widgets/SystemPage.h"
#include "tools/configurator/widgets/VoicePage.h"
#include "tools/configurator/widgets/WiFiPage.h"

CParamPage::CParamPage(CToolApp& app, CParamImage& image, const QString& caption, QWidget* parent)
    : QWidget(parent), m_app(app), m_image(image) {
  setWindowTitle(caption);
}

void CParamPage::SetActive() {
  if (!m_created) {
    // Set before Create, so a call that came back here while the page is being filled wouldn't
    // fill it twice.
    m_created = true;
    Create();
  }
  Activate();
}

std::optional<PageError> CParamPage::KillActive() {
  // A page never shown has controls that were never filled from the image, and Leave would store
  // their blank values over the real ones.
  if (!m_created) return std::nullopt;
  return Leave();
}

// Ignores the answer by default; a page that expects one overrides this.
void CParamPage::OnAnswer(std::uint8_t, std::span<const std::uint8_t>) {}

void CParamPage::SetModified() {
  m_modified = true;
  if (onModified) onModified();
}

void CParamPage::Send(std::uint8_t command, std::span<const std::uint8_t> data, std::int32_t subkind) {
  if (send) send(command, data, subkind);
}

std::wstring CParamPage::Text(const PageError& error) {
  // Message number 0 marks an error that brings its own text; any other is looked up by id.
  return error.message != 0 ? Text(error.message) : error.text;
}

std::wstring CParamPage::Text(std::uint32_t id) {
  // The MQTT page's numbers are the update service's in the shared tables: its texts stay here.
  switch (id) {
    case 1109:
      return L"Не задано имя";
    case 1110:
      return L"Не задан LOGIN";
    case 1112:
      return L"Не задан DESCRIPTOR";
    case 1113:
      return L"MQTT включён";
    case 1114:
      return L"MQTT выключен";
    default:
      return m_app.LoadStr(id);
  }
}

void CParamPage::ShowRefusal(const PageError& error) {
  const std::wstring text = Text(error);
  // The callback gets the text alone, so the distinction between critical and warning exists only
  // for the message boxes.
  if (warn) return warn(text);
  if (error.error)
    QMessageBox::critical(this, window()->windowTitle(), Q(text));
  else
    QMessageBox::warning(this, window()->windowTitle(), Q(text));
}

void CParamPage::Warn(const std::wstring& text) {
  if (warn) return warn(text);
  QMessageBox::warning(this, window()->windowTitle(), Q(text));
}

bool CParamPage::Ask(const std::wstring& text, const std::wstring& caption) {
  if (ask) return ask(text, caption);
  // An empty caption is replaced by the window's title, and closing the box without choosing Yes
  // counts as a no.
  return QMessageBox::question(this, Q(caption.empty() ? W(window()->windowTitle()) : caption), Q(text)) ==
         QMessageBox::Yes;
}

QSpinBox* CParamPage::NumberBox(const char* name, int max) {
  auto* box = new QSpinBox(this);
  box->setObjectName(name);
  box->setRange(0, max);
  return box;
}

QLineEdit* CParamPage::ShownEdit(QWidget* parent, const QString& name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  return e;
}

QLineEdit* CParamPage::TextEdit(QWidget* parent, const char* name, bool secret) {
  auto* e = NewEdit(parent, name, static_cast<int>(kImageTextMax));
  if (secret) e->setEchoMode(QLineEdit::Password);
  return e;
}

// Calls `changed` for edits by the user. Check boxes, combo boxes, line edits and sliders have
// signals that setting them from code doesn't fire, but a spin box's valueChanged fires on
// setValue too, so a page must hold m_filling true while it fills one. A control of any other
// class is passed over silently. A slider's actionTriggered comes before its value() is updated,
// so `changed` shouldn't rely on reading it.
void CParamPage::WatchChanges(std::initializer_list<QWidget*> controls,
                              const std::function<void()>& changed) {
  // Captures `changed` by value, because the connections outlive this call.
  const auto user = [this, changed] {
    if (!m_filling) changed();
  };
  for (QWidget* w : controls) {
    if (auto* box = qobject_cast<QCheckBox*>(w))
      connect(box, &QCheckBox::clicked, this, user);
    else if (auto* combo = qobject_cast<QComboBox*>(w))
      connect(combo, &QComboBox::activated, this, user);
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
      connect(edit, &QLineEdit::textEdited, this, user);
    else if (auto* slider = qobject_cast<QSlider*>(w))
      connect(slider, &QSlider::actionTriggered, this, user);
    else if (auto* number = qobject_cast<QSpinBox*>(w))
      connect(number, &QSpinBox::valueChanged, this, user);
  }
}

CParamPage* MakeParamPage(SetranoPage page, CToolApp& app, CParamImage& image, const OwnState& own,
                          QWidget* parent) {
  // There is no default case, so a compiler can warn when a new page number isn't handled; the
  // return after the switch covers values outside the enumeration. Callers must expect nullptr, as
  // for Descriptor.
  switch (page) {
    case SetranoPage::System:
      return new CSystem(app, image, parent);
    case SetranoPage::Voice:
      return new CVoice(app, image, parent);
    case SetranoPage::Link:
      return new CLink(app, image, parent);
    case SetranoPage::Own:
      return new COwn(app, image, own, parent);
    case SetranoPage::WiFi:
      return new CWiFi(app, image, parent);
    case SetranoPage::Rin:
      return new CRIN(app, image, parent);
    case SetranoPage::Mqtt:
      return new CMQTT(app, image, parent);
    case SetranoPage::Direct:
      return new CDirect(app, image, parent);
    case SetranoPage::Statistic:
      return new CStatistic(app, image, parent);
    case SetranoPage::Descriptor:
      return nullptr;
  }
  return nullptr;
}

QLineEdit* NewEdit(QWidget* parent, const char* name, int most) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaxLength(most);
  return edit;
}

// The pattern wants four parts of 0 to 255: 249 fits 2[0-4]\d, 255 fits 25[0-5], and 256 fits
// none. A validator still lets unfinished text such as "10.0." stand in the field, so reading it
// has to cope with that.
QLineEdit* NewIpEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setValidator(new QRegularExpressionValidator(
      QRegularExpression(R"(((25[0-5]|2[0-4]\d|1?\d?\d)\.){3}(25[0-5]|2[0-4]\d|1?\d?\d))"), edit));
  return edit;
}

// Text that ParseIp can't read becomes 0, so callers can't tell it from a typed 0.0.0.0.
std::uint32_t IpOf(const QLineEdit* edit) { return ParseIp(W(edit->text())).value_or(0); }

void SetIp(QLineEdit* edit, std::uint32_t address) { edit->setText(Q(DottedIp(address))); }

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }
std::wstring W(const QString& text) { return text.toStdWString(); }
