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
  // Yes and No with the question icon; true for Yes.
  virtual bool AskYesNo(const std::wstring& text) { return AskYesNoCancel(text) == CloseAnswer::kYes; }
};

}  // namespace vexo
