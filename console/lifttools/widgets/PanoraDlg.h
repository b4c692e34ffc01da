#pragma once
// The lift state panels (template 144): the chosen lifts side by side as shafts with their
// floors, cabins and modes, each polled by its own thread (PanoraPoller). The plain panel grows
// its window to show every shaft; the extended one ("PanoraEx") stacks them in up to ten bands in
// the window it has. One window; the dialog deletes itself when it closes, after it has saved its
// placement and its lifts. GUI thread.
#include <QImage>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "console/lifttools/tooldlg/PanoraLayout.h"
#include "console/lifttools/tooldlg/PanoraPoller.h"
#include "console/lifttools/widgets/PanoraPictures.h"
#include "console/lifttools/widgets/ToolDialog.h"
#include "console/shell/ShellPorts.h"

class CLift;

namespace vexo::tooldlg {

class CPanoraDlg;

// The drawing control (button 1024) over the whole client area: it paints into an image and
// updates only the rectangles that changed.
class CPanoraCtrl : public QWidget {
 public:
  explicit CPanoraCtrl(CPanoraDlg& dialog);
  const QImage& Image() const { return m_image; }
  // The whole image, or one column's rectangle, drawn again.
  void RedrawAll();
  void RedrawColumn(std::size_t record);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  CPanoraDlg& m_dialog;
  QImage m_image;
};

class CPanoraDlg : public CToolDialog, public IPanora {
 public:
  struct Parts {
    IToolDialogHost* host = nullptr;
    bool extended = false;     // "NewDinamics": the banded panel
    bool fullWindows = false;  // "FullWindowsDinamics": maximised, the whole screen as its frame
    bool moveItem = false;     // the switch "el"
    // The console's background: "TypBGDynamics", "BGDynamics" (a colour, or the picture's path
    // already found on the search path) and "BGDynamicsShaft" (0: the default).
    int backgroundType = -1;
    std::uint32_t backgroundColour = 0;
    std::wstring backgroundFile;
    std::uint32_t shaftColour = 0;
    // "Settings" of the profile.
    std::function<std::wstring(const std::wstring& entry)> readSetting;
    std::function<void(const std::wstring& entry, const std::wstring& text)> writeSetting;
    std::function<void(const std::wstring& list)> saveList;  // the "%d;" list of the lifts
    std::function<void(CLift&)> openLift;                    // the lift control window
    std::function<bool(CLift&)> mayMove;                     // right 2 or 9 for the lift
    std::function<void(CLift&, std::uint32_t level)> move;   // the move command
    std::function<void(IPanora*)> closed;                    // the console forgets the panel
    std::function<void(const std::wstring&)> log;
    IPanoraWait* wait = nullptr;  // none: the threads wait on their events
    QSize screen;                 // none: the primary screen's
  };
  static constexpr int kTemplate = 144;
  static constexpr int kOpenLift = 34038, kRemove = 6008, kRelayout = 34329, kMove = 34383;

  CPanoraDlg(CLift& lift, ToolRegistry& registry, Parts parts, QWidget* parent = nullptr);
  ~CPanoraDlg() override;

  // IPanora
  void AddLift(CLift& lift) override;
  bool IsMaximised() const override { return isMaximized(); }
  void Restore() override;

  void RemoveLift(std::uint32_t liftId);
  void SavePlacement();
  PanoraPoller& Poller() { return m_poller; }
  CPanoraCtrl& Control() { return *m_ctrl; }
  const PanoraGeometry& Geometry() const { return m_geometry; }
  // The menu of the record under the point (none: outside every column), as its items' ids.
  std::vector<int> MenuAt(QPoint at, std::size_t* record = nullptr, std::uint32_t* level = nullptr);
  void Command(int id, std::size_t record);
  // The record's shaft as last laid out; empty when it is in no band.
  PanoraRect ColumnRect(std::size_t record) const { return ColumnOf(record).rect; }

 protected:
  void OnUnitAnswers() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class CPanoraCtrl;
  // The shaft of a record: its column rectangle and the bottom it stands on.
  struct Column {
    bool shown = false;
    PanoraRect rect;
    int bottom = 0;  // of the band, or of the client area
    std::uint32_t bandUnder = 0;
    int x = 0;  // the column's origin
  };
  void Layout();
  Column ColumnOf(std::size_t record) const;
  std::vector<PanoraShaft> Shafts() const;
  std::uint32_t LevelAt(std::size_t record, int y) const;
  void Paint(QImage& image, const QRect& area);
  void PaintColumn(class QPainter& p, std::size_t record);
  void PaintBackground(QPainter& p, const QRect& area);
  // The ground strips under the columns: each band's bottom and its levels under the ground.
  std::vector<std::pair<int, std::uint32_t>> Strips(int height) const;
  QSize Screen() const;
  // A floor's name as drawn, marked (yellow on red) or not, at the current scale.
  const QPixmap& Label(const QString& name, bool marked);
  const QPixmap& Shaft(const QSize& size, const QColor& colour);
  const QPixmap& Name(const QString& text);
  const QPixmap& Dot(int size, bool ordered);
  void Handle(const PanoraPoller::Result& result);

  Parts m_parts;
  PanoraPoller m_poller;
  PanoraPictures m_pictures;
  PanoraGeometry m_geometry{0};
  PanoraBands m_bands;
  CPanoraCtrl* m_ctrl = nullptr;
  bool m_relayout = true;
  bool m_saved = false;
  int m_minTrackWidth = 0;
  QImage m_background;  // the loaded picture, null for the colour or the tile
  QImage m_backdrop;    // the background with the strips, as last painted
  std::vector<std::pair<int, std::uint32_t>> m_backdropStrips;
  std::map<std::tuple<QString, bool, int>, QPixmap> m_labels;
  std::map<std::tuple<int, int, QRgb>, QPixmap> m_shafts;
  std::map<QString, QPixmap> m_names;
  std::map<std::pair<int, bool>, QPixmap> m_dots;
  int m_nameAscent = 0;
  std::map<const CLift*, std::vector<QString>> m_floorNames;  // by level, as far as drawn
};

}  // namespace vexo::tooldlg
