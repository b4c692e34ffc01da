#pragma once
// What the keypad and the station terminal share as windows: the console's parts, the keys by
// control id, clicks only (no key of the PC keyboard reaches them), the start on the lift and the
// error box that closes them. GUI thread.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "console/lifttools/widgets/ToolDialog.h"
#include "console/views/OwnerDrawn.h"

class CLift;
class QGridLayout;

namespace vexo::tooldlg {

// What the tool dialogs on a unit take from the console.
struct UnitToolParts {
  IToolDialogHost* host = nullptr;
  IDialogTimers* timers = nullptr;                    // none: the dialog's own
  std::shared_ptr<const views::IKeyOwner> rights;     // none: no right on the lift
  std::function<void(const std::wstring&)> errorBox;  // none: a box with the error icon
};

class CUnitKeysDlg : public CToolDialog {
 public:
  QAbstractButton* Key(int id) const;

 protected:
  CUnitKeysDlg(ToolRegistry& registry, UnitToolParts parts, QWidget* parent);
  IDialogTimers& Timers() { return m_parts.timers ? *m_parts.timers : *this; }
  std::function<bool(int)> HasRight() const;
  // The key as control `id` in the grid; a click calls `press` with the id.
  void AddKey(QGridLayout& grid, int row, int column, int id, views::COwnerKey* key,
              const std::function<void(int)>& press);
  // Subscribes the lift, registers the window and sets the caption.
  void Start(CLift& lift, const std::wstring& caption);
  // The error box, then the window closes.
  void Fail(const std::wstring& text);
  template <class Keys>
  static void Light(Keys& keys, bool lit) {
    for (auto& [id, key] : keys) {
      key->m_lit = lit;
      key->update();
    }
  }

  UnitToolParts m_parts;

 private:
  std::map<int, views::COwnerKey*> m_keys;
};

}  // namespace vexo::tooldlg
