#pragma once
// The users dialogs' message boxes as Qt shows them: modal, titled with the program's name.
#include <QWidget>

#include "console/users/UserBoxes.h"

namespace vexo {

class QtUserBoxes final : public UserBoxes {
 public:
  explicit QtUserBoxes(QWidget* parent = nullptr) : m_parent(parent) {}
  void Message(const std::wstring& text, UserBoxIcon icon) override;
  CloseAnswer AskYesNoCancel(const std::wstring& text) override;
  bool AskYesNo(const std::wstring& text) override;

 private:
  QWidget* m_parent;
};

}  // namespace vexo
