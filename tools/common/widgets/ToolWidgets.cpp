/*
 * Builds the connection controls that both tools share and the windows around them. Values go from
 * the profile or the command line into the controls, and back through a check before a link is
 * opened or the profile is written. The page of Setrano also serves the link code: it locks
 * controls, shows progress and waits for the answer while Qt events keep running. Work that must
 * not start inside a constructor or a timer is posted to the page as an event. The dialog of
 * Flasmo just collects values and keeps its device code and device list in step.
 */
#include "tools/common/widgets/ToolWidgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "common/link/crypto/Digest.h"
#include "common/link/errors/ErrorDisplay.h"
#include "platform/serial/SerialPort.h"
#include "platform/text/Format.h"

namespace {

// The position is the kind's number: it becomes the button's id, and with it the value that is
// stored and compared elsewhere.
constexpr const wchar_t* kKindTexts[4] = {L"По COM порту", L"По IP сети", L"через VEXOCloud по кнопкам ЛБ",
                                          L"через VEXOCloud по ключу ЛБ"};

QString Q(const std::wstring& s) { return QString::fromStdWString(s); }

// Takes the address in host order, highest byte first: 0x7F000001 gives 127.0.0.1.
QString Dotted(std::uint32_t a) {
  return QString("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xFF).arg((a >> 8) & 0xFF).arg(a & 0xFF);
}

// The returned pointers do not own anything; the parent widget and the layouts delete the
// controls, so the structure must not be used after the window is gone.
ConnectFields MakeFields(QWidget* parent, QVBoxLayout* layout) {
  ConnectFields f{};
  auto* kinds = new QGroupBox(parent);
  auto* kindLayout = new QVBoxLayout(kinds);
  f.group = new QButtonGroup(parent);
  for (int k = 0; k < 4; ++k) {
    f.kinds[k] = new QRadioButton(Q(kKindTexts[k]), kinds);
    // With the kind as id, checkedId returns the kind directly, or -1 while no button is checked.
    f.group->addButton(f.kinds[k], k);
    kindLayout->addWidget(f.kinds[k]);
  }
  layout->addWidget(kinds);
  auto* form = new QFormLayout;
  f.port = new QComboBox(parent);
  // Editable, so a port that is not in the list can be typed, and setCurrentText can show a saved
  // name that is missing from it.
  f.port->setEditable(true);
  f.address = new QLineEdit(parent);
  // The validator matches the whole text: each part is 250 to 255, 200 to 249, or 0 to 199, so 256
  // cannot be entered. A half-typed address can still stand in the field.
  f.address->setValidator(new QRegularExpressionValidator(
      QRegularExpression(R"(((25[0-5]|2[0-4]\d|1?\d?\d)\.){3}(25[0-5]|2[0-4]\d|1?\d?\d))"), f.address));
  f.ipPort = new QLineEdit(parent);
  // This limits typing to 0 to 99999; Check still puts the values through ValidateConnect before
  // they are used.
  f.ipPort->setValidator(new QIntValidator(0, 99999, f.ipPort));
  f.key = new QLineEdit(parent);
  f.key->setEchoMode(QLineEdit::Password);
  // The limit applies to text set by ShowValues as well as to typing.
  f.key->setMaxLength(16);
  f.ident = new QLineEdit(parent);
  f.ident->setValidator(new QIntValidator(0, 99999999, f.ident));
  f.port->setObjectName("port");
  f.address->setObjectName("address");
  f.ipPort->setObjectName("ipPort");
  f.key->setObjectName("key");
  f.ident->setObjectName("ident");
  form->addRow(QStringLiteral("COM порт"), f.port);
  form->addRow(QStringLiteral("IP адрес"), f.address);
  form->addRow(QStringLiteral("Порт"), f.ipPort);
  form->addRow(QStringLiteral("Ключ"), f.key);
  form->addRow(QStringLiteral("Идентификатор ЛБ"), f.ident);
  layout->addLayout(form);
  return f;
}

void ShowValues(const ConnectFields& f, const ConnectValues& v) {
  f.port->setCurrentText(Q(v.port));
  f.address->setText(Dotted(v.address));
  f.ipPort->setText(QString::number(v.ipPort));
  f.key->setText(Q(v.key));
  f.ident->setText(QString::number(v.ident));
  // The clamp keeps the index inside the four buttons: 7 checks the last, -1 the first. Checking a
  // button from code does not emit idClicked, so callers have to set the shell's kind and the
  // enabled fields themselves.
  f.kinds[std::clamp(v.kind, 0, 3)]->setChecked(true);
}

// Starts from the values passed in, so what has no control here, such as the device number,
// survives the round trip.
ConnectValues ReadValues(const ConnectFields& f, ConnectValues v) {
  v.port = f.port->currentText().toStdWString();
  v.address = IPv4HostOrder(f.address->text().toStdWString());
  v.ipPort = SwitchNumber(f.ipPort->text().toStdWString());
  v.key = f.key->text().toStdWString();
  v.ident = SwitchNumber(f.ident->text().toStdWString());
  // With no button checked the id is -1, which counts as kind 0.
  v.kind = std::max(0, f.group->checkedId());
  return v;
}

void ApplyKind(const ConnectFields& f, int kind) {
  const EnabledControls e = EnableByType(kind);
  f.port->setEnabled(e.port);
  f.address->setEnabled(e.address);
  f.ipPort->setEnabled(e.ipPort);
  f.key->setEnabled(e.key);
  f.ident->setEnabled(e.ident);
}

// Every value control and the kinds at once.
void EnableFields(const ConnectFields& f, bool enabled) {
  // The casts give the list one common element type, without which the loop would not compile.
  for (QWidget* w : {static_cast<QWidget*>(f.port), static_cast<QWidget*>(f.address), static_cast<QWidget*>(f.ipPort),
                     static_cast<QWidget*>(f.key), static_cast<QWidget*>(f.ident)})
    w->setEnabled(enabled);
  for (auto* k : f.kinds) k->setEnabled(enabled);
}

// Lists the serial ports in place of the old list; an empty answer leaves it as it was.
void FillPorts(QComboBox* box) {
  const auto ports = vexo::ListSerialPorts();
  if (ports.empty()) return;
  // Clearing the box also empties its edit line, and the first added item would become current, so
  // the user's text is kept and put back even if no port has that name.
  const QString current = box->currentText();
  box->clear();
  for (const auto& p : ports) box->addItem(QString::fromStdString(p).left(80));
  box->setCurrentText(current);
}

// The data exchange from the controls: the values, or the platform's message for the first field
// that does not hold, with the focus on it.
std::optional<ConnectValues> Check(QWidget* window, ToolKind tool, const ConnectFields& f, const ConnectValues& v) {
  const auto error = ValidateConnect(tool, v);
  if (!error) return v;
  QMessageBox::warning(window, window->windowTitle(), Q(error->text));
  // Control numbers that differ by whole thousands mean the same field here, as 1020 and 2020
  // would both give 20. A number that is neither the port nor the key leads to the identifier
  // field.
  const int base = error->control % 1000;
  QWidget* field = base == kCtlIpPort % 1000 ? static_cast<QWidget*>(f.ipPort)
                   : base == kCtlKey % 1000  ? static_cast<QWidget*>(f.key)
                                             : static_cast<QWidget*>(f.ident);
  // The focus is set after the modal box has closed, so that the box does not take it back.
  field->setFocus();
  return std::nullopt;
}

}  // namespace

CAboutDlg::CAboutDlg(const CToolApp& app, QWidget* parent) : QDialog(parent) {
  const QString name = app.Kind() == ToolKind::Setrano ? QStringLiteral("Setrano") : QStringLiteral("Flasmo");
  setWindowTitle(QStringLiteral("О программе ") + name);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(name, this));
  auto* version = new QLineEdit(this);
  version->setObjectName("version");
  version->setReadOnly(true);
  const auto& v = app.m_version;
  version->setText(Q(vexo::Format(L"%d.%d.%d.%d", v.major, v.minor, v.build, v.revision)));
  layout->addWidget(version);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok);
}

// The button keeps a reference to the shell, which must outlive the parent; the connection itself
// ends with the parent.
QPushButton* AboutButton(const CToolApp& app, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  QObject::connect(button, &QPushButton::clicked, parent, [&app, parent] { CAboutDlg(app, parent).exec(); });
  return button;
}

// Waits without freezing the window: events are handled in here, so slots and timers such as
// OnTimer can run before it returns. An answer that is already set wins over both quitting and an
// expired time.
bool WaitWithEvents(vexo::Event& answer, std::chrono::milliseconds timeout, const std::atomic<bool>& quit) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!answer.IsSet()) {
    if (quit) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
    // One pass handles events for at most 50 ms, or for what is left: with 9000 ms to go the limit
    // is 50, with 30 ms it is 30. The answer, the quit flag and the deadline are looked at again
    // after each pass.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, static_cast<int>(std::min<std::int64_t>(left.count(), 50)));
  }
  return true;
}

void InstallToolErrorDisplay() {
  vexo::SetErrorDisplay([](const std::wstring& text) {
    // An error may be reported from another thread, while widgets belong to the one of the
    // application object. The queued call moves the box there with its own copy of the text, and
    // the reporter does not wait for the user.
    QMetaObject::invokeMethod(qApp, [text] {
      auto* box = new QMessageBox(QMessageBox::Critical, qApp->applicationName(), Q(text), QMessageBox::Ok,
                                  QApplication::activeWindow());
      // open returns at once, so the box has to delete itself when it is closed.
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->open();
    }, Qt::QueuedConnection);
  });
}

CConnect::CConnect(CToolApp& app, ISetranoMain& main, QWidget* parent)
    : QWidget(parent), m_app(app), m_main(main), m_values(LoadConnectValues(ToolKind::Setrano)) {
  setWindowTitle(QStringLiteral("Подключение"));
  auto* layout = new QVBoxLayout(this);
  m_f = MakeFields(this, layout);
  m_connect = new QPushButton(Q(m_app.LoadStr(kStrConnect)), this);
  m_status = new QLineEdit(this);
  m_status->setReadOnly(true);
  m_status->setObjectName("status");
  m_status->setAlignment(Qt::AlignCenter);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(20);
  font.setWeight(QFont::ExtraBold);
  m_status->setFont(font);
  m_progress = new QProgressBar(this);
  m_progress->setRange(0, kTimerTicks);
  m_progress->setTextVisible(false);
  layout->addWidget(m_connect);
  layout->addWidget(m_status);
  layout->addWidget(m_progress);
  layout->addStretch();
  m_app.m_typConnect = m_values.kind;
  // idClicked comes from the user's clicks alone; kinds set from code are written to the shell
  // separately.
  connect(m_f.group, &QButtonGroup::idClicked, this, [this](int kind) {
    m_app.m_typConnect = kind;
    EnableByKind();
  });
  connect(m_connect, &QPushButton::clicked, this, [this] { OpenLink(); });
  m_timer.setInterval(500);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
  FillComPorts();
  OnInitDialog();
}

// The child controls still exist at this point, so their last values can be read and saved.
CConnect::~CConnect() { OnKillActive(); }

void CConnect::OnInitDialog() {
  const ToolSwitches& line = m_app.m_line;
  m_local = IPv4HostOrder(line.local);
  m_gateway = IPv4HostOrder(line.gateway);
  if (line.hasAddress) {
    m_values = CommandLineValues(line, m_values);
    m_app.m_typConnect = m_values.kind;
    // Posted, not called, because the constructor is still running; the connection starts when the
    // event loop delivers the event. Qt owns the event from here on.
    QCoreApplication::postEvent(this, new ToolMessageEvent(kMsgAutoConnect, 0, 0));
  }
  Show(m_values);
  EnableByKind();
}

void CConnect::Show(const ConnectValues& v) {
  ShowValues(m_f, v);
}

ConnectValues CConnect::Values() const {
  return ReadValues(m_f, m_values);
}

void CConnect::EnableByKind() {
  ApplyKind(m_f, m_app.m_typConnect);
  // For the serial and the direct IP link the old status is dropped; the two cloud kinds keep
  // theirs.
  if (m_app.m_typConnect == kTypCom || m_app.m_typConnect == kTypIp) m_status->clear();
}

void CConnect::FillComPorts() { FillPorts(m_f.port); }

void CConnect::OnKillActive() {
  const ConnectValues v = Values();
  // ValidateConnect returns an error or nothing, so values are saved when it returns nothing;
  // otherwise the profile keeps its previous values.
  if (!ValidateConnect(ToolKind::Setrano, v)) SaveConnectValues(ToolKind::Setrano, v);
}

std::optional<LinkTarget> CConnect::Exchange() {
  const auto v = Check(window(), ToolKind::Setrano, m_f, Values());
  if (!v) return std::nullopt;
  // Updated after the check has passed, so a refused input does not replace the last good values.
  m_values = *v;
  LinkTarget t;
  t.kind = v->kind;
  t.portName = v->port;
  t.address = v->address;
  t.port = v->ipPort;
  t.ident = v->ident;
  t.keyText = v->key;
  // The local address and the gateway have no fields on the page; they come from the command line
  // at the start.
  t.local = m_local;
  t.gateway = m_gateway;
  return t;
}

void CConnect::DisableAll() {
  EnableFields(m_f, false);
  m_connect->setEnabled(false);
}

// The kinds are freed first, then EnableByKind allows just the fields that suit the chosen one. It
// also clears the status for the serial and IP kinds, so a text meant to stay must be set after
// this call.
void CConnect::EnableAll() {
  m_connect->setEnabled(true);
  for (auto* k : m_f.kinds) k->setEnabled(true);
  m_timer.stop();
  m_counter = 0;
  m_progress->setValue(0);
  EnableByKind();
}

// Ends the progress but leaves the fields and kinds locked, so the values cannot change under a
// running link; the button works again.
void CConnect::LinkReady() {
  m_timer.stop();
  m_counter = 0;
  m_progress->setValue(0);
  m_connect->setEnabled(true);
}

void CConnect::StartProgress() {
  m_counter = 0;
  m_timer.start();
}

// The bar shows 0 on the first tick and its maximum on the last. If kTimerTicks were 4, the fifth
// tick would raise the counter to 5 and end it after 5 x 500 ms; in general it takes one tick more
// than the constant.
void CConnect::OnTimer() {
  m_progress->setValue(std::min(m_counter, kTimerTicks));
  if (++m_counter > kTimerTicks) {
    m_timer.stop();
    // customEvent answers this message with OpenLink, the same call the button makes, after the
    // timer's slot has returned.
    QCoreApplication::postEvent(this, new ToolMessageEvent(1001, 0, 0));
  }
}

void CConnect::SetButtonText(const std::wstring& text) { m_connect->setText(Q(text)); }

void CConnect::SetStatus(const std::wstring& text) { m_status->setText(Q(text)); }

void CConnect::Warn(const std::wstring& text) { QMessageBox::warning(window(), window()->windowTitle(), Q(text)); }

bool CConnect::WaitAnswer(std::chrono::milliseconds timeout) {
  // Override cursors are stacked, so each one set needs its restore; the wait has a single way out
  // and keeps the pair together.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  const bool answered = WaitWithEvents(m_app.m_answer, timeout, m_main.QuitSeen());
  QApplication::restoreOverrideCursor();
  return answered;
}

void CConnect::customEvent(QEvent* event) {
  // The type has to be checked before the cast below; other events go to the base class.
  if (event->type() != ToolMessageEvent::Kind()) return QWidget::customEvent(event);
  const auto message = static_cast<ToolMessageEvent*>(event)->m_message;
  if (message == kMsgAutoConnect) {
    // No click started this connection, so the controls are locked here before it opens.
    DisableAll();
    OpenLink();
  } else if (message == 1001) {
    OpenLink();
  }
}

CFlasmoConnect::CFlasmoConnect(CToolApp& app, const std::wstring& key, QWidget* parent)
    : QDialog(parent), m_app(app), m_values(LoadConnectValues(ToolKind::Flasmo)) {
  setWindowTitle(QStringLiteral("Загрузка микропрограмм в ЛБЗоврин и доп.устройства - Подключение"));
  auto* layout = new QVBoxLayout(this);
  m_f = MakeFields(this, layout);
  auto* device = new QFormLayout;
  m_code = new QLineEdit(this);
  m_code->setValidator(new QIntValidator(0, 999, m_code));
  m_devices = new QComboBox(this);
  for (const auto& d : DeviceList(m_app)) m_devices->addItem(Q(d));
  device->addRow(QStringLiteral("Код устройства"), m_code);
  device->addRow(QString(), m_devices);
  layout->addLayout(device);
  auto* button = new QPushButton(QStringLiteral("Подключиться"), this);
  layout->addWidget(button);
  if (const std::wstring about = m_app.LoadStr(2101); !about.empty())
    layout->addWidget(AboutButton(m_app, Q(about).remove('&'), this), 0, Qt::AlignRight);
  const bool commandLine = m_app.m_line.hasAddress;
  // An address on the command line brings its own values; without one, the key given by the caller
  // replaces the saved one.
  if (commandLine) {
    m_values = CommandLineValues(m_app.m_line, m_values);
  } else {
    m_values.key = key;
  }
  ShowValues(m_f, m_values);
  connect(m_devices, &QComboBox::currentIndexChanged, this, [this](int i) { OnDeviceSelChange(i); });
  connect(m_code, &QLineEdit::textChanged, this, [this](const QString& t) { OnDeviceCodeChange(t); });
  // List entries begin with a three-digit code, so device 7 is looked up as "007".
  const int at = FindDevice(DeviceList(m_app), vexo::Format(L"%03d", m_values.device));
  if (at >= 0) m_devices->setCurrentIndex(at);
  // Set after the list, because selecting an entry writes its code here. A device that is not in
  // the list still shows its own number, and a negative one becomes 000.
  m_code->setText(QString::asprintf("%03d", std::max(0, m_values.device)));
  FillPorts(m_f.port);
  connect(m_f.group, &QButtonGroup::idClicked, this, [this](int) { EnableByKind(); });
  connect(button, &QPushButton::clicked, this, [this] { OnConnect(); });
  if (commandLine) {
    // With command line values the shared fields stay locked, but the device code, the list and
    // the button can still be used.
    EnableFields(m_f, false);
  } else {
    EnableByKind();
  }
}

// The values are saved however the dialog was closed, accepted or not, as long as they are valid.
CFlasmoConnect::~CFlasmoConnect() {
  const ConnectValues v = Values();
  if (!ValidateConnect(ToolKind::Flasmo, v)) SaveConnectValues(ToolKind::Flasmo, v);
}

ConnectValues CFlasmoConnect::Values() const {
  ConnectValues v = ReadValues(m_f, m_values);
  // The device is read from the code field, not from the list, so a code without an entry counts
  // too.
  v.device = SwitchNumber(m_code->text().toStdWString());
  return v;
}

void CFlasmoConnect::EnableByKind() {
  ApplyKind(m_f, std::max(0, m_f.group->checkedId()));
}

void CFlasmoConnect::OnConnect() {
  // The dialog closes with acceptance after a passed check; otherwise it stays open with the focus
  // on the field at fault.
  if (Check(this, ToolKind::Flasmo, m_f, Values())) accept();
}

void CFlasmoConnect::OnDeviceSelChange(int index) {
  if (index < 0) return;
  const QString text = m_devices->itemText(index);
  const QString code = text.left(3);
  // The comparison ends the exchange between the two handlers: choosing the entry for 012 sets the
  // code, the code's handler finds the same entry already current, and nothing more changes.
  if (m_code->text() != code) m_code->setText(code);
}

void CFlasmoConnect::OnDeviceCodeChange(const QString& text) {
  // Shorter input is a code still being typed: "01" leaves the list alone, "012" looks for its
  // entry. An unknown code leaves the selection where it was.
  if (text.size() != 3) return;
  const int at = FindDevice(DeviceList(m_app), text.toStdWString());
  if (at >= 0 && at != m_devices->currentIndex()) m_devices->setCurrentIndex(at);
}
