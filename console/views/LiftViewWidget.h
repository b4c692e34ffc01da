#pragma once
// What every lift view widget shares: it draws the whole view into its own image, paints the
// image in its paint event and lets the painter update single cells in it; it registers itself
// in the application's registry while it lives; it turns mouse, key, tooltip and view-menu events
// into the view's hit test, lift menus, double-click and Enter handling and commands. A view
// derives from it and gives its layout, its drawing, its hit test and its tooltip texts. GUI
// thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QWidget>

#include "console/model/SlotFaults.h"
#include "console/shell/ShellPorts.h"
#include "console/views/LiftCommands.h"
#include "console/views/LiftPainter.h"
#include "console/views/TitleView.h"

class CNodeB;
class QPrinter;
class CPunct;
class CSlot;

namespace vexo::views {

// The colour dialog, the stop box and the small popup menus of the view, answered by the user
// (QtViewDialogs) or by a test.
class ViewDialogs {
 public:
  virtual ~ViewDialogs() = default;
  // A colour (red lowest, as the structure keeps it), or none when cancelled.
  virtual std::optional<std::uint32_t> ChooseColour(std::uint32_t initial, QWidget* parent) = 0;
  virtual void Stop(const std::wstring& text, QWidget* parent) = 0;
  // The command chosen, or 0.
  virtual int TrackMenu(const std::vector<MenuItem>& items, const QPoint& screen, QWidget* parent) = 0;
};

class QtViewDialogs : public ViewDialogs {
 public:
  std::optional<std::uint32_t> ChooseColour(std::uint32_t initial, QWidget* parent) override;
  void Stop(const std::wstring& text, QWidget* parent) override;
  int TrackMenu(const std::vector<MenuItem>& items, const QPoint& screen, QWidget* parent) override;
};

// The lift context menu of a console mode is the lift operation part's.
class ILiftMenu {
 public:
  virtual ~ILiftMenu() = default;
  virtual void ShowLiftMenu(int mode, CLift& lift, const QPoint& screen, QWidget* owner) = 0;
};

// The standard view printing: print with the print dialog, print on the default printer, preview.
inline constexpr int kCmdFilePrint = 57607;
inline constexpr int kCmdFilePrintDirect = 57608;
inline constexpr int kCmdFilePrintPreview = 57609;

// Where a view's printing goes for a print command: the print dialog, the default printer or the
// preview (QtViewPrint), or a test's printer. `print` draws the view on the printer chosen; a
// cancelled dialog prints nothing.
class IViewPrint {
 public:
  virtual ~IViewPrint() = default;
  virtual void Print(int command, QWidget* view, const std::function<void(QPrinter&)>& print) = 0;
};

class QtViewPrint : public IViewPrint {
 public:
  void Print(int command, QWidget* view, const std::function<void(QPrinter&)>& print) override;
};

// Structure colours keep red in the lowest byte.
QColor FromColorRef(std::uint32_t rgb);
std::uint32_t ToColorRef(const QColor& c);
QString Q(const std::wstring& text);
bool IsEmpty(const PanelRect& r);
// An "Arial" font of that cell height in pixels (a negative height means the same); Liberation
// Sans stands in for Arial.
QFont CellFont(int cellHeight, int weight);

// A background colour chosen for a node; none when cancelled or black, which is refused with a
// message (black text and frames would vanish on it).
std::optional<std::uint32_t> ChooseBackground(ViewDialogs& dialogs, std::uint32_t initial, QWidget* parent);
// The colour into the node's field; the node is marked modified and writes its element.
void SetNodeColour(CNodeB& node, std::uint32_t& field, std::uint32_t colour);

// An intercom-only device's tooltip: the point's name and "\r\n" (with a point), its display
// name, then its slot's fault lines; any other lift's is its full path name. At most 1023
// characters.
std::wstring LiftTip(const CPunct* point, const CLift& lift);
// The cell kept in the lift by the point's panel layouts, for a lift of the point's description.
// addresses: the point's lift addresses (CPunctB::LiftAddresses), for a caller that asks for
// many lifts; without them a lift outside the point costs a walk of the point's lifts.
PanelRect KeptCell(const CPunct* point, const CLift& lift,
                   const std::vector<std::array<std::int32_t, 4>>* addresses = nullptr);

struct LiftViewParts {
  LiftViewHost* host = nullptr;    // required
  ViewDialogs* dialogs = nullptr;  // required
  ILiftOpener* opener = nullptr;   // the commands of other parts; none disables them
  ILiftMenu* liftMenu = nullptr;
  ViewRegistry* registry = nullptr;  // the application's; the view takes its kind's slot
  IViewPrint* print = nullptr;       // none disables the print commands
};

class LiftViewWidget : public QWidget, public LiftPainter, public CTitleView, public ILiftView {
 public:
  // `slot` is the registry's pointer of the view's kind.
  LiftViewWidget(const LiftViewParts& parts, ILiftView* ViewRegistry::*slot, QWidget* parent);
  ~LiftViewWidget() override;

  // Relayout without repaint, tooltips on, the point's first lift current.
  virtual void OnInitialUpdate();
  virtual void RelayoutView(bool repaint) = 0;
  // The whole view into the painter.
  virtual void OnDraw(QPainter& p) = 0;
  // A command of the view's menus; whether it was one of the view's.
  virtual bool OnCommand(int command);
  virtual bool IsCommandEnabled(int command) const;
  // The lift under the point (with its hit rectangle), or null.
  virtual CLift* HitLift(const QPoint& pos, PanelRect* rect = nullptr) const = 0;
  // The tooltip text of what lies under the point; empty for nothing.
  virtual std::wstring ToolTipAt(const QPoint& pos) = 0;
  // The view's image as the next paint shows it.
  const QImage& Image();
  // The view's drawing on one page, scaled to the page's printable area as it fits.
  void PrintView(QPrinter& printer);

  // The painter's and the tab strip's slots.
  QImage* Surface() override;
  void Flush(const QRect& rect) override;
  void Relayout() override;
  QRect GetClientRect() const override;

  // The application's broadcasts.
  using LiftPainter::DrawLift;
  void DrawLift(CLift* lift) override;
  void DrawTabs() override;
  void RelayoutPainter() override;
  void InvertBlinking() override;
  void SelectLift(CLift* lift) override;
  CLift* GetCurrentLift() const override { return m_pCurLift; }
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

  std::wstring m_szTip;

 protected:
  // The top of the area below the tab strip.
  int PanelTop() const;
  // The whole image is drawn again at the next paint, which shows that area (all with none).
  void Invalidate(const QRect& area = QRect());
  // The window title: the root's caption composed from that string.
  void SetTitleFrom(std::uint32_t text);
  // "Мало !" at the top-left corner: the window is too small for the view's cells.
  void DrawTooSmall(QPainter& p);
  // The lift menu of the console mode (1, 2 or 3) at the screen point.
  void ShowLiftMenu(CLift& lift, const QPoint& screen);
  // The right button on no lift: the tab strip is hit and the view menu message posted; whether
  // a tab was hit.
  bool PostViewMenu(const QPoint& pos, const QPoint& screen);
  // Keeps the text as the tooltip buffer does.
  const std::wstring& SetTip(const std::wstring& text);

  // The mouse on a lift or elsewhere; the default left button makes the lift current or hits
  // the tab strip, the default right button shows the lift menu or posts the view menu.
  virtual void OnRightButton(CLift* lift, const QPoint& pos, const QPoint& screen);
  // The default: the lift editor in the configuration console (on OK the lift becomes current
  // and the view is redrawn at once), the lift control window for a monitored lift at work.
  virtual void OnDoubleClick(CLift& lift);
  virtual void OnEnter();
  // Whether the arrow keys walk over the cells (on their release).
  virtual bool WalksByArrows() const { return false; }
  // Whether the view takes the print commands.
  virtual bool Prints() const { return false; }
  // Whether the view menu follows a right click on no lift in the console mode.
  virtual bool ViewMenuInMode(int) const { return true; }

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  void customEvent(QEvent* event) override;
  int TrackViewMenu(const std::vector<MenuItem>& items, const QPoint& screen, QWidget* owner) override;

  ViewDialogs& m_dialogs;
  ILiftMenu* m_liftMenu;
  LiftCommands m_commands;

 private:
  void Render();
  // Paints the tab strip into the image when DrawTabs asked for it since the last paint.
  void PaintPendingTabs();

  IViewPrint* m_print;
  ViewRegistry* m_registry;
  ILiftView* ViewRegistry::*m_slot;
  QImage m_image;
  bool m_dirty = true;
  bool m_tabsPending = false;
};

}  // namespace vexo::views
