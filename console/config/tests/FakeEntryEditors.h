#pragma once
// A stand-in for the one-entry editors until their dialogs exist: each call is noted, and the
// next scripted answer either cancels or stores values into the entry as the dialog does on OK
// (new: modified and its element created; change: its element rewritten).
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/config/EntryEditors.h"
#include "console/config/IntercomText.h"
#include "console/model/TabTermDevB.h"

namespace vexo::test {

class FakeEntryEditors final : public IEntryEditors {
 public:
  struct Call {
    std::string editor;
    EntryEdit mode;
    std::int32_t address;  // the entry's address when the editor opened
  };

  bool Intercom(CTermDevB& entry, CTabTermDevB&, EntryEdit mode) override {
    m_calls.push_back({"Intercom", mode, entry.Address});
    if (m_intercom.empty()) return false;
    const std::optional<IntercomRow> answer = m_intercom.front();
    m_intercom.pop_front();
    if (!answer) return false;
    entry.Address = answer->address;
    entry.Short = answer->shortName;
    entry.Name = answer->fullName;
    entry.m_modified = true;
    if (mode == EntryEdit::New)
      entry.XMLCreate();
    else if (entry.m_element)
      entry.XMLSave();
    return true;
  }
  bool CustomOut(COutB&, CTabOutB&, EntryEdit mode) override { return Note("CustomOut", mode); }
  bool CustomSost(CStateB&, CTabStateB&, EntryEdit mode) override { return Note("CustomSost", mode); }
  bool EditKey(CKeyB&) override { return Note("EditKey", EntryEdit::Change); }

  // Answers of the intercom editor in turn: values for OK, none for Cancel; none left: Cancel.
  std::deque<std::optional<IntercomRow>> m_intercom;
  // What the other editors answer.
  bool m_others = false;
  std::vector<Call> m_calls;

 private:
  bool Note(const char* editor, EntryEdit mode) {
    m_calls.push_back({editor, mode, 0});
    return m_others;
  }
};

}  // namespace vexo::test
