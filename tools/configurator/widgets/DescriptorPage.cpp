/*
 * Shows two descriptor texts that lie back to back in the image, the user's starting
 * kMakerDescriptor bytes after the maker's. The constructor loads them, and OnKillActive() stores
 * them when the user leaves the page after an edit.
 */
#include "tools/configurator/widgets/DescriptorPage.h"

#include <QFormLayout>
#include <QLineEdit>

#include "platform/profile/AppProfile.h"
#include "tools/configurator/Descriptor.h"

CDescriptor::CDescriptor(CParamImage& image, QWidget* parent) : QWidget(parent), m_image(image) {
  setWindowTitle(QStringLiteral("Описатели"));
  auto* form = new QFormLayout(this);
  m_maker = new QLineEdit(this);
  m_maker->setObjectName("maker");
  m_maker->setMaxLength(static_cast<int>(kMakerDescriptor));
  m_user = new QLineEdit(this);
  m_user->setObjectName("user");
  m_user->setMaxLength(static_cast<int>(kUserDescriptor));
  form->addRow(QStringLiteral("Производителя"), m_maker);
  form->addRow(QStringLiteral("Пользователя"), m_user);
  const std::size_t b = m_image.DescriptorAddress();
  m_maker->setText(QString::fromStdWString(ReadDescriptor(m_image, b, kMakerDescriptor)));
  m_user->setText(QString::fromStdWString(ReadDescriptor(m_image, b + kMakerDescriptor, kUserDescriptor)));
  const std::wstring allowed =
      vexo::AppProfile(L"Setrano").GetProfileString(L"Param", L"UserDescriptor", L"0");
  m_maker->setReadOnly(allowed.empty() || allowed == L"0");
  // textEdited fires for the user's typing and not for setText(), so filling the fields above
  // leaves the page unmodified.
  for (QLineEdit* e : {m_maker, m_user})
    connect(e, &QLineEdit::textEdited, this, [this] {
      m_changed = true;
      if (onModified) onModified();
    });
}

bool CDescriptor::OnKillActive() {
  // m_changed stays set after writing, so leaving again rewrites both texts until ClearModified()
  // is called.
  if (!m_changed) return true;
  const std::size_t b = m_image.DescriptorAddress();
  WriteDescriptor(m_image, b, kMakerDescriptor, m_maker->text().toStdWString());
  WriteDescriptor(m_image, b + kMakerDescriptor, kUserDescriptor, m_user->text().toStdWString());
  return true;
}
