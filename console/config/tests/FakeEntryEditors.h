#pragma once
// A stand-in for the one-entry editors until their dialogs exist: each call is noted, and the
// next scripted answer either cancels or stores values into the entry as the dialog does on OK
// (new: modified and its element created; change: its element rewritten).
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/config/EntryEditors.h"
#include "console/config/IntercomText.h"
#include "console/model/TabKeyB.h"
#include "console/model/TabOutB.h"
#include "console/model/TabStateB.h"
#include "console/model/TabTermDevB.h"

namespace vexo::test {

class FakeEntryEditors final : public IEntryEditors {
 public:
  struct Call {
    std::string editor;
    EntryEdit mode;
    std::int32_t address;  // the entry's address or number when the editor opened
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
  bool CustomOut(COutB& entry, CTabOutB&, EntryEdit mode) override {
    return Answer("CustomOut", mode, entry, m_out);
  }
  bool CustomSost(CStateB& entry, CTabStateB&, EntryEdit mode) override {
    return Answer("CustomSost", mode, entry, m_sost);
  }
  bool EditKey(CKeyB& key) override {
    const EntryEdit mode = key.m_element ? EntryEdit::Change : EntryEdit::New;
    m_calls.push_back({"EditKey", mode, key.Number});
    if (m_key.empty()) return m_others;
    auto answer = std::move(m_key.front());
    m_key.pop_front();
    // The key editor only stores; filing the key and its element are the list's.
    return answer && answer(key);
  }

  // Answers of the intercom editor in turn: values for OK, none for Cancel; none left: Cancel.
  std::deque<std::optional<IntercomRow>> m_intercom;
  // Answers of the output, input and key editors in turn: a function that stores values for OK,
  // none for Cancel; none left: m_others, storing nothing.
  std::deque<std::function<void(COutB&)>> m_out;
  std::deque<std::function<void(CStateB&)>> m_sost;
  std::deque<std::function<bool(CKeyB&)>> m_key;
  // What the other editors answer.
  bool m_others = false;
  std::vector<Call> m_calls;

 private:
  // As the one-entry dialogs on OK: new entries defined, marked and given their element, changed
  // ones marked with their element rewritten.
  template <typename Entry>
  bool Answer(const char* editor, EntryEdit mode, Entry& entry,
              std::deque<std::function<void(Entry&)>>& answers) {
    m_calls.push_back({editor, mode, entry.Number});
    if (answers.empty()) return m_others;
    auto answer = std::move(answers.front());
    answers.pop_front();
    if (!answer) return false;
    answer(entry);
    entry.m_modified = true;
    if (mode == EntryEdit::New)
      entry.XMLCreate();
    else if (entry.m_element)
      entry.XMLSave();
    return true;
  }
};

}  // namespace vexo::test
