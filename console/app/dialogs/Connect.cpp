/*
 * Shows the connection dialog and passes everything between its widgets and a ConnectSession,
 * which makes the decisions. Clicks and selections call the session; the session answers through
 * the view methods, which fill lists, show and read values, enable controls and finally end the
 * dialog. Messages posted to the dialog travel as Qt events, so the session handles them on the
 * dialog's own thread. The widgets must exist before the session starts, and the session must end
 * before the widgets and timers it uses are destroyed.
 */
#include "console/app/dialogs/Connect.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "console/app/dialogs/QtDialogTimers.h"

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// A message to the dialog; a progress text not taken is freed with the event.
class ConnectEvent final : public QEvent {
 public:
  // The destructor removes queued events by this number, and customEvent recognises them by it, so
  // no other event sent to this dialog may use it.
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 27);
  ConnectEvent(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
      : QEvent(kType), message(message), wParam(wParam), lParam(lParam) {}
  // Qt deletes a posted event after delivery and also when it is removed undelivered, so a waiting
  // progress text is released on both roads. customEvent zeroes lParam first when the session has
  // been given the text.
  ~ConnectEvent() override {
    if (message == vexo::kMsgConnectProgress) vexo::TakeProgressText(lParam);
  }
  std::uint32_t message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
};

// Replaces the list without sending signals. An editable combo keeps what was typed: "ivan" stays
// in the field even if the new items lack it. A fixed list loses its selection and stands on the
// first item, or on none when items is empty, so the caller must select again.
void FillCombo(QComboBox* combo, const std::vector<std::wstring>& items) {
  const QString text = combo->currentText();
  const QSignalBlocker block(combo);
  combo->clear();
  for (const auto& item : items) combo->addItem(Q(item));
  if (combo->isEditable()) combo->setEditText(text);
}

// The match is exact and case-sensitive. A text missing from the list is still shown in an
// editable combo, while a fixed one keeps its present selection.
void SetComboText(QComboBox* combo, const std::wstring& text) {
  const QSignalBlocker block(combo);
  const int at = combo->findText(Q(text));
  if (at >= 0) combo->setCurrentIndex(at);
  if (combo->isEditable()) combo->setEditText(Q(text));
}

}  // namespace

// Takes the callers' boxes where given and Qt's otherwise, builds the widgets, then starts the
// session on them. A caller that supplies its own timers must keep them alive as long as the
// dialog, since only the pointer is passed on.
CConnect::CConnect(vexo::ConnectEnv env, QWidget* parent, Boxes boxes)
    : QDialog(parent), m_boxes(std::move(boxes)) {
  if (!m_boxes.error)
    m_boxes.error = [this](const std::wstring& t) { QMessageBox::critical(this, windowTitle(), Q(t)); };
  if (!m_boxes.info)
    m_boxes.info = [this](const std::wstring& t) { QMessageBox::information(this, windowTitle(), Q(t)); };
  if (!m_boxes.ask)
    m_boxes.ask = [this](const std::wstring& t) {
      return QMessageBox::question(this, windowTitle(), Q(t), QMessageBox::Yes | QMessageBox::No) ==
             QMessageBox::Yes;
    };
  Build();
  env.dialog = this;
  if (env.timers == nullptr) {
    // The callback looks up m_session when a timer fires, not now, which lets the timers be made
    // before the session that needs them.
    m_ownTimers = std::make_unique<QtDialogTimers>([this](int id) { m_session->OnTimer(id); });
    env.timers = m_ownTimers.get();
  }
  m_session = std::make_unique<vexo::ConnectSession>(std::move(env), static_cast<vexo::ConnectView&>(*this));
  // Runs only after m_session is assigned, because the button, timer and message handlers all go
  // through that pointer.
  m_session->OnInitDialog();
}

// The session goes first: until its worker has ended, new events can still be queued and the
// widgets and own timers are still in use. Removing the events afterwards catches the last of
// them, and deleting each one frees its text.
CConnect::~CConnect() {
  m_session.reset();  // waits for a worker still running
  QCoreApplication::removePostedEvents(this, ConnectEvent::kType);
}

// Creates the widgets, enters them in m_controls and connects them. The handlers use m_session,
// which is still empty here, so nothing in this method may trigger one.
void CConnect::Build() {
  setWindowTitle(QStringLiteral("Подключение"));
  auto* layout = new QVBoxLayout(this);

  auto* userRows = new QGridLayout;
  m_user = new QComboBox;
  m_user->setEditable(true);
  m_user->lineEdit()->setMaxLength(static_cast<int>(vexo::kMaxUserChars));
  m_profile = new QComboBox;
  m_profile->setEditable(true);
  m_password = new QLineEdit;
  m_password->setEchoMode(QLineEdit::Password);
  auto* deleteName = new QPushButton(QStringLiteral("Удалить имя"));
  userRows->addWidget(new QLabel(QStringLiteral("Пользователь")), 0, 0);
  userRows->addWidget(m_user, 0, 1);
  userRows->addWidget(deleteName, 0, 2);
  userRows->addWidget(new QLabel(QStringLiteral("Профиль")), 1, 0);
  userRows->addWidget(m_profile, 1, 1);
  userRows->addWidget(new QLabel(QStringLiteral("Пароль")), 2, 0);
  userRows->addWidget(m_password, 2, 1);
  layout->addLayout(userRows);

  auto* connectRow = new QHBoxLayout;
  auto* connectButton = new QPushButton(QStringLiteral("Подключение"));
  // Makes Enter in the password field start the connection.
  connectButton->setDefault(true);
  m_progress = new QProgressBar;
  m_progress->setRange(0, vexo::kProgressMax);
  m_progress->setTextVisible(false);
  connectRow->addWidget(connectButton);
  connectRow->addWidget(m_progress, 1);
  layout->addLayout(connectRow);

  // This group and the sound group are kept as members because Compact hides them whole.
  m_connectionGroup = new QGroupBox(QStringLiteral("Подключение"));
  auto* conn = new QGridLayout(m_connectionGroup);
  m_connection = new QComboBox;
  auto* newButton = new QPushButton(QStringLiteral("Новое"));
  auto* editButton = new QPushButton(QStringLiteral("Изменить"));
  auto* deleteButton = new QPushButton(QStringLiteral("Удалить"));
  m_remote = new QCheckBox(QStringLiteral("Удаленное подключение"));
  m_autoLoad = new QCheckBox(QStringLiteral("Загружать изменения без подтверждения"));
  m_oneForUser = new QCheckBox(QStringLiteral("Один экземпляр Zarvo для одного пользователя"));
  conn->addWidget(m_connection, 0, 0, 1, 3);
  conn->addWidget(newButton, 1, 0);
  conn->addWidget(editButton, 1, 1);
  conn->addWidget(deleteButton, 1, 2);
  conn->addWidget(m_remote, 2, 0, 1, 3);
  conn->addWidget(m_autoLoad, 3, 0, 1, 3);
  conn->addWidget(m_oneForUser, 4, 0, 1, 3);
  layout->addWidget(m_connectionGroup);

  m_soundGroup = new QGroupBox(QStringLiteral("Звук"));
  auto* sound = new QGridLayout(m_soundGroup);
  m_hardGGS = new QCheckBox(QStringLiteral("Аппаратный преобразователь звука"));
  m_port = new QComboBox;
  m_port->setEditable(true);
  m_wavIn = new QComboBox;
  m_wavOut = new QComboBox;
  m_volIn = new QSlider(Qt::Horizontal);
  m_volOut = new QSlider(Qt::Horizontal);
  for (QSlider* s : {m_volIn, m_volOut}) {
    s->setRange(0, vexo::kVolumeMax);
    s->setTickPosition(QSlider::TicksBelow);
  }
  auto* recordTest = new QPushButton(QStringLiteral("Проверка записи звука"));
  auto* playTest = new QPushButton(QStringLiteral("Проверка воспроизведения звука"));
  sound->addWidget(m_hardGGS, 0, 0, 1, 2);
  sound->addWidget(new QLabel(QStringLiteral("Порт")), 1, 0);
  sound->addWidget(m_port, 1, 1);
  sound->addWidget(new QLabel(QStringLiteral("Вход")), 2, 0);
  sound->addWidget(m_wavIn, 2, 1);
  sound->addWidget(new QLabel(QStringLiteral("Выход")), 3, 0);
  sound->addWidget(m_wavOut, 3, 1);
  sound->addWidget(new QLabel(QStringLiteral("Чувствительность")), 4, 0);
  sound->addWidget(m_volIn, 4, 1);
  sound->addWidget(new QLabel(QStringLiteral("Громкость")), 5, 0);
  sound->addWidget(m_volOut, 5, 1);
  sound->addWidget(recordTest, 6, 0);
  sound->addWidget(playTest, 6, 1);
  layout->addWidget(m_soundGroup);

  // The session addresses widgets by these numbers. A control left out of the map cannot be
  // enabled, disabled or relabelled by the session, and Control returns null for it.
  m_controls = {{vexo::kIdRemote, m_remote},       {vexo::kIdConnection, m_connection},
                {vexo::kIdNew, newButton},         {vexo::kIdEdit, editButton},
                {vexo::kIdDelete, deleteButton},   {vexo::kIdWavIn, m_wavIn},
                {vexo::kIdWavOut, m_wavOut},       {vexo::kIdProgress, m_progress},
                {vexo::kIdUser, m_user},           {vexo::kIdAutoLoad, m_autoLoad},
                {vexo::kIdProfile, m_profile},     {vexo::kIdOneForUser, m_oneForUser},
                {vexo::kIdRecordTest, recordTest}, {vexo::kIdPlayTest, playTest},
                {vexo::kIdDeleteName, deleteName}, {vexo::kIdConnect, connectButton},
                {vexo::kIdPassword, m_password},   {vexo::kIdPort, m_port},
                {vexo::kIdVolIn, m_volIn},         {vexo::kIdVolOut, m_volOut},
                {vexo::kIdHardGGS, m_hardGGS}};
  // The number also becomes the object name, so a control with id 12 is found as "c12".
  for (const auto& [id, widget] : m_controls) widget->setObjectName(QStringLiteral("c%1").arg(id));

  // clicked and activated report the operator's action; setChecked and setCurrentIndex do not send
  // them. ShowValues can therefore set the widgets without calling back into the session.
  connect(connectButton, &QPushButton::clicked, this, [this] { m_session->OnConnect(); });
  connect(m_connection, &QComboBox::activated, this,
          [this](int at) { m_session->OnSelectConnection(m_connection->itemText(at).toStdWString()); });
  connect(m_user, &QComboBox::activated, this,
          [this](int at) { m_session->OnSelectUser(m_user->itemText(at).toStdWString()); });
  connect(m_remote, &QCheckBox::clicked, this, [this] { m_session->OnRemoteChanged(); });
  connect(m_hardGGS, &QCheckBox::clicked, this, [this] { m_session->OnHardGGSChanged(); });
  connect(newButton, &QPushButton::clicked, this, [this] { m_session->OnNew(); });
  connect(editButton, &QPushButton::clicked, this, [this] { m_session->OnEdit(); });
  connect(deleteButton, &QPushButton::clicked, this, [this] { m_session->OnDelete(); });
  connect(deleteName, &QPushButton::clicked, this, [this] { m_session->OnDeleteName(); });
  connect(recordTest, &QPushButton::clicked, this, [this] { m_session->OnRecordTest(); });
  connect(playTest, &QPushButton::clicked, this, [this] { m_session->OnPlayTest(); });
}

QWidget* CConnect::Control(int id) const {
  const auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

// Returns at once without waiting for the session. Qt's queue owns the event from here on, and
// with it any progress text in lParam.
void CConnect::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  QCoreApplication::postEvent(this, new ConnectEvent(message, wParam, lParam));
}

// Delivers a posted message to the session on the dialog's thread. The event is destroyed after
// this returns, so its lParam must be cleared before the call; otherwise the destructor would take
// the same text a second time.
void CConnect::customEvent(QEvent* event) {
  if (event->type() != ConnectEvent::kType) return QDialog::customEvent(event);
  auto* e = static_cast<ConnectEvent*>(event);
  const std::intptr_t lParam = e->lParam;
  e->lParam = 0;  // the session takes the text
  m_session->OnMessage(e->message, e->wParam, lParam);
}

// Escape and the window's close button both arrive here. The dialog does not close by itself: the
// session decides, and closes it through End.
void CConnect::reject() { m_session->OnCancel(); }

// The lists must be filled before this call, since the connection and the devices can only be
// selected from existing items.
void CConnect::ShowValues(const vexo::ConnectValues& v) {
  SetComboText(m_user, v.user);
  SetComboText(m_profile, v.profile);
  m_password->setText(Q(v.password));
  m_autoLoad->setChecked(v.autoLoad);
  m_remote->setChecked(v.remote);
  m_oneForUser->setChecked(v.oneForUser);
  SetComboText(m_connection, v.connection);
  m_hardGGS->setChecked(v.hardGGS);
  SetComboText(m_port, v.port);
  m_volIn->setValue(v.volIn);
  m_volOut->setValue(v.volOut);
  // With two devices and a remembered index of 3 the combo shows no selection (-1); ReadValues
  // then leaves the 3 in place, so the choice survives a device that is absent for now.
  m_wavIn->setCurrentIndex(v.wavIn < m_wavIn->count() ? v.wavIn : -1);
  m_wavOut->setCurrentIndex(v.wavOut < m_wavOut->count() ? v.wavOut : -1);
}

// Updates v in place from the widgets. Texts are taken as typed, without trimming or checking;
// only the user name is cut, to the limit its field also has.
void CConnect::ReadValues(vexo::ConnectValues& v) {
  v.user = m_user->currentText().left(static_cast<int>(vexo::kMaxUserChars)).toStdWString();
  v.profile = m_profile->currentText().toStdWString();
  v.password = m_password->text().toStdWString();
  v.autoLoad = m_autoLoad->isChecked();
  v.remote = m_remote->isChecked();
  v.oneForUser = m_oneForUser->isChecked();
  v.connection = m_connection->currentText().toStdWString();
  v.hardGGS = m_hardGGS->isChecked();
  v.port = m_port->currentText().toStdWString();
  v.volIn = m_volIn->value();
  v.volOut = m_volOut->value();
  // A device list that does not hold the remembered index keeps it.
  if (m_wavIn->currentIndex() >= 0) v.wavIn = m_wavIn->currentIndex();
  if (m_wavOut->currentIndex() >= 0) v.wavOut = m_wavOut->currentIndex();
}

// Devices are remembered by their position in these lists and the port by its text. Refilling puts
// both device combos back on their first item, so the remembered choice has to be shown again
// afterwards.
void CConnect::FillDevices(const std::vector<std::wstring>& wavIn, const std::vector<std::wstring>& wavOut,
                           const std::vector<std::wstring>& ports) {
  FillCombo(m_wavIn, wavIn);
  FillCombo(m_wavOut, wavOut);
  FillCombo(m_port, ports);
}

void CConnect::FillUsers(const std::vector<std::wstring>& users) { FillCombo(m_user, users); }
void CConnect::FillProfiles(const std::vector<std::wstring>& profiles) { FillCombo(m_profile, profiles); }

// Selection follows filling because the refill falls back to the first entry; that entry also
// stays when the selected name is not in the list.
void CConnect::FillConnections(const std::vector<std::wstring>& names, const std::wstring& selected) {
  FillCombo(m_connection, names);
  SetComboText(m_connection, selected);
}

// Controls that the states do not mention keep their present condition.
void CConnect::ApplyStates(const vexo::ControlStates& states) {
  for (const auto& [id, on] : states) EnableControl(id, on);
}

void CConnect::EnableControl(int id, bool enabled) {
  if (QWidget* w = Control(id)) w->setEnabled(enabled);
}

// Only push buttons are relabelled. For an unknown number, or a check box or other widget, the
// cast gives null and the call does nothing.
void CConnect::SetControlText(int id, const std::wstring& text) {
  if (auto* button = qobject_cast<QPushButton*>(Control(id))) button->setText(Q(text));
}

void CConnect::SetCaption(const std::wstring& text) { setWindowTitle(Q(text)); }
void CConnect::SetProgress(int position) { m_progress->setValue(position); }

// On paints the password field light yellow. Off takes the background from the dialog's own
// palette, which this method never alters, so the normal colour returns.
void CConnect::SetKeyBrush(bool on) {
  QPalette palette = m_password->palette();
  palette.setColor(QPalette::Base, on ? QColor(0xFF, 0xFF, 0x80) : this->palette().color(QPalette::Base));
  m_password->setPalette(palette);
}

// Hidden groups give up their room in the layout, and adjustSize then shrinks the window. Their
// widgets live on, so showing and reading values still works.
void CConnect::Compact() {
  m_connectionGroup->hide();
  m_soundGroup->hide();
  adjustSize();
}

// The three box functions are called unchecked because the constructor has filled in the missing
// ones.
void CConnect::ErrorBox(const std::wstring& text) { m_boxes.error(text); }
void CConnect::InfoBox(const std::wstring& text) { m_boxes.info(text); }
bool CConnect::AskYesNo(const std::wstring& text) { return m_boxes.ask(text); }
// Calls done directly, since going through reject would lead back to the session's OnCancel.
void CConnect::End(bool ok) { done(ok ? QDialog::Accepted : QDialog::Rejected); }
