#pragma once
// The dialog that moves all lift units of a house to another subnet, line controller or slot.
// OK runs the checks and the move (HouseAddressDialog); the opener then renews the tree's labels
// of the lifts in Result().changed. GUI thread only.
#include <map>

#include <QDialog>

#include "console/config/HouseAddress.h"

class QCheckBox;
class QLineEdit;

class SetSubnetUMOfHome final : public QDialog, private vexo::DialogControls {
 public:
  SetSubnetUMOfHome(CRootB& root, CHomeB& home, vexo::DialogBoxes& boxes, QWidget* parent = nullptr);

  QLineEdit* Edit(int control) const;
  QCheckBox* Box(int control) const;
  const vexo::HouseMove& Result() const { return m_logic.Result(); }

  void accept() override;

 private:
  // vexo::DialogControls
  std::wstring GetText(int control) const override;
  void SetText(int control, const std::wstring& text) override;
  bool GetCheck(int control) const override;
  void SetCheck(int control, bool checked) override;
  int GetIndex(int) const override { return -1; }
  void SetIndex(int, int) override {}
  void Enable(int control, bool enabled) override;
  void Focus(int control) override;

  vexo::HouseAddressDialog m_logic;
  vexo::DialogBoxes& m_boxes;
  std::map<int, QLineEdit*> m_edits;
  std::map<int, QCheckBox*> m_boxesByControl;
};
