#pragma once
// The modal dialog that asks for the address by which the dispatch server knows a lift unit:
// a source, then the fields of that source. "Искать" (and Enter) accepts once the fields pass
// their checks (FindLiftDialog); the caller then searches with Kind() and Values(). GUI thread.
#include <map>

#include <QDialog>

#include "console/config/FindLiftByLU.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class CFindLiftByLU final : public QDialog, private vexo::FindLiftControls {
 public:
  CFindLiftByLU(const CRoot& root, vexo::DialogBoxes& boxes, QWidget* parent = nullptr,
                vexo::FindLiftValues& store = vexo::FindLiftStore());

  QComboBox* Sources() const { return m_sources; }
  QLineEdit* Edit(int control) const;
  QWidget* Control(int control) const;
  QPushButton* SearchButton() const { return m_search; }
  int Kind() const { return m_logic.Kind(); }
  const vexo::FindLiftValues& Values() const { return m_logic.Values(); }

  void accept() override;

 private:
  // vexo::FindLiftControls
  std::wstring GetText(int control) const override;
  void SetText(int control, const std::wstring& text) override;
  bool GetCheck(int) const override { return false; }
  void SetCheck(int, bool) override {}
  int GetIndex(int control) const override;
  void SetIndex(int control, int index) override;
  void Enable(int control, bool enabled) override;
  void Focus(int control) override;
  void Show(int control, bool shown) override;

  vexo::FindLiftDialog m_logic;
  vexo::DialogBoxes& m_boxes;
  QComboBox* m_sources = nullptr;
  QPushButton* m_search = nullptr;
  std::map<int, QWidget*> m_controls;
};
