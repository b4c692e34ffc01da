#pragma once
// Melvik's first tab: the unit's whole-byte settings and the bits of bytes 26 and 27, as Qt
// controls mirroring nvram/BytePage.h. Every user action is copied into the page model, handled
// there, and the controls are then repainted from it; the model acts only while the page is on
// screen. GUI thread.
#include <functional>
#include <map>
#include <optional>

#include "nvram/BytePage.h"
#include "nvram/app/MelvikDlg.h"

namespace vexo::nvram {

class CByteAreaStructure final : public CDlgScrollable, public IMelvikPage {
 public:
  struct Parts {
    NvramModel& model;
    TextById text;
    int unitType = 0;
    // Word 0 of the values as read from the unit; none before it came.
    std::function<std::optional<std::uint16_t>()> word0;
    // The combo-list-open flag the main window's wheel handling reads.
    bool* comboListOpen = nullptr;
  };
  CByteAreaStructure(Parts parts, QWidget* parent = nullptr);
  ~CByteAreaStructure() override;

  void Refresh(const NvramImage& image) override;
  void EnableTable(bool on) override;
  // The run-time label texts, once after the page is built.
  void SetLabelTexts();
  // The unit takes no NVRAM writes: the table check box goes grey for good.
  void DisableTableSwitch();

  QWidget* Control(int id) const;
  BytePage& State() { return m_state; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Build();
  void Act(int id, bp::Note note);
  void Sync();
  void ListOpen(int id, bool open);

  Parts m_parts;
  BytePage m_state;
  std::map<int, QWidget*> m_controls;
  std::map<int, ItemList> m_shownItems;
  bool m_syncing = false;
};

}  // namespace vexo::nvram
