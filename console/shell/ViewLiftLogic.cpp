/*
 * Carries a lift display choice from the dialog to the point. The constructor copies the point's
 * settings, the setters change only that copy, and Apply writes it back, so a dialog that ends
 * without Apply leaves the point as it was. Both radio button lookups read one table.
 */
#include "console/shell/ViewLiftLogic.h"

#include "console/model/PunctB.h"
#include "console/shell/AppServices.h"
#include "platform/messages/MessageSink.h"

namespace vexo {

namespace {

struct ModeRadio {
  int mode;
  int radio;
};
constexpr ModeRadio kModeRadios[] = {{2, 1219}, {3, 1220}, {5, 1245}, {6, 1057}, {7, 1099}};

}  // namespace

ViewLiftLogic::ViewLiftLogic(const CPunctB& point)
    : m_mode(point.GetViewKind()), m_twoCol(point.TwoCol), m_noPanels(point.NumberedLifts) {}

int ViewLiftLogic::RadioOfMode(int mode) {
  for (const ModeRadio& m : kModeRadios)
    if (m.mode == mode) return m.radio;
  return 0;
}

int ViewLiftLogic::ModeOfRadio(int radio) {
  for (const ModeRadio& m : kModeRadios)
    if (m.radio == radio) return m.mode;
  return 0;
}

bool ViewLiftLogic::Apply(CPunctB& point, IMessageSink& application) const {
  const int current = point.GetViewKind();
  if (m_mode != current) {
    application.Post(kMsgViewKind, std::uintptr_t(current), std::intptr_t(m_mode));
  } else if (m_mode == 6 && m_twoCol != point.TwoCol) {
    // Posted before the point is written, so point.TwoCol is still the old flag here. A flag
    // changed under a mode other than 6 counts as no change.
    application.Post(kMsgStreetColumns, point.TwoCol ? 1 : 0, m_twoCol ? 1 : 0);
  } else {
    return false;
  }
  point.TwoCol = m_twoCol;
  point.SetViewKind(m_mode);
  point.m_modified = true;
  point.XMLSave();
  return true;
}

}  // namespace vexo
