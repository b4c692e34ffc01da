#pragma once
// What the journal and the address tree do alike as views of the main frame: the title they show,
// the background of the console mode they take on when they become active, and what a press on
// one of their lifts does. Each view holds one and hands it the widget it frames. GUI thread only.
#include <cstdint>

class CLift;
class CRoot;
class QAbstractItemView;
class QPoint;

namespace vexo {

class ILiftTools;
class IViewHost;

namespace views {

class ViewFrame {
 public:
  // The parts the view was given; the title string is the view's own name in the caption.
  ViewFrame(QAbstractItemView& view, CRoot* root, IViewHost* host, ILiftTools* tools, std::uint32_t title);

  // The root's caption around the view's name.
  void UpdateTitle();
  // On activation: the title, then the background of the settings or the configuration console;
  // work mode keeps the one it has.
  void OnActivateView(bool activate);

  // A left press on a lift: every view blinks it, and the title follows the point it is in.
  void PickLift(CLift& lift);
  // The lift's work-mode menu at a point of the view's viewport, owned by the view.
  void ShowWorkMenu(CLift& lift, const QPoint& point);
  // A double click on a lift in work mode opens its window, when the lift has a controller.
  void RunLiftInWorkMode(CLift& lift);

 private:
  QAbstractItemView& m_view;
  CRoot* m_root;
  IViewHost* m_host;
  ILiftTools* m_tools;
  std::uint32_t m_title;
};

}  // namespace views
}  // namespace vexo
