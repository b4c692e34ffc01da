/*
 * Builds a small form for a profile's name and type and moves the values between the widgets and
 * m_profile and m_type through a DialogExchange, which addresses the widgets by control number.
 * The constructor fills the form; accept reads it back, checks it and hands the values to
 * SaveProfileOk. An ErrorXML thrown there is kept in m_error until the modal loop has ended, and
 * Run then rethrows it.
 */
#include "console/config/widgets/SaveProfile.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/link/errors/ErrorXML.h"

CSaveProfile::CSaveProfile(vexo::SaveProfileEnv env, vexo::DialogBoxes* boxes, QWidget* parent)
    : QDialog(parent),
      m_env(std::move(env)),
      m_ownBoxes(this),
      m_boxes(boxes ? boxes : &m_ownBoxes),
      m_name(new QLineEdit),
      m_typeList(new QComboBox) {
  setWindowTitle(QStringLiteral("Сохранение текущего размещения лифтов (профиля) на сервере"));
  m_name->setMaxLength(static_cast<int>(vexo::kMaxProfileName));
  m_typeList->addItems({QStringLiteral("личный"), QStringLiteral("общий")});
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Имя профиля"), m_name);
  form->addRow(QStringLiteral("Тип профиля"), m_typeList);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* save = new QPushButton(QStringLiteral("Сохранить"));
  auto* cancel = new QPushButton(QStringLiteral("Отмена"));
  save->setDefault(true);
  buttons->addWidget(save);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(save, &QPushButton::clicked, this, &CSaveProfile::accept);
  connect(cancel, &QPushButton::clicked, this, &CSaveProfile::reject);
  // With false the members go out to the widgets. The type list must have its items by now,
  // because an empty combo box cannot hold an index.
  vexo::DialogExchange fill(*this, false);
  fill.Text(kName, m_profile);
  fill.Index(kType, m_type);
}

int CSaveProfile::Run() {
  const int result = exec();
  // Looked at before the result is returned: accept ends such a run with Rejected, which alone
  // would look like a cancel.
  if (m_error) std::rethrow_exception(m_error);
  return result;
}

void CSaveProfile::accept() {
  vexo::DialogExchange dx(*this, true);
  dx.Text(kName, m_profile);
  dx.MaxChars(kName, m_profile, vexo::kMaxProfileName);
  dx.Index(kType, m_type);
  // A failed check stops here, before anything is sent, and the dialog stays open with the entries
  // as typed.
  if (const auto& failure = dx.Failure()) {
    m_boxes->Message(failure->text, vexo::BoxIcon::Exclamation);
    Focus(failure->control);
    return;
  }
  try {
    // A false result leaves the dialog open for another try.
    if (vexo::SaveProfileOk(m_profile, m_type, m_env, *m_boxes)) QDialog::accept();
  } catch (const ErrorXML&) {
    // Not through Qt's event handling: the caller's error handling takes it after the run.
    m_error = std::current_exception();
    QDialog::reject();
  }
}

std::wstring CSaveProfile::GetText(int control) const {
  return control == kName ? m_name->text().toStdWString() : std::wstring();
}

void CSaveProfile::SetText(int control, const std::wstring& text) {
  if (control == kName) m_name->setText(QString::fromStdWString(text));
}

int CSaveProfile::GetIndex(int control) const { return control == kType ? m_typeList->currentIndex() : -1; }

void CSaveProfile::SetIndex(int control, int index) {
  if (control == kType) m_typeList->setCurrentIndex(index);
}

void CSaveProfile::Focus(int control) {
  if (control == kName) m_name->setFocus();
}
