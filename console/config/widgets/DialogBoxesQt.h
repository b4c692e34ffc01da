#pragma once
// The configuration dialogs' message boxes as Qt shows them: modal, titled with the program's
// name. GUI thread only.
#include <QWidget>

#include "console/config/DialogExchange.h"

namespace vexo {

class QtDialogBoxes final : public DialogBoxes {
 public:
  explicit QtDialogBoxes(QWidget* parent = nullptr) : m_parent(parent) {}
  void SetParent(QWidget* parent) { m_parent = parent; }
  void Message(const std::wstring& text, BoxIcon icon) override;
  BoxAnswer AskYesNoCancel(const std::wstring& text) override;
  BoxAnswer AskYesNo(const std::wstring& text) override;

 private:
  QWidget* m_parent;
};

}  // namespace vexo
