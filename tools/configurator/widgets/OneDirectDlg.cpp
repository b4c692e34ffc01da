/*
 * Edits one direction record in a modal form and writes it to the image only when OK passes the
 * check. The constructor reads record m_index into the controls, Enable greys out those that don't
 * apply, and OnOK collects them again through Input. Messages and the question after a failed
 * check go through the three callbacks given to the constructor, so all of them must be callable.
 * Cancel, or declining to go on, closes the dialog with the image unchanged.
 */
#include "tools/configurator/widgets/OneDirectDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "tools/configurator/widgets/ParamPage.h"

namespace {

// The question asked after a failed check and its caption, both fetched through m_load.
constexpr std::uint32_t kStrGoOn = 121, kStrConfirm = 122;

}  // namespace

COneDirect::COneDirect(CParamImage& image, int index, std::vector<DirectionRow> rows, Load load, Warn warn,
                       Ask ask, QWidget* parent)
    : QDialog(parent),
      m_image(image),
      m_index(index),
      m_rows(std::move(rows)),
      m_load(std::move(load)),
      m_warn(std::move(warn)),
      m_ask(std::move(ask)) {
  setWindowTitle(QStringLiteral("Связь"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // The validator admits digits up to eight places for every field, and the length limit narrows
  // that: a port with 5 digits can still be typed as 99999, so the form alone doesn't bound it to
  // a port's range.
  auto number = [this](const char* name, int digits) {
    QLineEdit* e = NewEdit(this, name, digits);
    e->setValidator(new QIntValidator(0, 99999999, e));
    return e;
  };
  m_ident = number("ident", 8);
  m_dataPort = number("dataPort", 5);
  m_voicePort = number("voicePort", 5);
  m_ip = NewIpEdit(this, "ip");
  m_domain = NewEdit(this, "domain", 31);
  m_alternative = new QCheckBox(QStringLiteral("Альтернативная связь указана"), this);
  m_alternative->setObjectName("alternative");
  m_returnTime = number("returnTime", 3);
  m_altIp = NewIpEdit(this, "altIp");
  form->addRow(QStringLiteral("Идентификатор соседа"), m_ident);
  form->addRow(QStringLiteral("Порт данных"), m_dataPort);
  form->addRow(QStringLiteral("Порт звука"), m_voicePort);
  form->addRow(QStringLiteral("IP адрес"), m_ip);
  form->addRow(QStringLiteral("Домен"), m_domain);
  form->addRow(QString(), m_alternative);
  form->addRow(QStringLiteral("Время возврата на основную связь (мин)"), m_returnTime);
  form->addRow(QStringLiteral("IP адрес альтернативной связи"), m_altIp);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // OK leads to OnOK and not straight to accept, so the dialog can stay open when the check fails.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  const OneDirectInput in = ReadOneDirect(m_image, m_index);
  m_ident->setText(Q(in.ident));
  m_dataPort->setText(Q(in.dataPort));
  m_voicePort->setText(Q(in.voicePort));
  SetIp(m_ip, in.ip);
  m_domain->setText(Q(in.domain));
  m_alternative->setChecked(in.alternative);
  m_returnTime->setText(Q(in.returnTime));
  SetIp(m_altIp, in.altIp);
  // The signals are connected only after the fields are filled, so this one call sets the starting
  // state for all of them.
  Enable();
  connect(m_domain, &QLineEdit::textChanged, this, [this] { Enable(); });
  connect(m_alternative, &QCheckBox::toggled, this, [this] { Enable(); });
}

void COneDirect::Enable() {
  // Depends on the domain being empty or not and on the check box, which is why exactly these two
  // controls call Enable again on every change.
  const OneDirectEnabled e =
      OneDirectEnabling(m_image.m_extended, !m_domain->text().isEmpty(), m_alternative->isChecked());
  m_domain->setEnabled(e.domain);
  m_ip->setEnabled(e.ip);
  m_alternative->setEnabled(e.alternative);
  m_returnTime->setEnabled(e.returnTime);
  m_altIp->setEnabled(e.altIp);
}

OneDirectInput COneDirect::Input() const {
  // The values are matched by position, so their order has to follow the members of
  // OneDirectInput.
  return {W(m_ident->text()),  W(m_dataPort->text()),      W(m_voicePort->text()),  IpOf(m_ip),
          W(m_domain->text()), m_alternative->isChecked(), W(m_returnTime->text()), IpOf(m_altIp)};
}

void COneDirect::OnOK() {
  const OneDirectInput in = Input();
  if (const auto error = CheckOneDirect(in, m_index, m_rows)) {
    // A message number of 0 means the error carries its own text instead of a string id.
    m_warn(error->message != 0 ? m_load(error->message) : error->text);
    QLineEdit* control = error->control == kCtlDirIdent       ? m_ident
                         : error->control == kCtlDirDataPort  ? m_dataPort
                         : error->control == kCtlDirVoicePort ? m_voicePort
                         : error->control == kCtlDirIp        ? m_ip
                         : error->control == kCtlDirDomain    ? m_domain
                         : error->control == kCtlDirReturn    ? m_returnTime
                                                              : m_altIp;
    // A yes returns to the form with the faulty field focused and everything typed kept; a no ends
    // the dialog as rejected, before anything is written.
    if (!m_ask(m_load(kStrGoOn), m_load(kStrConfirm))) return reject();
    control->setFocus();
    return;
  }
  // Written before accept, so the record is already in the image when the caller sees the dialog
  // accepted.
  WriteOneDirect(m_image, m_index, in);
  accept();
}
