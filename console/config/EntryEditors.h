#pragma once
// The one-entry editors that the table lists open: a method per editor, each a modal dialog that
// returns true on OK, which means that it has stored the entry. In change mode it edits an entry
// of the table and rewrites the entry's element when something changed. In new mode the entry is
// the caller's, made with the table as its parent: on OK the editor has stored it, marked it
// modified and created its element, and the caller files it in the table (the editor does not own
// it). Anything but OK leaves the entry and the table as they were. GUI thread only.
class CTabOutB;
class CTabStateB;
class CTabTermDevB;
class CKeyB;
class COutB;
class CStateB;
class CTermDevB;

namespace vexo {

enum class EntryEdit { New = 0, Change = 1 };

class IEntryEditors {
 public:
  virtual ~IEntryEditors() = default;
  // One intercom device of a lift (CIntercom).
  virtual bool Intercom(CTermDevB& entry, CTabTermDevB& table, EntryEdit mode) = 0;
  // One output (CCustomOut).
  virtual bool CustomOut(COutB& entry, CTabOutB& table, EntryEdit mode) = 0;
  // One extra input (CCustomSost).
  virtual bool CustomSost(CStateB& entry, CTabStateB& table, EntryEdit mode) = 0;
  // One service key of the root's key table (CEditKey).
  virtual bool EditKey(CKeyB& key) = 0;
};

}  // namespace vexo
