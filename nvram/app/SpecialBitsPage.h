#pragma once
// Melvik's second tab: the parameter table of every unit state, a QTableWidget mirroring
// nvram/SpecialBits.h, with its self-drawn header and the pop-up chooser of the intervals. GUI
// thread.
#include <QHeaderView>
#include <QWidget>
#include <functional>
#include <optional>

#include "nvram/SpecialBits.h"
#include "nvram/app/MelvikDlg.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace vexo::nvram {

// The table's header: taller than the default by 54/40, each caption drawn in its framed section
// and wrapped.
class SpecialBitVariablesHeader final : public QHeaderView {
 public:
  explicit SpecialBitVariablesHeader(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// The chooser of an interval: a frameless pop-up with the id, "X" and the list of the values.
class TimerListBox final : public QWidget {
 public:
  explicit TimerListBox(QWidget* parent = nullptr);
  // Fills and shows it with the chooser's lines, its current line selected, its corner 70 px left
  // of and 124 px above `pointer`.
  void Open(const SpecialBitTable::Chooser& chooser, QPoint pointer);
  QListWidget* List() { return m_list; }
  QPushButton* CloseButton() { return m_close; }
  QLabel* Address() { return m_address; }
  // The selected lines once the selection changed; the chooser hides after it.
  std::function<void(const SpecialBitTable::Chooser&, std::vector<int>)> onSelection;

 private:
  void OnSelChange();
  void OnCloseButton() { hide(); }

  QLabel* m_address;
  QPushButton* m_close;
  QListWidget* m_list;
  SpecialBitTable::Chooser m_chooser;
};

class SpecialBitVariablesCustom final : public QWidget, public IMelvikPage {
 public:
  struct Parts {
    NvramModel& model;
    std::function<std::wstring(std::uint32_t)> text;
    std::function<void(const std::wstring&)> message;  // a box with OK
    int unitType = 0;
    bool plainMark = false;
  };
  explicit SpecialBitVariablesCustom(Parts parts, QWidget* parent = nullptr);
  ~SpecialBitVariablesCustom() override;

  void Refresh(const NvramImage& image) override;
  void EnableTable(bool on) override;

  QTableWidget* List() { return m_list; }
  TimerListBox& Chooser() { return *m_chooser; }
  SpecialBitTable& Table() { return m_table; }
  // A click on a cell, as the list gives it.
  void OnClickList(int row, int column);

 private:
  void Sync();

  Parts m_parts;
  SpecialBitTable m_table;
  QTableWidget* m_list;
  TimerListBox* m_chooser;
};

}  // namespace vexo::nvram
