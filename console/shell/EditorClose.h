#pragma once
// The closing rule of the record and structure editors: only the operator's changes count (the
// notifications that filling the fields raises while the editor opens do not), and closing with
// something changed asks "Сохранить ?" with Yes, No and Cancel. Qt-free; GUI thread.
#include <functional>
#include <string>

#include "console/shell/CloseSequence.h"

namespace vexo {

class EditorClose {
 public:
  static constexpr unsigned kStrSave = 33161;

  // What the editor does after a close was asked.
  enum class Outcome { kStay, kStored, kDiscarded };

  // While a fill runs, changes are not the operator's.
  class Filling {
   public:
    explicit Filling(EditorClose& close) : m_close(close) { ++m_close.m_filling; }
    ~Filling() { --m_close.m_filling; }
    Filling(const Filling&) = delete;
    Filling& operator=(const Filling&) = delete;

   private:
    EditorClose& m_close;
  };

  // A field changed; counts only outside a fill.
  void Changed() {
    if (m_filling == 0) m_changed = true;
  }
  bool IsChanged() const { return m_changed; }

  // Unchanged (and not always asked): discarded without a question. Otherwise the question: No
  // discards, Cancel stays, Yes stores when store() succeeds and stays when it refuses.
  Outcome Close(const std::function<CloseAnswer(const std::wstring&)>& ask,
                const std::function<bool()>& store, bool askUnchanged = false) const;

 private:
  int m_filling = 0;
  bool m_changed = false;
};

}  // namespace vexo
