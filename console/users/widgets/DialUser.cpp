/*
 * Shows one user record in boxes and time fields, and writes the edits back into it. DialUserFill
 * turns the record into DialUserValues for the widgets; on saving, Values() reads the widgets into
 * the same structure for DialUserStore. Edit and Check register each box by its control number,
 * the key that the fill, the read-back and the focus on a failed field share. User changes reach
 * m_close.Changed(), and OnOK leaves the question and the store to m_close.Close().
 */
#include "console/users/widgets/DialUser.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "console/users/TabUserDisp.h"

namespace c = vexo::dialuser;

namespace {

const char* const kDays[] = {"Понедельник", "Вторник", "Среда",      "Четверг",
                             "Пятница",     "Суббота", "Воскресенье"};

// A date that can't be split into parts shows as midnight.
QTime TimeOf(const vexo::OleDate& date) {
  const auto parts = date.ToParts();
  return parts ? QTime(parts->hour, parts->minute, parts->second) : QTime(0, 0);
}

// The editor handles the time of day alone, so the date is fixed: 08:30:00 becomes 08:30:00 on 1
// January 2000, whatever day the record held before.
vexo::OleDate DateOf(const QTime& time) {
  return vexo::OleDate::FromParts(2000, 1, 1, time.hour(), time.minute(), time.second());
}

}  // namespace

// Builds the widgets, then fills them, then disables some. The fill indexes m_edits and m_checks
// with operator[], so a control must have gone through Edit or Check first, or a null pointer
// would be dereferenced.
CDialUser::CDialUser(CUserDisp& user, bool existing, bool cloud, vexo::DialUserEnv env, QWidget* parent)
    : QDialog(parent), m_user(user), m_existing(existing), m_env(std::move(env)) {
  setWindowTitle(QStringLiteral("Пользователь"));
  auto* form = new QFormLayout;
  const auto row = [&](QWidget* w, const QString& label) { form->addRow(label, w); };
  row(Edit(c::kName, QStringLiteral("Имя")), QStringLiteral("Имя"));
  row(Edit(c::kPassword, QStringLiteral("Пароль"), true), QStringLiteral("Пароль"));
  row(Edit(c::kRepeat, QStringLiteral("Повтор пароля"), true), QStringLiteral("Повтор пароля"));
  row(Edit(c::kComment, QStringLiteral("Примечание")), QStringLiteral("Примечание"));
  row(Edit(c::kPhone, {}), QStringLiteral("Телефон для SMS"));
  form->addRow(Check(c::kSms, QStringLiteral("Посылать оповещения по SMS")));
  row(Edit(c::kEMail, {}), QStringLiteral("E-mail"));
  form->addRow(Check(c::kMail, QStringLiteral("Посылать оповещения по EMail")));
  form->addRow(Check(c::kPopup, QStringLiteral("Посылать всплывающие уведомления")));
  row(Edit(c::kSipUrl, {}), QStringLiteral("URL телефона приёма вызовов"));
  form->addRow(Check(c::kCalls, QStringLiteral("Направлять вызовы на телефон")));
  row(Edit(c::kPostUrl, {}), QStringLiteral("URL приёма HTTP POST оповещений"));
  form->addRow(Check(c::kPost, QStringLiteral("Посылать HTTP POST оповещения")));
  QLineEdit* telegram = Edit(c::kTelegram, {});
  // The pattern must match the whole text, so digits or an empty box pass.
  telegram->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), telegram));
  row(telegram, QStringLiteral("ID в Telegram чате VEXOAlertBot"));
  form->addRow(Check(c::kBot, QStringLiteral("Посылать оповещения в VEXOAlertBot")));
  // The limit also applies to text set by the fill, which would be cut at 32 characters.
  m_edits[c::kName]->setMaxLength(32);
  m_edits[c::kPassword]->setMaxLength(32);
  m_edits[c::kRepeat]->setMaxLength(32);

  auto* window = new QGroupBox(QStringLiteral("Допустимое время посылки оповещений"), this);
  auto* windowLayout = new QFormLayout(window);
  m_begin = new QTimeEdit(window);
  m_end = new QTimeEdit(window);
  m_begin->setObjectName(QString::number(c::kBegin));
  m_end->setObjectName(QString::number(c::kEnd));
  for (QTimeEdit* t : {m_begin, m_end}) {
    t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    connect(t, &QTimeEdit::timeChanged, this, [this] { m_close.Changed(); });
  }
  windowLayout->addRow(QStringLiteral("от"), m_begin);
  windowLayout->addRow(QStringLiteral("по (включая)"), m_end);
  // Day controls must be numbered in a row from kMonday: day 2 is control kMonday + 2, the label
  // "Среда" and v.days[2].
  for (int d = 0; d < 7; ++d) windowLayout->addRow(Check(c::kMonday + d, QString::fromUtf8(kDays[d])));
  windowLayout->addRow(
      Check(c::kNoMaintenance, QStringLiteral("Не посылать оповещения в режиме ТО (при вставленном СК)")));
  form->addRow(window);
  form->addRow(Check(c::kRefParams, QStringLiteral("Разрешено изменять справочные параметры лифта")));

  auto* ok = new QPushButton(QStringLiteral("Сохранить"), this);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отменить"), this);
  cancel->setObjectName(QStringLiteral("2"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &CDialUser::OnOK);
  connect(cancel, &QPushButton::clicked, this, [this] { done(2); });

  {
    // setText and setTime emit the same change signals as typing. The Filling object lives through
    // the fill so that m_close can tell these from the user's edits, and the block ends it before
    // editing starts.
    vexo::EditorClose::Filling fill(m_close);
    const vexo::DialUserValues v = vexo::DialUserFill(user);
    const auto set = [&](int control, const std::wstring& text) {
      m_edits[control]->setText(QString::fromStdWString(text));
    };
    set(c::kName, v.name);
    set(c::kPassword, v.password);
    set(c::kRepeat, v.repeat);
    set(c::kComment, v.comment);
    set(c::kPhone, v.phone);
    set(c::kEMail, v.email);
    set(c::kSipUrl, v.sipUrl);
    set(c::kPostUrl, v.postUrl);
    set(c::kTelegram, v.telegram);
    m_checks[c::kSms]->setChecked(v.sms);
    m_checks[c::kMail]->setChecked(v.mail);
    m_checks[c::kPopup]->setChecked(v.popup);
    m_checks[c::kCalls]->setChecked(v.calls);
    m_checks[c::kPost]->setChecked(v.post);
    m_checks[c::kBot]->setChecked(v.bot);
    for (int d = 0; d < 7; ++d) m_checks[c::kMonday + d]->setChecked(v.days[static_cast<std::size_t>(d)]);
    m_checks[c::kNoMaintenance]->setChecked(v.noMaintenance);
    m_checks[c::kRefParams]->setChecked(v.refParams);
    m_begin->setTime(TimeOf(v.begin));
    m_end->setTime(TimeOf(v.end));
  }
  // Disabled boxes keep their filled state and Values() still reads them, so a save passes the SMS
  // and call settings on unchanged.
  if (cloud) {
    m_checks[c::kSms]->setEnabled(false);
    m_checks[c::kCalls]->setEnabled(false);
  }
  // For an administrator's record only the name, both password boxes and the comment stay
  // editable; the other settings are shown and handed back as filled.
  if (user.Flags & Journal::UserA::kAdministrator) {
    for (auto& [control, edit] : m_edits)
      if (control != c::kName && control != c::kPassword && control != c::kRepeat && control != c::kComment)
        edit->setEnabled(false);
    for (auto& [control, check] : m_checks) check->setEnabled(false);
    m_begin->setEnabled(false);
    m_end->setEnabled(false);
  }
}

QLineEdit* CDialUser::Edit(int control, const QString&, bool password) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::number(control));
  if (password) edit->setEchoMode(QLineEdit::Password);
  connect(edit, &QLineEdit::textChanged, this, [this] { m_close.Changed(); });
  m_edits[control] = edit;
  return edit;
}

QAbstractButton* CDialUser::Check(int control, const QString& label) {
  auto* box = new QCheckBox(label, this);
  box->setObjectName(QString::number(control));
  // Clicks only: the fill's setChecked raises no click.
  connect(box, &QCheckBox::clicked, this, [this] { m_close.Changed(); });
  m_checks[control] = box;
  return box;
}

// Reads disabled controls too. The maps are const here, so at() is used; it throws on a number
// that was not registered.
vexo::DialUserValues CDialUser::Values() const {
  vexo::DialUserValues v;
  const auto text = [&](int control) { return m_edits.at(control)->text().toStdWString(); };
  const auto check = [&](int control) { return m_checks.at(control)->isChecked(); };
  v.name = text(c::kName);
  v.password = text(c::kPassword);
  v.repeat = text(c::kRepeat);
  v.comment = text(c::kComment);
  v.phone = text(c::kPhone);
  v.email = text(c::kEMail);
  v.sipUrl = text(c::kSipUrl);
  v.postUrl = text(c::kPostUrl);
  v.telegram = text(c::kTelegram);
  v.sms = check(c::kSms);
  v.mail = check(c::kMail);
  v.popup = check(c::kPopup);
  v.calls = check(c::kCalls);
  v.post = check(c::kPost);
  v.bot = check(c::kBot);
  for (int d = 0; d < 7; ++d) v.days[static_cast<std::size_t>(d)] = check(c::kMonday + d);
  v.noMaintenance = check(c::kNoMaintenance);
  v.refParams = check(c::kRefParams);
  v.begin = DateOf(m_begin->time());
  v.end = DateOf(m_end->time());
  return v;
}

void CDialUser::OnOK() {
  using Outcome = vexo::EditorClose::Outcome;
  const Outcome outcome = m_close.Close(
      [this](const std::wstring& text) {
        // Without boxes nobody can be asked, so the answer is Cancel rather than a silent save or
        // loss.
        return m_env.boxes ? m_env.boxes->AskYesNoCancel(text) : CloseAnswer::kCancel;
      },
      [this] {
        // A failed store returns the number of the control to correct. Line edits are found in
        // m_edits; the start time is not in that map, so its focus is set separately.
        const auto failed = vexo::DialUserStore(Values(), m_user, m_existing, m_env);
        if (failed) {
          if (auto it = m_edits.find(*failed); it != m_edits.end()) it->second->setFocus();
          if (*failed == c::kBegin) m_begin->setFocus();
        }
        return !failed;
      },
      !m_existing);
  // Any other outcome leaves the dialog open.
  if (outcome == Outcome::kStored) done(1);
  if (outcome == Outcome::kDiscarded) done(2);
}

// The close box acts like the save button: the event is ignored, and OnOK ends the dialog through
// done() or leaves it open.
void CDialUser::closeEvent(QCloseEvent* e) {
  e->ignore();
  OnOK();
}

vexo::DialUserEnv::Url CDialUser::CheckUrl(const std::wstring& text) {
  const QUrl url(QString::fromStdWString(text), QUrl::StrictMode);
  // Strict parsing still accepts relative text, so a scheme and a host are demanded as well: a
  // bare host name lacks the scheme and a mailto address lacks the host. Both are kInvalid, while
  // ftp with a host is kOtherScheme.
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
    return vexo::DialUserEnv::Url::kInvalid;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https")
             ? vexo::DialUserEnv::Url::kHttp
             : vexo::DialUserEnv::Url::kOtherScheme;
}
