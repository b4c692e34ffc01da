/*
 * Holds the common work of the key dialogs: keys are registered by id and report clicks through a
 * callback, Start brings the window into service, and Fail shows the error and closes it.
 */
#include "console/lifttools/widgets/UnitKeysDlg.h"

#include <QGridLayout>
#include <QMessageBox>

#include "console/model/Lift.h"

namespace vexo::tooldlg {

CUnitKeysDlg::CUnitKeysDlg(ToolRegistry& registry, UnitToolParts parts, QWidget* parent)
    : CToolDialog(registry, parts.host, parent), m_parts(std::move(parts)) {}

QAbstractButton* CUnitKeysDlg::Key(int id) const {
  const auto found = m_keys.find(id);
  return found == m_keys.end() ? nullptr : found->second;
}

std::function<bool(int)> CUnitKeysDlg::HasRight() const {
  // The lambda shares ownership of the rights object, so it does not depend on this dialog's
  // lifetime. Without an owner every right is refused.
  return [owner = m_parts.rights](int right) { return owner && owner->HasLiftRight(right); };
}

void CUnitKeysDlg::AddKey(QGridLayout& grid, int row, int column, int id, views::COwnerKey* key,
                          const std::function<void(int)>& press) {
  key->setObjectName(QString::number(id));
  connect(key, &QAbstractButton::clicked, this, [press, id] { press(id); });
  m_keys[id] = key;
  grid.addWidget(key, row, column);
}

void CUnitKeysDlg::Start(CLift& lift, const std::wstring& caption) {
  FilterAllKeys();
  // Throws on failure, so it runs before the window is registered.
  Core().Subscribe(static_cast<std::uint32_t>(lift.IdDB));
  Attach();
  setWindowTitle(QString::fromStdWString(caption));
}

void CUnitKeysDlg::Fail(const std::wstring& text) {
  if (m_parts.errorBox)
    m_parts.errorBox(text);
  else
    QMessageBox::critical(this, windowTitle(), QString::fromStdWString(text));
  OnCancel();
}

}  // namespace vexo::tooldlg
