#pragma once
// "Наименование остановок": a lift's stop names as 99 rows whose names are edited in place, and
// "Наименование события пользователя (АБЛ)": the name of the lift units' user event. GUI thread.
#include <QDialog>

#include "console/config/ParamLift.h"
#include "console/config/widgets/DialogBoxesQt.h"

class CRootB;
class QComboBox;
class QTableWidget;

// The stop names of one lift's text (dialog 276). It has no OK or Cancel: closing the window
// ends it, and the opener reads Changed() and Text().
class CNameFloor final : public QDialog {
  Q_OBJECT
 public:
  explicit CNameFloor(std::wstring text, vexo::DialogBoxes* boxes = nullptr, QWidget* parent = nullptr);
  bool Changed() const { return m_logic.Changed(); }
  const std::wstring& Text() const { return m_logic.Text(); }
  QTableWidget* List() const { return m_list; }
  vexo::NameFloorLogic& Logic() { return m_logic; }
  // The end of an in-place edit of a row's name (none: cancelled); true when the row took it.
  bool EndEdit(int row, const std::optional<std::wstring>& text);

  void done(int result) override;

 private:
  vexo::NameFloorLogic m_logic;
  vexo::QtDialogBoxes m_ownBoxes;
  vexo::DialogBoxes* m_boxes;
  QTableWidget* m_list;
};

// The user event's name for the whole console (dialog 196): OK stores it in the root.
class CNaimSost final : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kName = 1050;
  explicit CNaimSost(CRootB& root, QWidget* parent = nullptr);
  QComboBox* Name() const { return m_name; }
  void accept() override;

 private:
  CRootB& m_root;
  QComboBox* m_name;
};
