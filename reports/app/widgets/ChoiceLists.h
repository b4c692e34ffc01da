#pragma once
// The fault and event-kind choice lists of the report dialogs: one column, no header; a left
// click focuses the list and toggles the clicked item (a selected item becomes the current one),
// a right click toggles it and leaves the focus, double clicks and clicks beside the items do
// nothing. Each item carries its code as data; the owner reads the selected items' codes.
// GUI thread.
#include <QListWidget>

#include <cstdint>
#include <vector>

#include "console/model/EventTexts.h"
#include "reports/app/ChoiceItems.h"

namespace vexo::tavrin {

class ChoiceList : public QListWidget {
  Q_OBJECT
 public:
  explicit ChoiceList(QWidget* parent = nullptr);
  // The codes of the selected items, in list order.
  std::vector<std::int32_t> SelectedCodes() const;
  // Selects exactly the items whose code is a chosen fault bit.
  void SelectFaults(const FaultChoice& choice);

 protected:
  void Put(const std::vector<ChoiceItem>& items);
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// The fault list of the incident reports, over the owner's 43 flags.
class CListErrorRpt : public ChoiceList {
  Q_OBJECT
 public:
  CListErrorRpt(FaultChoice& flags, QWidget* parent = nullptr) : ChoiceList(parent), m_flags(flags) {}
  // The items, each selected when its flag is set; true.
  bool Fill();
  // The flags from the selection; false when nothing is selected.
  bool ReadFaultSelection();

 private:
  FaultChoice& m_flags;
};

// The journal's event kinds of the message selection, over the owner's chosen codes.
class CListMessage : public ChoiceList {
  Q_OBJECT
 public:
  CListMessage(std::int32_t& count, std::vector<std::int32_t>& codes, QWidget* parent = nullptr)
      : ChoiceList(parent), m_count(count), m_codes(codes) {}
  // Every item, selected unless the owner chose kinds and not this one; true.
  bool Fill(const EventTextTable& eventTexts);

 private:
  std::int32_t& m_count;
  std::vector<std::int32_t>& m_codes;
};

// The idle report's fault list, over its chosen bits; the first fill of a run chooses them.
class CListError : public ChoiceList {
  Q_OBJECT
 public:
  CListError(FaultChoice& chosen, QWidget* parent = nullptr) : ChoiceList(parent), m_chosen(chosen) {}
  // firstInRun: the chosen bits become FirstIdleChoice(parkNameLock) before they are shown.
  bool Fill(bool firstInRun, const std::wstring& parkNameLock);

 private:
  FaultChoice& m_chosen;
};

}  // namespace vexo::tavrin
