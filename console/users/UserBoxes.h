#pragma once
// The message boxes of the users dialogs: the windows show them modally, tests record and answer
// them. GUI thread.
#include <string>

#include "console/shell/CloseSequence.h"

namespace vexo {

enum class UserBoxIcon { kNone, kError, kExclamation };

class UserBoxes {
 public:
  virtual ~UserBoxes() = default;
  // An OK button only.
  virtual void Message(const std::wstring& text, UserBoxIcon icon) = 0;
  // Yes, No and Cancel with the question icon.
  virtual CloseAnswer AskYesNoCancel(const std::wstring& text) = 0;
};

}  // namespace vexo
