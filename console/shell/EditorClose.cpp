/*
 * Turns the answer to the save question into an outcome. The store callback runs only after Yes,
 * and its refusal keeps the editor open; the change mark is not cleared here.
 */
#include "console/shell/EditorClose.h"

#include "common/link/errors/ErrorXML.h"

namespace vexo {

EditorClose::Outcome EditorClose::Close(const std::function<CloseAnswer(const std::wstring&)>& ask,
                                        const std::function<bool()>& store, bool askUnchanged) const {
  if (!m_changed && !askUnchanged) return Outcome::kDiscarded;
  switch (ask(StrFromRes(kStrSave))) {
    case CloseAnswer::kNo:
      return Outcome::kDiscarded;
    case CloseAnswer::kCancel:
      return Outcome::kStay;
    case CloseAnswer::kYes:
      break;
  }
  return store() ? Outcome::kStored : Outcome::kStay;
}

}  // namespace vexo
