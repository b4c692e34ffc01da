/*
 * Gives a view its window title, its background colour and its reactions to lift clicks, which it
 * passes on to the host or the lift tools. It owns none of the objects it is given and uses them
 * unchecked, so they must be there for as long as it is called.
 */
#include "console/views/ViewFrame.h"

#include <QAbstractItemView>
#include <QColor>
#include <QPalette>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Lift.h"
#include "console/model/Root.h"
#include "console/views/ViewHost.h"

namespace vexo::views {

ViewFrame::ViewFrame(QAbstractItemView& view, CRoot* root, IViewHost* host, ILiftTools* tools,
                     std::uint32_t title)
    : m_view(view), m_root(root), m_host(host), m_tools(tools), m_title(title) {}

void ViewFrame::UpdateTitle() {
  m_view.setWindowTitle(QString::fromStdWString(m_root->GetCaption(StrFromRes(m_title))));
}

void ViewFrame::OnActivateView(bool activate) {
  if (!activate) return;
  UpdateTitle();
  QColor colour;
  switch (m_host->Mode()) {
    case kSettingsMode:
      colour = QColor(255, 255, 192);
      break;
    case kConfigMode:
      colour = QColor(192, 192, 192);
      break;
    default:
      // Returns before the palette is touched, so a colour set in an earlier mode remains.
      return;
  }
  QPalette p = m_view.palette();
  p.setColor(QPalette::Base, colour);
  m_view.setPalette(p);
}

void ViewFrame::PickLift(CLift& lift) {
  m_host->BlinkViews(&lift);
  UpdateTitle();
}

void ViewFrame::ShowWorkMenu(CLift& lift, const QPoint& point) {
  // The point counts from the viewport's corner, so the viewport has to map it, not the view.
  m_tools->ShowMenuWork(lift, m_view.viewport()->mapToGlobal(point), &m_view);
}

void ViewFrame::RunLiftInWorkMode(CLift& lift) {
  if (m_host->Mode() == kWorkMode && lift.InsContr != 0) m_host->RunDrivLift(lift);
}

}  // namespace vexo::views
