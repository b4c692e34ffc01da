#include "tools/configurator/widgets/ParamPage.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpressionValidator>

CParamPage::CParamPage(CParamImage& image, CToolApp& app, QWidget* parent)
    : QWidget(parent), m_image(image), m_app(app) {
  warn = [this](const std::wstring& text) { QMessageBox::warning(this, window()->windowTitle(), Q(text)); };
  ask = [this](const std::wstring& text, const std::wstring& caption) {
    return QMessageBox::question(this, Q(caption.empty() ? W(window()->windowTitle()) : caption), Q(text)) ==
           QMessageBox::Yes;
  };
}

void CParamPage::OnAnswer(std::uint8_t, std::span<const std::uint8_t>) {}

void CParamPage::SetModified() {
  m_modified = true;
  if (onModified) onModified();
}

void CParamPage::Send(std::uint8_t command, std::span<const std::uint8_t> data) {
  if (send) send(command, data);
}

std::wstring CParamPage::Text(const PageError& error) {
  return error.message != 0 ? m_app.LoadStr(error.message) : error.text;
}

void CParamPage::Refuse(const PageError& error, QWidget* control) {
  warn(Text(error));
  if (control) control->setFocus();
}

QLineEdit* NewEdit(QWidget* parent, const char* name, int most) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaxLength(most);
  return edit;
}

QLineEdit* NewIpEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setValidator(new QRegularExpressionValidator(
      QRegularExpression(R"(((25[0-5]|2[0-4]\d|1?\d?\d)\.){3}(25[0-5]|2[0-4]\d|1?\d?\d))"), edit));
  return edit;
}

std::uint32_t IpOf(const QLineEdit* edit) { return ParseIp(W(edit->text())).value_or(0); }

void SetIp(QLineEdit* edit, std::uint32_t address) { edit->setText(Q(DottedIp(address))); }

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }
std::wstring W(const QString& text) { return text.toStdWString(); }
