/*
 * Shows the lift groups of the host's current point and turns mouse, keys, menus and drops from
 * the address tree into edits of them. A press selects a group and member and sets a mode flag,
 * moves show frames or change the group's rectangle, and the release clamps, snaps and saves the
 * result; the arithmetic lies in the grp functions. The selected group and current member are
 * plain pointers into the point's groups, so they must be cleared before whatever they point to is
 * removed. Commands from the menus all go through OnCommand, which relies on that selection.
 */
#include "console/views/GrpView.h"

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>

#include "console/model/Background.h"
#include "console/model/Group.h"
#include "console/model/Home.h"
#include "console/model/Lift.h"
#include "console/model/Punct.h"
#include "console/model/Street.h"
#include "console/views/QtPictures.h"
#include "platform/geometry/MulDiv.h"

namespace vexo::views {

namespace {

using grp::Cell;

constexpr int kModeWork = 2;
constexpr int kModeConfig = 3;
constexpr std::uint32_t kStrTitle = 33194;
constexpr std::uint32_t kStrAskDelete = 32833;
constexpr std::uint32_t kStrAskRemoveMarked = 33203;
constexpr std::uint32_t kStrAskAutoForm = 34009;
constexpr std::uint32_t kStrAutoFormFailed = 34010;
constexpr int kBandClick = 5;
constexpr int kCorner = 5;  // the radius of a 10 x 10 corner ellipse

// Built from width and height because QRect's two-point form counts both corners in: 10 to 42 must
// give 32 pixels, not 33.
QRect QRectOf(const GroupRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// The selected group's frame texture: 48 x 48, yellow and black diagonal stripes.
const QImage& SelectedPattern() {
  // Built once, at the first use. The stripes repeat every 12 steps of x + y, six yellow and six
  // black, and 48 is a multiple of 12, so neighbouring tiles join without a seam.
  static const QImage pattern = [] {
    QImage image(48, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) image.setPixel(x, y, ((x + y) / 6) % 2 ? 0xFF000000u : 0xFFFFD800u);
    return image;
  }();
  return pattern;
}

// The member cursor: a small lift cabin with its doors; the drop cursor: a cabin with an arrow.
QCursor DrawnCursor(bool drop) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawRect(8, 6, 16, 20);
  p.drawLine(16, 6, 16, 26);
  if (drop) {
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(10, 4), QPoint(4, 10)}));
  }
  p.end();
  // The hot spot is the arrow's corner for a drop, which places the lift by its upper left corner,
  // and the middle of the cabin otherwise.
  return QCursor(pixmap, drop ? 0 : 16, drop ? 0 : 16);
}

QFont GroupFont() {
  QFont font(QStringLiteral("Liberation Sans"));
  // 400 hundredths of a millimetre at 96 dots per inch: 400 x 96 / 2540 is 15.1, so 15 pixels.
  font.setPixelSize(std::max(1, MulDiv(400, 96, 2540)));
  font.setWeight(static_cast<QFont::Weight>(800));
  return font;
}

// Visits a group before its subgroups, at any depth. The callback must not add or remove groups,
// since the lists are being walked.
template <typename F>
void ForEachGroup(CGroupVector& groups, const F& f) {
  for (const auto& g : groups) {
    f(*g);
    ForEachGroup(g->SubGroups, f);
  }
}

}  // namespace

// Empty when the user cancels. A size outside 12 to 128 is brought into that range before it is
// shown, so accepting it unchanged can return a different size from the one passed in.
std::optional<LiftGroupSize> RunSizeLift(LiftGroupSize size, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Размеры изображения лифта"));
  auto* form = new QFormLayout(&dialog);
  auto* w = new QSpinBox(&dialog);
  auto* h = new QSpinBox(&dialog);
  for (QSpinBox* box : {w, h}) box->setRange(12, 128);
  w->setValue(std::clamp(size.cx, 12, 128));
  h->setValue(std::clamp(size.cy, 12, 128));
  form->addRow(QStringLiteral("Ширина (в точках)"), w);
  form->addRow(QStringLiteral("Высота (в точках)"), h);
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(QStringLiteral("Изменить"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Отменить"), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return LiftGroupSize{w->value(), h->value()};
}

// The ports must be given, as they are dereferenced here; the editors may be null and are tested
// before each use. The ready flag is set last: until then GetLiftRect answers with an empty
// rectangle.
CGrpView::CGrpView(const Parts& parts, QWidget* parent)
    : LiftViewWidget(parts, &ViewRegistry::group, parent), m_editors(parts.editors), m_ports(*parts.ports) {
  if (const CPunct* point = Point()) m_sizeCell = {point->SizeLiftGrp.cx, point->SizeLiftGrp.cy};
  m_bReady = true;
}

CGrpView::~CGrpView() {
  // A drop may still be pending when the view goes; the flag tells whether the application filter
  // is in place.
  if (m_filtering) qApp->removeEventFilter(this);
}

// Asked of the host on each call, so a change of the current point is seen at once. It can be
// null.
CPunct* CGrpView::Point() const { return m_host.CurrentPunct(); }

CGroupVector* CGrpView::TopGroups() const {
  CPunct* point = Point();
  return point ? &point->RootGroup.SubGroups : nullptr;
}

void CGrpView::OnInitialUpdate() {
  LiftViewWidget::OnInitialUpdate();
  // The view must be able to take the focus by click or Tab, or the arrow keys and Ctrl would
  // never reach it.
  setFocusPolicy(Qt::StrongFocus);
}

// The old background contexts are released before RelayoutView creates those for the present
// sizes.
void CGrpView::Relayout() {
  if (CGroupVector* top = TopGroups())
    for (const auto& g : *top) FreeBackgroundDC(*g);
  RelayoutView(true);
}

void CGrpView::RelayoutView(bool repaint) {
  if (CPunct* point = Point()) {
    // The root's rectangle is the whole client area, and ParentAbs takes it as the limit for
    // top-level groups, so it has to follow every resize.
    point->RootGroup.Rect = {0, 0, width(), height()};
    m_sizeCell = {point->SizeLiftGrp.cx, point->SizeLiftGrp.cy};
    // The base class keeps its own copy of the cell size; both are set before the images are
    // built.
    m_nCellWidth = m_sizeCell.cx;
    m_nCellHeight = m_sizeCell.cy;
    BuildImages();
    if (m_host.Mode() == kModeConfig) m_host.RebuildRoot();
    QtPictureWindow window(this);
    for (auto it = point->RootGroup.SubGroups.rbegin(); it != point->RootGroup.SubGroups.rend(); ++it)
      CreateBackgroundDC(**it, window);
  }
  if (repaint) {
    Invalidate();
    // Drag frames belong to the old layout and are dropped with it.
    m_frames.clear();
    m_bFocusShown = false;
  }
}

void CGrpView::UpdateTitle() { SetTitleFrom(kStrTitle); }

// ---- drawing

void CGrpView::OnDraw(QPainter& p) {
  CPunct* point = Point();
  const int top = PanelTop();
  if (point) p.fillRect(QRect(0, top, width(), height() - top), FromColorRef(point->FonGrp));
  CTitleView::DrawTabs(&p);
  // Without a point the tabs are still drawn, but there are no groups to show.
  if (!point) return;
  if (m_nGridStep != 1) {
    p.setPen(Qt::black);
    for (int y = top; y < height(); y += m_nGridStep)
      for (int x = 0; x < width(); x += m_nGridStep) p.drawPoint(x, y);
  }
  auto& groups = point->RootGroup.SubGroups;
  // Drawn from last to first, so the first group ends on top. Hit tests take the list from the
  // front, and RaiseOnSelect relies on this order.
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) DrawGroup(**it, p);
}

void CGrpView::DrawGroupGrid(const GroupRect& r, QPainter& p) {
  p.setPen(Qt::black);
  for (int y = r.top; y < r.bottom; y += m_nGridStep)
    for (int x = r.left; x < r.right; x += m_nGridStep) p.drawPoint(x, y);
}

void CGrpView::DrawGroup(CGroupB& group, QPainter& p) {
  const QColor colour = FromColorRef(group.Color);
  // The striped frame marks the selection in the editing modes; work mode shows the group like the
  // others.
  const bool selected = m_host.Mode() != kModeWork && &group == m_pSelGroup;
  GroupRect r = group.GetAbsRect();
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  // The hatching gives way while a grid is shown, that is with a step other than 1.
  if (group.NoNewError && m_nGridStep == 1) {
    // Fault indication off: hatched in the complement colour over the group's own.
    p.setBrush(
        QBrush(QColor(255 - colour.red(), 255 - colour.green(), 255 - colour.blue()), Qt::BDiagPattern));
    p.setBackground(colour);
    p.setBackgroundMode(Qt::OpaqueMode);
  } else {
    p.setBrush(colour);
  }
  if (selected) {
    // A pen 5 wide reaches 2 pixels to each side of its line, so the rectangle shrinks by 2 to
    // keep the frame within the group. Picture, name and grid below use the smaller rectangle too.
    r = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    QPen pen(QBrush(SelectedPattern()), 5, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    if (group.Trasparent) {
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectOf(r));
    } else {
      p.drawRoundedRect(QRectOf(r), kCorner, kCorner);
    }
  } else {
    // A group without border gets a pen of its own colour, so the filled shape keeps the same
    // outline. An unselected transparent group draws neither fill nor border.
    p.setPen(QPen(group.NoBorder ? colour : QColor(Qt::black), 3));
    if (!group.Trasparent) p.drawRoundedRect(QRectOf(r), kCorner, kCorner);
  }
  // Context and bitmap must both be there: the pixels come from the one, the source size from the
  // other. The picture is stretched to the group's rectangle.
  if (const auto* g = dynamic_cast<const CGroup*>(&group); g && g->m_dc && g->m_bitmap) {
    const auto& pixmap = static_cast<const QtMemoryContext&>(*g->m_dc).Pixmap();
    const BitmapInfo info = g->m_bitmap->Info();
    p.drawPixmap(QRectOf(r), pixmap, QRect(0, 0, std::max(1, info.width - 1), std::max(1, info.height - 1)));
  }
  p.setFont(GroupFont());
  p.setPen(Qt::black);
  p.setBackground(colour);
  p.setBackgroundMode(group.Trasparent ? Qt::TransparentMode : Qt::OpaqueMode);
  const QFontMetrics metrics(p.font());
  p.drawText(QRect(r.left, r.top + 2, r.right - r.left, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
             Q(group.Name));
  if (m_nGridStep != 1) DrawGroupGrid(r, p);
  // Restored before members and subgroups are drawn, because they use the same painter and would
  // otherwise inherit the hatching, pen and font.
  p.restore();
  // Again backwards, to match MemberIn, which finds the first member first. Members whose lift is
  // gone are skipped here as in the hit test. Subgroups follow and so lie over the members of
  // their parent.
  for (auto it = group.Members.rbegin(); it != group.Members.rend(); ++it)
    if ((*it)->Lift) DrawLift(static_cast<CLift*>((*it)->Lift), &p);
  for (auto it = group.SubGroups.rbegin(); it != group.SubGroups.rend(); ++it) DrawGroup(**it, p);
}

// While DrawLift runs, the answer comes from the pair it has stored, which saves a search through
// all groups for every question the painter asks.
CLiftInGroup* CGrpView::FindMember(const CLift& lift) const {
  if (&lift == m_drawn.lift) return m_drawn.member;
  const CPunct* point = Point();
  return point ? point->RootGroup.SubGroups.FindMember(lift.GUID) : nullptr;
}

// An empty rectangle means not shown: the view is not ready, the lift belongs to another point, or
// it is in no group here.
PanelRect CGrpView::GetLiftRect(const CLift& lift) const {
  const CPunct* point = Point();
  if (!m_bReady || !point || lift.GetPunct() != point) return {};
  const CLiftInGroup* member = FindMember(lift);
  return member ? grp::MemberRect(*member, m_sizeCell) : PanelRect{};
}

void CGrpView::DrawLift(CLift* lift, QPainter* dc) {
  CLiftInGroup* member = lift ? FindMember(*lift) : nullptr;
  if (!member) return;
  // The painter asks for the lift's place and mark: the member found here answers both.
  m_drawn = {lift, member};
  LiftPainter::DrawLift(lift, dc);
  // Cleared straight away, since the member may be removed later and FindMember would then return
  // a dead pointer.
  m_drawn = {};
}

bool CGrpView::IsHighlighted(const CLift& lift) const {
  const CLiftInGroup* member = FindMember(lift);
  return member && member->Selected;
}

void CGrpView::paintEvent(QPaintEvent* event) {
  LiftViewWidget::paintEvent(event);
  if (m_frames.empty()) return;
  // The drag frames lie over the image; erasing them repaints the image below.
  QPainter p(this);
  p.setPen(QPen(Qt::black, 1, Qt::DotLine));
  p.setBrush(Qt::NoBrush);
  // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the frame is
  // reduced by one to cover exactly the cell.
  for (const QRect& r : m_frames) p.drawRect(r.adjusted(0, 0, -1, -1));
}

// Requests a repaint of the old frames and of the new ones, each a pixel larger, so that a moving
// frame leaves no trace. An empty list removes the frames.
void CGrpView::ShowFrames(std::vector<QRect> frames) {
  for (const QRect& r : m_frames) update(r.adjusted(-1, -1, 1, 1));
  m_frames = std::move(frames);
  for (const QRect& r : m_frames) update(r.adjusted(-1, -1, 1, 1));
  m_bFocusShown = !m_frames.empty();
}

// ---- hit tests and selection

CGroupB* CGrpView::GroupAt(int x, int y) const {
  const CGroupVector* top = TopGroups();
  return top ? top->HitGroup(nullptr, x, y) : nullptr;
}

CLiftInGroup* CGrpView::MemberAt(int x, int y, GroupRect* rect) const {
  const CGroupVector* top = TopGroups();
  return top ? grp::MemberAt(*top, m_sizeCell, x, y, rect) : nullptr;
}

int CGrpView::HitTestSelected(int x, int y) const {
  const CGroupVector* top = TopGroups();
  return top ? grp::HitTestSelected(m_pSelGroup, *top, m_sizeCell, m_host.Mode(), x, y) : 0;
}

CLift* CGrpView::HitLift(const QPoint& pos, PanelRect* rect) const {
  const CLiftInGroup* m = MemberAt(pos.x(), pos.y(), rect);
  return m ? static_cast<CLift*>(m->Lift) : nullptr;
}

// Null keeps the present selection, so a click on the bare panel does not deselect. The raising
// comes before the assignment because it needs the previous group as well.
void CGrpView::SelectGroup(CGroupB* group) {
  if (!group || group == m_pSelGroup) return;
  grp::RaiseOnSelect(group, m_pSelGroup);
  m_pSelGroup = group;
  Invalidate();
}

// A member is taken when it belongs to the group under the pointer; a miss leaves the current
// member as it was. SelectLift runs on a real change alone.
void CGrpView::PickMember(CLiftInGroup* member, CGroupB* group) {
  if (!member || member->Group() != group || member == m_pCurMember) return;
  m_pCurMember = member;
  SelectLift(static_cast<CLift*>(member->Lift));
}

std::wstring CGrpView::ToolTipAt(const QPoint& pos) {
  if (const CLift* lift = HitLift(pos)) return SetTip(lift->GetPathName());
  const CGroupB* group = GroupAt(pos.x(), pos.y());
  // A group can be hit when there is a point, so the point's name can be read here without a
  // further test.
  return SetTip(group ? Point()->Name + L"\r\n" + group->Name : std::wstring());
}

void CGrpView::HitTabs(const QPoint& pos) {
  bool changed = false;
  HitTab(changed, pos.x(), pos.y());
  if (!changed) return;
  // After a change of tab both pointers belong to the groups of the former point. They are cleared
  // before the first group is selected, or RaiseOnSelect would get the old group as the previous
  // one.
  m_pSelGroup = nullptr;
  m_pCurMember = nullptr;
  if (CGroupVector* top = TopGroups(); top && !top->empty()) SelectGroup(top->front().get());
}

// ---- mouse

void CGrpView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::LeftButton)
    OnLeftDown(pos);
  else if (event->button() == Qt::RightButton)
    OnRightDown(pos, event->globalPosition().toPoint());
}

// The order of the tests matters: a pending move of marked lifts takes the click for itself, then
// group and member are selected, and after that Ctrl, the member and the group's edges are tried
// in turn. Where none applies, the click goes on to the tabs.
void CGrpView::OnLeftDown(const QPoint& pos) {
  setFocus();
  if (m_bMoveMarked && m_pSelGroup) {
    std::int32_t dx = pos.x() - m_ptAnchor.x(), dy = pos.y() - m_ptAnchor.y();
    const GroupRect& g = m_pSelGroup->Rect;
    grp::ClampMarkedShift(dx, dy, m_rcMarked, g.right - g.left, g.bottom - g.top);
    // The shift is snapped, not each position, so the marked lifts keep their distances from one
    // another. With step 8 a shift of 13 becomes 16 for all of them.
    dx = grp::Snap(dx, m_nGridStep);
    dy = grp::Snap(dy, m_nGridStep);
    for (const auto& m : m_pSelGroup->Members) {
      if (!m->Selected) continue;
      m->Point = {m->Point.x + dx, m->Point.y + dy};
      m->Moved = true;
      Save(*m);
    }
    EndMoveMarked();
    return;
  }
  CGroupB* group = GroupAt(pos.x(), pos.y());
  CLiftInGroup* member = MemberAt(pos.x(), pos.y());
  SelectGroup(group);
  PickMember(member, group);
  if (m_host.Mode() == kModeWork) return HitTabs(pos);
  if (m_bCtrl) {
    // Ctrl starts a selection band, at first without any extent. OnMove stretches its right and
    // bottom.
    m_rcBand = {pos.x(), pos.y(), pos.x(), pos.y()};
    m_ptLast = pos;
    m_bBand = true;
    return HitTabs(pos);
  }
  if (member && member->Group() == group) {
    // OnMove leaves this point alone during a member drag, so at the release it still holds the
    // press and the difference is the whole shift.
    m_ptLast = pos;
    m_bMemberDrag = true;
    const GroupPoint at = member->GetPoint();
    // The distance from the picture's corner to the pointer; without it the frame would jump with
    // its corner to the pointer on the first move.
    m_ptGrab = pos - QPoint(at.x, at.y);
    grabMouse();
    return;
  }
  if (!group) return HitTabs(pos);
  m_nEditKind = HitTestSelected(pos.x(), pos.y());
  if (m_nEditKind == 0) return HitTabs(pos);
  m_ptLast = m_ptPress = pos;
  m_bGroupEdit = true;
  // Measured once per edit, because the members keep their relative points while the group moves
  // or changes size. The arrow keys use the same box as their limit.
  m_rcMembers = grp::MembersBox(*m_pSelGroup, m_sizeCell, false);
  grabMouse();
}

void CGrpView::mouseMoveEvent(QMouseEvent* event) {
  LiftViewWidget::mouseMoveEvent(event);
  OnMove(event->position().toPoint());
}

// The shift is added to the frames alone; the members keep their points until the closing click.
std::vector<QRect> CGrpView::MarkedFrames(std::int32_t dx, std::int32_t dy) const {
  std::vector<QRect> frames;
  if (!m_pSelGroup) return frames;
  for (const auto& m : m_pSelGroup->Members)
    if (m->Selected) frames.push_back(QRectOf(grp::MemberRect(*m, m_sizeCell)).translated(dx, dy));
  return frames;
}

// One mode at a time answers a move, in this order. Most branches just show frames and leave the
// model untouched; a group edit changes the rectangle with each step, and the release snaps and
// saves it.
void CGrpView::OnMove(const QPoint& pos) {
  const QSize cell(m_sizeCell.cx, m_sizeCell.cy);
  if (m_bMemberDrag && m_pSelGroup) {
    const GroupPoint at = grp::ClampFrame(pos.x() - m_ptGrab.x(), pos.y() - m_ptGrab.y(),
                                          m_pSelGroup->GetAbsRect(), m_sizeCell);
    ShowFrames({QRect(QPoint(at.x, at.y), cell)});
  } else if (m_pDropLift) {
    ShowFrames({QRect(pos, cell)});
  } else if (m_pDropHome) {
    ShowFrames({QRect(pos, QSize(grp::HomeWidth(*m_pDropHome, m_sizeCell), cell.height()))});
  } else if (m_pDropStreet) {
    ShowFrames({QRect(pos, QSize(grp::StreetWidth(*m_pDropStreet, m_sizeCell), cell.height()))});
  } else if (m_bBand) {
    // Differences are added up, so the right side can pass to the left of the left one; the frame
    // is normalized for display and the stored band is not.
    m_rcBand.right += pos.x() - m_ptLast.x();
    m_rcBand.bottom += pos.y() - m_ptLast.y();
    ShowFrames(
        {QRect(QPoint(m_rcBand.left, m_rcBand.top), QPoint(m_rcBand.right, m_rcBand.bottom)).normalized()});
    m_ptLast = pos;
  } else if (m_bMoveMarked && m_pSelGroup) {
    // The move starts from a menu command, when the pointer can be anywhere. The first move
    // therefore sets the anchor, and shifts are counted from there.
    if (!m_bMoveStarted) {
      m_ptAnchor = m_ptLast = pos;
      m_bMoveStarted = true;
    }
    std::int32_t dx = pos.x() - m_ptAnchor.x(), dy = pos.y() - m_ptAnchor.y();
    const GroupRect& g = m_pSelGroup->Rect;
    grp::ClampMarkedShift(dx, dy, m_rcMarked, g.right - g.left, g.bottom - g.top);
    ShowFrames(MarkedFrames(dx, dy));
    m_ptLast = pos;
  } else if (m_bGroupEdit && m_pSelGroup) {
    const GroupRect parent = grp::ParentAbs(*m_pSelGroup);
    // The step is the difference from the previous move, not from the press, which is why the last
    // point is updated after each call.
    grp::MouseEditStep(m_pSelGroup->Rect, m_nEditKind, pos.x() - m_ptLast.x(), pos.y() - m_ptLast.y(),
                       parent.right - parent.left, parent.bottom - parent.top, m_rcMembers);
    ShowFrames({QRectOf(m_pSelGroup->GetAbsRect())});
    m_ptLast = pos;
  }
  UpdateCursor(pos);
}

void CGrpView::UpdateCursor(const QPoint& pos) {
  // Created at the first call and not at program start, because a QPixmap needs the running
  // application.
  static const QCursor member = DrawnCursor(false);
  static const QCursor drop = DrawnCursor(true);
  const auto sizing = [](int kind) {
    switch (kind) {
      case grp::kMove:
        return QCursor(Qt::SizeAllCursor);
      case grp::kWidth:
        return QCursor(Qt::SizeHorCursor);
      case grp::kHeight:
        return QCursor(Qt::SizeVerCursor);
      default:
        return QCursor(Qt::ArrowCursor);
    }
  };
  // The first matching state sets the cursor: Ctrl, a pending drop, a drag in progress, then
  // whatever the hit test finds.
  if (m_bCtrl)
    setCursor(Qt::CrossCursor);
  else if (DropArmed())
    setCursor(drop);
  else if (m_bMemberDrag || m_bMoveMarked)
    setCursor(member);
  else if (m_bGroupEdit)
    setCursor(sizing(m_nEditKind));
  else if (const int kind = HitTestSelected(pos.x(), pos.y()); kind == grp::kMember)
    setCursor(member);
  else
    setCursor(sizing(kind));
}

void CGrpView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLeftUp(event->position().toPoint());
}

// Finishes whichever mode the press began. All the mode flags of the press and Ctrl are cleared at
// the end, even when nothing was changed.
void CGrpView::OnLeftUp(const QPoint& pos) {
  if (m_bBand && m_pSelGroup) {
    // The corners are put in order here, since the band may have been drawn to the left or upward.
    const GroupRect band{std::min(m_rcBand.left, m_rcBand.right), std::min(m_rcBand.top, m_rcBand.bottom),
                         std::max(m_rcBand.left, m_rcBand.right), std::max(m_rcBand.top, m_rcBand.bottom)};
    ShowFrames({});
    if (m_rcBand.right - m_rcBand.left <= kBandClick && m_rcBand.bottom - m_rcBand.top <= kBandClick) {
      if (m_pSelGroup->ClearSelection()) Invalidate();
    } else if (const std::int32_t marked = m_pSelGroup->MarkMembersInRect(band); marked < 2) {
      if (m_pSelGroup->ClearSelection()) Invalidate();
    } else {
      Invalidate();
      if (const int command = m_dialogs.TrackMenu(grp::BandMenu(marked), mapToGlobal(pos), this)) {
        // The band ends before the command runs, because the command may open a dialog or start
        // the move of the marked lifts.
        m_bBand = false;
        m_bCtrl = false;
        OnCommand(command);
      } else {
        // A menu closed without a choice takes the marks away again.
        m_pSelGroup->ClearSelection();
        Invalidate();
      }
    }
  } else if (m_bGroupEdit && m_pSelGroup) {
    ShowFrames({});
    // A click without a move neither snaps nor saves, so selecting a group does not change it.
    if (pos != m_ptPress) {
      m_pSelGroup->Rect = grp::Snap(m_pSelGroup->Rect, m_nGridStep);
      Save(*m_pSelGroup);
      Invalidate();
    }
  } else if (m_bMemberDrag && m_pCurMember && m_pSelGroup) {
    ShowFrames({});
    if (pos != m_ptLast) {
      const GroupRect& g = m_pSelGroup->Rect;
      // The point is relative, so the whole shift is added to it and limited by the group's size.
      // From 20, pressed at 100 and released at 150, it would be 70; in a group 100 wide with a
      // cell of 32 it becomes 64.
      GroupPoint p = grp::ClampInGroup(
          {m_pCurMember->Point.x + pos.x() - m_ptLast.x(), m_pCurMember->Point.y + pos.y() - m_ptLast.y()},
          g.right - g.left, g.bottom - g.top, m_sizeCell);
      m_pCurMember->Point = {grp::Snap(p.x, m_nGridStep), grp::Snap(p.y, m_nGridStep)};
      Save(*m_pCurMember);
      Invalidate(QRectOf(m_pSelGroup->GetAbsRect()));
    }
  } else if (DropArmed()) {
    Drop(pos);
  }
  m_bBand = m_bGroupEdit = m_bMemberDrag = false;
  m_bCtrl = false;
  // A move of marked lifts goes on after the button is released, so its frames stay.
  if (!m_bMoveMarked) ShowFrames({});
  m_bFocusShown = !m_frames.empty();
  releaseMouse();
}

// Ends the pending drop whether or not anything was added. The hit test supplies the group's
// absolute rectangle, and the position is made relative to it for the new members.
void CGrpView::Drop(const QPoint& pos) {
  CPunct* point = Point();
  GroupRect abs;
  CGroupB* group = point ? point->RootGroup.SubGroups.HitGroup(&abs, pos.x(), pos.y()) : nullptr;
  const GroupPoint at{pos.x() - abs.left, pos.y() - abs.top};
  const auto refresh = [this](CLift& lift) { m_ports.SetLiftImage(lift); };
  ShowFrames({});
  if (group && m_pDropLift) {
    // Null means that the lift already has a place in the point; then neither the view nor the
    // tree image changes.
    if (grp::DropLift(*point, *group, *m_pDropLift, at, m_sizeCell, m_nGridStep)) {
      Invalidate(QRectOf(abs));
      refresh(*m_pDropLift);
    }
  } else if (group && (m_pDropHome || m_pDropStreet)) {
    const int w =
        m_pDropHome ? grp::HomeWidth(*m_pDropHome, m_sizeCell) : grp::StreetWidth(*m_pDropStreet, m_sizeCell);
    const GroupRect frame{pos.x(), pos.y(), pos.x() + w, pos.y() + m_sizeCell.cy};
    // A row of lifts is not clamped like a single one: it must fit as a whole or it is refused.
    // Three lifts of 32 dropped 20 from the left of a group 100 wide would reach 116, so nothing
    // is added.
    const bool inside = frame.left >= abs.left && frame.top >= abs.top && frame.right <= abs.right &&
                        frame.bottom <= abs.bottom;
    if (inside) {
      const GroupPoint start{grp::Snap(at.x, m_nGridStep), grp::Snap(at.y, m_nGridStep)};
      if (m_pDropHome)
        grp::DropHome(*group, *m_pDropHome, start, m_sizeCell, refresh);
      else
        grp::DropStreet(*group, *m_pDropStreet, start, m_sizeCell, refresh);
      Invalidate();
    }
  }
  m_pDropLift = nullptr;
  m_pDropHome = nullptr;
  m_pDropStreet = nullptr;
  // Called after the pointers are cleared, because it derives from them whether the filter is
  // still needed.
  ArmDrop();
}

void CGrpView::OnRightDown(const QPoint& pos, const QPoint& screen) {
  // Kept for NewGroup, which puts the new group where the menu was opened.
  m_ptPress = pos;
  // A right click gives up the move. No point has been changed yet, so ending the mode is enough.
  if (m_bMoveMarked) {
    EndMoveMarked();
    return;
  }
  CancelDrop();
  CGroupB* group = GroupAt(pos.x(), pos.y());
  CLiftInGroup* member = MemberAt(pos.x(), pos.y());
  SelectGroup(group);
  PickMember(member, group);
  const int mode = m_host.Mode();
  if (member && member->Group() == group && member->Lift) {
    auto& lift = static_cast<CLift&>(*member->Lift);
    // Work mode shows the lift's own menu; the editing modes build theirs from the mode and the
    // user's rights on this lift.
    if (mode == kModeWork) {
      ShowLiftMenu(lift, screen);
      return;
    }
    const auto holds = [&](int code) { return m_ports.Holds(lift, code); };
    if (const int command = m_dialogs.TrackMenu(grp::MemberMenu(mode, holds), screen, this))
      OnCommand(command);
    return;
  }
  if (group) {
    const auto* g = dynamic_cast<const CGroup*>(group);
    const auto items =
        grp::GroupMenu(mode, g && g->m_bitmap, m_ports.NamedProfile(), m_nGridStep, group->NoNewError);
    if (const int command = m_dialogs.TrackMenu(items, screen, this)) OnCommand(command);
    return;
  }
  PostViewMenu(pos, screen);
}

void CGrpView::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  // The forwarded right click on no group: the panel menu outside work mode, the view menu in it.
  if (message != kMsgViewRightClick || m_host.Mode() == kModeWork)
    return LiftViewWidget::Post(message, wParam, lParam);
  // Each half is read as a signed 16-bit number, because screen positions left of or above the
  // main monitor are negative: 0xFFF6 is -10.
  const QPoint screen(static_cast<std::int16_t>(lParam & 0xFFFF),
                      static_cast<std::int16_t>((lParam >> 16) & 0xFFFF));
  // Queued, so the menu opens after the present handler has returned, and is dropped if the view
  // is destroyed before that.
  QMetaObject::invokeMethod(
      this, [this, wParam, screen] { OnPanelMenu(wParam != 0, screen); }, Qt::QueuedConnection);
}

void CGrpView::OnPanelMenu(bool, const QPoint& screen) {
  if (const int command = m_dialogs.TrackMenu(
          grp::PanelMenu(m_host.Mode(), m_ports.NamedProfile(), m_nGridStep), screen, this))
    OnCommand(command);
}

void CGrpView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The press before the double click has already chosen the current member, so its lift is the
  // one to open; the next test makes sure that the pointer is over a lift.
  if (event->button() != Qt::LeftButton || !m_pCurMember || !m_pCurMember->Lift) return;
  if (!HitLift(event->position().toPoint())) return;
  auto& lift = static_cast<CLift&>(*m_pCurMember->Lift);
  if (m_host.Mode() == kModeConfig && m_editors) {
    // A cancelled editor leaves everything as it is. After OK the lift is selected again and both
    // the view and its tree item are refreshed to show the new values.
    if (!m_editors->EditLift(lift)) return;
    SelectLift(&lift);
    Invalidate();
    repaint();
    m_host.RefreshTreeItem(lift);
  } else if (m_host.Mode() == kModeWork && lift.InsContr != 0) {
    m_host.OpenDrivLift(lift);
  }
}

// ---- keys

void CGrpView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Shift) m_bShift = true;
  // Ctrl counts in an editing mode with a group selected, since the band marks the members of that
  // group.
  if (key == Qt::Key_Control) m_bCtrl = m_host.Mode() != kModeWork && m_pSelGroup;
  if (m_host.Mode() == kModeWork) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) OnEnter();
    return;
  }
  if (!m_pSelGroup) return;
  std::optional<grp::Arrow> arrow;
  switch (key) {
    case Qt::Key_Left:
      arrow = grp::Arrow::Left;
      break;
    case Qt::Key_Right:
      arrow = grp::Arrow::Right;
      break;
    case Qt::Key_Up:
      arrow = grp::Arrow::Up;
      break;
    case Qt::Key_Down:
      arrow = grp::Arrow::Down;
      break;
    case Qt::Key_Backspace:
      // Ctrl with Backspace puts moved members back; a repaint is needed just when one did move.
      if (event->modifiers() & Qt::ControlModifier && grp::UndoMoves(*m_pSelGroup)) Invalidate();
      return;
    case Qt::Key_Escape:
      if (m_bMoveMarked) EndMoveMarked();
      return;
    default:
      return;
  }
  // Taken before the step, so that the repaint covers the old place as well as the new one, with 3
  // pixels more for the frame.
  const QRect before = QRectOf(m_pSelGroup->GetAbsRect());
  // The event's own modifiers are used too, because Shift may have been pressed while another
  // window had the focus.
  const bool shift = m_bShift || (event->modifiers() & Qt::ShiftModifier);
  if (!grp::KeyEditStep(*m_pSelGroup, *arrow, shift, grp::ParentAbs(*m_pSelGroup), m_rcMembers)) return;
  Save(*m_pSelGroup);
  Invalidate(before.united(QRectOf(m_pSelGroup->GetAbsRect())).adjusted(-3, -3, 3, 3));
}

void CGrpView::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Shift) m_bShift = false;
  if (event->key() == Qt::Key_Control) m_bCtrl = false;
}

// ---- editing state

void CGrpView::Save(CNodeB& node) {
  // The mark comes before the save, the same order as in the group functions.
  node.m_modified = true;
  node.XMLSave();
}

// Serves both the completed and the abandoned move. It does not touch the points: the closing
// click has already stored them, and otherwise they were never changed.
void CGrpView::EndMoveMarked() {
  if (m_pSelGroup) m_pSelGroup->ClearSelection();
  Invalidate();
  ShowFrames({});
  m_bFocusShown = false;
  m_bMoveMarked = false;
  m_bMoveStarted = false;
  releaseMouse();
}

// Must run before the point's groups are replaced, because the selection and current member point
// into them. The grid returns to step 1, which means none.
void CGrpView::ResetEditing() {
  m_pSelGroup = nullptr;
  m_pCurMember = nullptr;
  m_bShift = m_bCtrl = false;
  m_bGroupEdit = m_bMemberDrag = m_bBand = m_bMoveMarked = m_bMoveStarted = false;
  m_pDropLift = nullptr;
  m_pDropHome = nullptr;
  m_pDropStreet = nullptr;
  ArmDrop();
  ShowFrames({});
  m_nGridStep = 1;
}

// ---- drops from the address tree

bool CGrpView::DropArmed() const { return m_pDropLift || m_pDropHome || m_pDropStreet; }

void CGrpView::ArmDrop() {
  // The tree holds the mouse while its button is down: the moves and the release reach this
  // view through an application filter while a drop is pending.
  const bool want = DropArmed();
  // The filter is installed and removed once per pending drop, however often this is called.
  if (want == m_filtering) return;
  m_filtering = want;
  if (want)
    qApp->installEventFilter(this);
  else
    qApp->removeEventFilter(this);
}

bool CGrpView::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  // The view's own events are left out, as its handlers deal with them already. Qt also passes
  // mouse events to window objects that are not widgets; the last test ignores those, or one move
  // would count twice.
  if (!DropArmed() || (type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) || watched == this ||
      !watched->isWidgetType())
    return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint pos = mapFromGlobal(mouse->globalPosition().toPoint());
  if (!rect().contains(pos)) {
    // Outside the view the frame disappears, but the drop stays pending and the frame returns with
    // the pointer.
    if (type == QEvent::MouseMove) ShowFrames({});
    return false;
  }
  if (type == QEvent::MouseMove)
    OnMove(pos);
  else if (mouse->button() == Qt::LeftButton)
    Drop(pos);
  // The event is never consumed, so the tree still gets its release and can end its own drag.
  return false;
}

// Null takes the street back and, when nothing else is pending, the filter with it. The home and
// lift setters work the same way.
void CGrpView::SetDropStreet(CStreet* street) {
  m_pDropStreet = street;
  ArmDrop();
}

void CGrpView::SetDropHome(CHome* home) {
  m_pDropHome = home;
  ArmDrop();
}

void CGrpView::SetDropLift(CLift* lift) {
  m_pDropLift = lift;
  ArmDrop();
}

bool CGrpView::HasPendingDrop() const { return DropArmed(); }

void CGrpView::CancelDrop() {
  if (!DropArmed()) return;
  ShowFrames({});
  m_pDropLift = nullptr;
  m_pDropHome = nullptr;
  m_pDropStreet = nullptr;
  ArmDrop();
}

// ---- commands

bool CGrpView::IsCommandEnabled(int command) const {
  if (command == kCmdPanelColour || command == grp::kCmdNewGroup || grp::GridOf(command) ||
      command == grp::kCmdAutoFree || command == grp::kCmdAutoLine)
    return Point() != nullptr;
  return LiftViewWidget::IsCommandEnabled(command);
}

bool CGrpView::OnCommand(int command) {
  using namespace grp;
  if (const std::int32_t step = GridOf(command)) {
    m_nGridStep = step;
    Invalidate();
    return true;
  }
  // Commands for a lift act on the current member. Without one they do nothing but still count as
  // handled.
  CLift* lift = m_pCurMember && m_pCurMember->Lift ? static_cast<CLift*>(m_pCurMember->Lift) : nullptr;
  switch (command) {
    case kCmdPanelColour:
      ChooseGroupColour(true);
      return true;
    case kCmdNewGroup:
      NewGroup(false);
      return true;
    case kCmdAutoFree:
    case kCmdAutoLine:
      // The message appears if the user agreed and the forming failed; a refusal ends quietly.
      if (m_ports.AskYesNo(StrFromRes(kStrAskAutoForm), this) && !AutoFormGroups(command == kCmdAutoLine))
        m_ports.Exclamation(StrFromRes(kStrAutoFormFailed), this);
      return true;
    case kCmdExclude:
      if (lift) RemoveLift(*lift);
      return true;
    case kCmdSizeLift:
      ChangeSize();
      return true;
    case kCmdCustomSost:
      if (lift && m_editors) m_editors->ListCustomSost(*lift);
      return true;
    case kCmdDialOut:
      if (lift && m_editors) m_editors->DialOut(*lift);
      return true;
    case kCmdStatLift:
      if (lift && m_editors) m_editors->StatLift(*lift);
      return true;
    case kCmdGrafStat:
      if (lift && m_editors) m_editors->GrafStatictic(*lift);
      return true;
    default:
      break;
  }
  // Commands that need a group are reported as handled without any effect, so they do not reach
  // the base class. The range takes in the two align and the two spread commands, 130 to 133.
  if (!m_pSelGroup) {
    const bool groupCommand =
        command == kCmdGroupColour || command == kCmdEditGroup || command == kCmdNewSubgroup ||
        command == kCmdDeleteGroup || command == kCmdPicture || command == kCmdNoPicture ||
        command == kCmdAllowNew || command == kCmdForbidNew || command == kCmdMoveMarked ||
        (command >= kCmdAlignRow && command <= kCmdSpreadY) || command == kCmdRemoveMarked;
    return groupCommand || LiftViewWidget::OnCommand(command);
  }
  switch (command) {
    case kCmdGroupColour:
      ChooseGroupColour(false);
      return true;
    case kCmdEditGroup:
      if (m_editors && m_editors->EditGroup(*m_pSelGroup, false)) Invalidate();
      return true;
    case kCmdNewSubgroup:
      NewGroup(true);
      return true;
    case kCmdDeleteGroup:
      DeleteGroup();
      return true;
    case kCmdPicture:
    case kCmdNoPicture:
      ChangePicture(command == kCmdNoPicture);
      return true;
    case kCmdAllowNew:
    case kCmdForbidNew:
      // Only this session's: the structure keeps what the server sent.
      m_pSelGroup->NoNewError = command == kCmdForbidNew ? 1 : 0;
      Invalidate();
      return true;
    case kCmdMoveMarked:
      // The positions are saved before the move so that Ctrl with Backspace can restore them. The
      // box of the marked members is measured now and limits every later shift.
      m_pSelGroup->SavePositions();
      m_rcMarked = MembersBox(*m_pSelGroup, m_sizeCell, true);
      m_bMoveMarked = true;
      m_bMoveStarted = false;
      grabMouse();
      return true;
    case kCmdAlignRow:
    case kCmdAlignColumn:
    case kCmdSpreadX:
    case kCmdSpreadY:
      if (command == kCmdAlignRow || command == kCmdAlignColumn)
        AlignMarked(*m_pSelGroup, command == kCmdAlignRow);
      else if (command == kCmdSpreadX)
        m_pSelGroup->SpreadSelectedX();
      else
        m_pSelGroup->SpreadSelectedY();
      // The marks have served their purpose once the lifts are arranged, and the next band starts
      // afresh.
      m_pSelGroup->ClearSelection();
      Invalidate();
      return true;
    case kCmdRemoveMarked:
      RemoveMarked();
      return true;
    default:
      return LiftViewWidget::OnCommand(command);
  }
}

void CGrpView::ChooseGroupColour(bool panel) {
  CPunct* point = Point();
  if (!point || (!panel && !m_pSelGroup)) return;
  // A reference, so that the same lines read, compare and store either the panel's colour or the
  // group's. Cancelling or choosing the same colour saves nothing.
  std::uint32_t& field = panel ? point->FonGrp : m_pSelGroup->Color;
  const auto colour = m_dialogs.ChooseColour(field, this);
  if (!colour || *colour == field) return;
  field = *colour;
  Save(panel ? static_cast<CNodeB&>(*point) : static_cast<CNodeB&>(*m_pSelGroup));
  Invalidate();
}

void CGrpView::NewGroup(bool sub) {
  CPunct* point = Point();
  if (!point || (sub && !m_pSelGroup)) return;
  CGroupB& parent = sub ? *m_pSelGroup : point->RootGroup;
  std::unique_ptr<CGroupB> made = sub ? parent.CreateGroup() : point->CreateGroup();
  // One more than the highest number in the point's groups, so a new number is not taken by any of
  // them.
  made->Number = point->RootGroup.SubGroups.MaxNumber() + 1;
  QPoint at = m_ptPress;
  if (sub) {
    const GroupRect abs = m_pSelGroup->GetAbsRect();
    // Rectangles are relative, so the press is converted: at 300, 200 in a parent at 250, 150 the
    // subgroup starts at 50, 50. A top-level group subtracts its top offset instead.
    at -= QPoint(abs.left, abs.top);
  } else {
    at.ry() -= made->GetTopOffset();
  }
  const int side = sub ? 50 : 100;
  made->Rect = {at.x(), at.y(), at.x() + side, at.y() + side};
  // Kept before the ownership passes to the list; it is needed for the editor and for taking the
  // group out again.
  CGroupB* group = made.get();
  // The editor expects the group to be in its parent's list already.
  parent.SubGroups.push_back(std::move(made));
  if (m_editors && m_editors->EditGroup(*group, true)) {
    // Cleared so that SelectGroup raises the new group without moving the former selection to
    // second place.
    m_pSelGroup = nullptr;
    SelectGroup(group);
    Invalidate();
    return;
  }
  // The dialog was not accepted: the group is found by its address and destroyed with its list
  // entry.
  std::erase_if(parent.SubGroups, [&](const auto& g) { return g.get() == group; });
}

// Needs a selected group. The lifts of the group and all its subgroups are collected first,
// because their members go with the group; the tree images are refreshed afterwards, when the
// lifts no longer have a place.
void CGrpView::DeleteGroup() {
  CPunct* point = Point();
  if (!point) return;
  if (!m_ports.AskYesNo(StrFromRes(kStrAskDelete) + L" " + m_pSelGroup->Name + L" ?", this)) return;
  std::vector<CLift*> lifts;
  const auto collect = [&](CGroupB& g) {
    for (const auto& m : g.Members)
      if (m->Lift) lifts.push_back(static_cast<CLift*>(m->Lift));
  };
  collect(*m_pSelGroup);
  ForEachGroup(m_pSelGroup->SubGroups, collect);
  if (m_pCurMember && std::find(lifts.begin(), lifts.end(), m_pCurMember->Lift) != lifts.end())
    m_pCurMember = nullptr;
  point->RootGroup.SubGroups.RemoveGroup(m_pSelGroup);
  m_pSelGroup = nullptr;
  if (m_ports.TreeOpen())
    for (CLift* lift : lifts) m_ports.SetLiftImage(*lift);
  Invalidate();
}

// The lift itself stays; its membership is removed first, so the tree image is set from the new
// state.
void CGrpView::RemoveLift(CLift& lift) {
  CPunct* point = Point();
  if (!point) return;
  point->RootGroup.SubGroups.RemoveLift(&lift);
  m_pCurMember = nullptr;
  if (m_ports.TreeOpen()) m_ports.SetLiftImage(lift);
  Invalidate();
}

void CGrpView::RemoveMarked() {
  if (!m_ports.AskYesNo(StrFromRes(kStrAskRemoveMarked), this)) {
    m_pSelGroup->ClearSelection();
    Invalidate();
    return;
  }
  CPunct* point = Point();
  // Removing a member changes the list being walked and makes its iterators invalid. The inner
  // loop therefore stops after each removal and the search starts again, until no marked member is
  // left.
  for (bool found = true; found && point;) {
    found = false;
    for (const auto& m : m_pSelGroup->Members) {
      if (!m->Selected) continue;
      CLift* lift = static_cast<CLift*>(m->Lift);
      // Cleared before the removal destroys the member.
      if (m.get() == m_pCurMember) m_pCurMember = nullptr;
      if (lift) {
        point->RootGroup.SubGroups.RemoveLift(lift);
        if (m_ports.TreeOpen()) m_ports.SetLiftImage(*lift);
      } else {
        // A member whose lift is gone can be identified by its GUID alone.
        point->RootGroup.SubGroups.RemoveLiftByGuid(m->GUID);
      }
      found = true;
      break;
    }
  }
  m_pSelGroup->ClearSelection();
  Invalidate();
}

void CGrpView::ChangePicture(bool none) {
  std::wstring file;
  if (!none) {
    const auto chosen = m_ports.ChoosePicture(this);
    if (!chosen) return;
    file = *chosen;
  }
  // An empty name stands for no picture. A cancelled choice has already returned and keeps the old
  // one.
  m_pSelGroup->FileMap = file;
  Save(*m_pSelGroup);
  if (auto* g = dynamic_cast<CGroup*>(m_pSelGroup)) {
    // The old context and bitmap both go before the new picture is loaded, so DrawGroup cannot
    // combine one with the other. RelayoutView then creates the new context.
    FreeBackgroundDC(*g);
    g->m_bitmap.reset();
    g->m_bitmapLoaded = 0;
    if (const PictureEnv* env = m_ports.Pictures()) LoadBackground(*g, *env);
  }
  RelayoutView(true);
}

void CGrpView::ChangeSize() {
  CPunct* point = Point();
  if (!point) return;
  const auto size = m_ports.SizeLift(point->SizeLiftGrp, this);
  if (!size || *size == point->SizeLiftGrp) return;
  // Stored in the point first, because RelayoutView takes the cell size from there and rebuilds
  // the images with it.
  point->SizeLiftGrp = *size;
  Save(*point);
  m_sizeCell = {size->cx, size->cy};
  RelayoutView(true);
}

bool CGrpView::AutoFormGroups(bool inLine) {
  // Comes first because building the groups can destroy those that the selection points to. The
  // editing state is therefore lost even when the forming fails.
  ResetEditing();
  CPunct* point = Point();
  if (!point) return false;
  const int top = PanelTop();
  // The tab strip is taken off the height, so the groups are laid out for the area below it.
  if (!point->AutoBuildGroups(width(), height() - top, inLine)) return false;
  Save(*point);
  m_sizeCell = {point->SizeLiftGrp.cx, point->SizeLiftGrp.cy};
  RelayoutView(true);
  return true;
}

}  // namespace vexo::views
