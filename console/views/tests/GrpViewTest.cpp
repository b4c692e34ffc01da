// The group view on the offscreen platform: its panels, hatching and selection in the image, the
// mouse editing of groups and members, the band and its menu, the work mode, drops from the
// address tree's arming and screenshots.
#include "console/views/GrpView.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

#include "console/views/tests/GrpFixture.h"

namespace {

using namespace vexo::views;
using vexo::testing::GrpParkText;
using vexo::testing::Top;
using vexo::testing::ViewPark;

class Dialogs : public ViewDialogs {
 public:
  std::optional<std::uint32_t> ChooseColour(std::uint32_t, QWidget*) override { return colour; }
  void Stop(const std::wstring& text, QWidget*) override { stops.push_back(text); }
  int TrackMenu(const std::vector<MenuItem>& items, const QPoint&, QWidget*) override {
    menus.push_back(items);
    return choice;
  }
  std::optional<std::uint32_t> colour;
  std::vector<std::wstring> stops;
  std::vector<std::vector<MenuItem>> menus;
  int choice = 0;
};

class Ports : public GroupViewPorts {
 public:
  bool AskYesNo(const std::wstring& text, QWidget*) override {
    asked.push_back(text);
    return yes;
  }
  void Exclamation(const std::wstring& text, QWidget*) override { warned.push_back(text); }
  std::optional<std::wstring> ChoosePicture(QWidget*) override { return std::nullopt; }
  std::optional<LiftGroupSize> SizeLift(LiftGroupSize, QWidget*) override { return size; }
  bool TreeOpen() const override { return true; }
  void SetLiftImage(CLift& lift) override { images.push_back(&lift); }
  bool NamedProfile() const override { return named; }
  bool Holds(const CLift&, int) const override { return true; }
  const vexo::PictureEnv* Pictures() const override { return nullptr; }
  bool yes = true, named = false;
  std::optional<LiftGroupSize> size;
  std::vector<std::wstring> asked, warned;
  std::vector<CLift*> images;
};

class Editors : public vexo::IEditors {
 public:
  bool EditGroup(CGroupB& group, bool isNew) override {
    groups.push_back({&group, isNew});
    if (isNew && ok) {
      group.Name = L"Новая";
      group.XMLCreate();
      group.XMLSave();
    }
    return ok;
  }
  bool ListCustomSost(CLift&) override { return false; }
  bool DialOut(CLift&) override { return false; }
  bool EditLift(CLift& lift) override {
    lifts.push_back(&lift);
    return true;
  }
  bool StatLift(CLift&) override { return false; }
  bool GrafStatictic(CLift&) override { return false; }
  std::vector<std::pair<CGroupB*, bool>> groups;
  std::vector<CLift*> lifts;
  bool ok = true;
};

std::filesystem::path Screenshot(const char* name) {
  const auto folder = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  return folder / name;
}

struct GrpView {
  explicit GrpView(int mode = 3, bool twoPoints = false) : park(GrpParkText(twoPoints)) {
    park.host.mode = mode;
    view = std::make_unique<CGrpView>(Parts());
    vexo::testing::ShowOnWhite(*view, 500, 400);
  }
  CGrpView::Parts Parts() {
    CGrpView::Parts p;
    p.host = &park.host;
    p.dialogs = &dialogs;
    p.registry = &registry;
    p.editors = &editors;
    p.ports = &ports;
    return p;
  }
  CPunct& Point() { return park.Point(0); }
  CGroupB& G(std::size_t i) { return Top(Point(), i); }
  void Press(QPoint at, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::mousePress(view.get(), b, m, at);
  }
  void Move(QPoint at) {
    QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &e);
  }
  void Release(QPoint at) { QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, at); }
  void Drag(QPoint from, QPoint to) {
    Press(from);
    for (int i = 1; i <= 10; ++i) Move(from + (to - from) * i / 10);
    Release(to);
  }
  QRgb At(QPoint p) { return view->Image().pixel(p); }

  ViewPark park;
  Dialogs dialogs;
  Ports ports;
  Editors editors;
  vexo::ViewRegistry registry;
  std::unique_ptr<CGrpView> view;
};

TEST(GrpView, RegistersItselfAndDrawsGroupsHatchAndSelection) {
  GrpView v;
  EXPECT_EQ(v.registry.group, v.view.get());
  // Group A's colour inside it away from members and the subgroup; D in its own.
  EXPECT_EQ(v.At({30, 140}), 0xFFFFFFB4u);
  // C has fault indication off: hatched, two colours inside it; at grid 4 it is plain.
  std::set<QRgb> hatch;
  for (int x = 40; x < 80; ++x) hatch.insert(v.At({x, 250}));
  EXPECT_TRUE(hatch.count(0xFFFFC8C8u));
  EXPECT_TRUE(hatch.count(0xFF003737u));
  v.view->OnCommand(grp::kCmdGrid4);
  std::set<QRgb> plain;
  for (int x = 41; x < 80; x += 4) plain.insert(v.At({x, 251}));
  EXPECT_EQ(plain, (std::set<QRgb>{0xFFFFC8C8u}));
  v.view->OnCommand(grp::kCmdGrid1);
  // The first group selected by a click gets the 5-px textured frame at its edge.
  v.Press({60, 140});
  v.Release({60, 140});
  EXPECT_EQ(v.view->SelectedGroup(), &v.G(0));
  const QRgb edge = v.At({10 + 3, 80});
  EXPECT_TRUE(edge == 0xFF000000u || edge == 0xFFFFD800u) << std::hex << edge;
  // A member whose lift is gone is not drawn.
  const QPoint cell(10 + 10 + 16, 10 + 20 + 16);
  EXPECT_NE(v.At(cell), 0xFFFFFFB4u);
  v.G(0).Members[0]->Lift = nullptr;
  v.view->Relayout();
  EXPECT_EQ(v.At(cell), 0xFFFFFFB4u);
}

TEST(GrpView, SelectingAGroupRaisesItAndTheTabsPushThePanelsDown) {
  GrpView v;
  v.Press({50, 250});  // C
  v.Release({50, 250});
  std::wstring names;
  for (const auto& g : v.Point().RootGroup.SubGroups) names += g->Name;
  EXPECT_EQ(names, L"CBAD");
  GrpView w(3, true);
  EXPECT_GT(w.G(0).GetAbsRect().top, 10);
  EXPECT_EQ(w.G(0).GetAbsRect().top, 10 + CTitleView::StripHeight() + 2);
}

TEST(GrpView, MemberDragStopsInsideAndSnaps) {
  GrpView v;
  CLiftInGroup& m = *v.G(0).Members[0];  // at 20,30 on the map
  v.Drag({30, 40}, {-100, 40});
  EXPECT_EQ(m.Point, (GroupPoint{4, 20}));
  EXPECT_TRUE(m.m_modified);
  v.view->OnCommand(grp::kCmdGrid8);
  v.Drag({10 + 4 + 5, 40}, {-100, 41});
  EXPECT_EQ(m.Point, (GroupPoint{0, 24}));
  v.view->OnCommand(grp::kCmdGrid1);
  v.Drag({15, 40}, {900, 40});
  EXPECT_EQ(m.Point.x, 200 - 4 - 32);
}

TEST(GrpView, MouseAndShiftKeysSizeTheGroupToItsMembers) {
  GrpView v;
  CGroupB& a = v.G(0);
  v.Press({60, 140});
  v.Release({60, 140});
  // Drag the right edge far left, a pixel at a time.
  v.Press({209, 80});
  for (int x = 208; x > 0; --x) v.Move({x, 80});
  v.Release({1, 80});
  const GroupRect members = grp::MembersBox(a, v.view->CellSize(), false);
  EXPECT_EQ(a.Rect.right - a.Rect.left, members.right + 5);
  for (int i = 0; i < 20; ++i) QTest::keyClick(v.view.get(), Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(a.Rect.right - a.Rect.left, members.right + 4);
  // A plain arrow moves the group.
  const GroupRect before = a.Rect;
  QTest::keyClick(v.view.get(), Qt::Key_Down);
  EXPECT_EQ(a.Rect.top, before.top + 1);
  EXPECT_EQ(a.Rect.bottom, before.bottom + 1);
}

TEST(GrpView, BandMarksOffersItsMenuOrIsAClick) {
  GrpView v;
  CGroupB& a = v.G(0);
  v.Press({60, 140});
  v.Release({60, 140});
  const auto band = [&](QPoint from, QPoint to) {
    QTest::keyPress(v.view.get(), Qt::Key_Control);
    v.Press(from, Qt::LeftButton, Qt::ControlModifier);
    for (int i = 1; i <= 5; ++i) v.Move(from + (to - from) * i / 5);
    v.Release(to);
    QTest::keyRelease(v.view.get(), Qt::Key_Control);
  };
  const auto marked = [&] {
    int n = 0;
    for (const auto& m : a.Members) n += m->Selected;
    return n;
  };
  // Two lifts in the band: marked and the menu offered without 132 and 133.
  band({15, 25}, {100, 70});
  ASSERT_EQ(v.dialogs.menus.size(), 1u);
  EXPECT_EQ(v.dialogs.menus[0], grp::BandMenu(2));
  EXPECT_EQ(marked(), 0) << "no choice clears the marks";
  // One lift: no menu and no mark.
  band({15, 25}, {40, 40});
  EXPECT_EQ(v.dialogs.menus.size(), 1u);
  EXPECT_EQ(marked(), 0);
  // A 5 x 5 band is a click and clears the marks.
  a.Members[0]->Selected = a.Members[1]->Selected = true;
  band({60, 140}, {65, 145});
  EXPECT_EQ(marked(), 0);
  EXPECT_EQ(v.dialogs.menus.size(), 1u);
  // Choosing 130 aligns the band's lifts on the leftmost one's row.
  v.dialogs.choice = grp::kCmdAlignColumn;
  band({15, 25}, {100, 140});
  EXPECT_EQ(v.dialogs.menus.back(), grp::BandMenu(3));
  for (const auto& m : a.Members) EXPECT_EQ(m->Point.x, 10);
  EXPECT_EQ(marked(), 0);
}

TEST(GrpView, NewGroupNumberAndPlaceAndRefusal) {
  GrpView v(3);
  v.dialogs.choice = grp::kCmdNewGroup;
  v.ports.named = true;
  // A right click on no group posts the panel menu to the application, which forwards it.
  QTest::mousePress(v.view.get(), Qt::RightButton, Qt::NoModifier, {450, 360});
  ASSERT_EQ(v.park.host.rightClicks.size(), 1u);
  const auto& c = v.park.host.rightClicks[0];
  v.view->Post(
      vexo::kMsgViewRightClick, c.tabHit,
      static_cast<std::intptr_t>((static_cast<std::uint32_t>(c.y) << 16) | static_cast<std::uint32_t>(c.x)));
  QCoreApplication::processEvents();
  ASSERT_EQ(v.editors.groups.size(), 1u);
  CGroupB& made = *v.editors.groups[0].first;
  EXPECT_TRUE(v.editors.groups[0].second);
  EXPECT_EQ(made.Number, 8);  // the subgroup S holds 7
  EXPECT_EQ(made.Rect, (GroupRect{450, 360, 550, 460}));
  EXPECT_EQ(v.view->SelectedGroup(), &made);
  // Refused by the editor: the group goes again.
  v.editors.ok = false;
  const std::size_t count = v.Point().RootGroup.SubGroups.size();
  v.view->OnCommand(grp::kCmdNewGroup);
  EXPECT_EQ(v.Point().RootGroup.SubGroups.size(), count);
}

TEST(GrpView, WorkModeSelectsOnlyAndOpensMonitoredLifts) {
  GrpView v(2);
  CGroupB& a = v.G(0);
  CLiftInGroup& m = *a.Members[0];
  const GroupPoint before = m.Point;
  v.Drag({30, 40}, {150, 120});
  EXPECT_EQ(m.Point, before);
  EXPECT_EQ(v.view->CurrentMember(), &m);
  QTest::keyClick(v.view.get(), Qt::Key_Return);
  ASSERT_EQ(v.park.host.drivLifts.size(), 1u);
  QTest::mouseDClick(v.view.get(), Qt::LeftButton, Qt::NoModifier, {30, 40});
  EXPECT_EQ(v.park.host.drivLifts.size(), 2u);
  // The group menu is the fault indication toggle; it is not saved.
  v.dialogs.choice = grp::kCmdForbidNew;
  QTest::mousePress(v.view.get(), Qt::RightButton, Qt::NoModifier, {430 - 20, 300});
  EXPECT_EQ(v.dialogs.menus.back(), (std::vector<MenuItem>{{grp::kCmdForbidNew, grp::kCmdForbidNew}}));
  EXPECT_EQ(v.G(0).NoNewError, 1);
  EXPECT_FALSE(v.G(0).m_modified);
}

TEST(GrpView, DropsFromTheTree) {
  GrpView v;
  CGroupB& d = v.G(3);  // 230,180 - 430,330
  CLift& free = v.park.Lift(0, 1, 0, 0);
  v.view->SetDropLift(&free);
  EXPECT_TRUE(v.view->HasPendingDrop());
  // The tree holds the mouse: its moves and release reach the view through the filter.
  QWidget tree;
  tree.show();
  const auto send = [&](QEvent::Type type, QPoint viewPos) {
    const QPoint global = v.view->mapToGlobal(viewPos);
    QMouseEvent e(type, QPointF(tree.mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&tree, &e);
  };
  send(QEvent::MouseMove, {300, 200});
  ASSERT_EQ(v.view->FocusFrames().size(), 1u);
  EXPECT_EQ(v.view->FocusFrames()[0], QRect(300, 200, 32, 32));
  send(QEvent::MouseButtonRelease, {300, 200});
  EXPECT_FALSE(v.view->HasPendingDrop());
  ASSERT_NE(d.FindMemberByGuid(free.GUID), nullptr);
  EXPECT_EQ(d.FindMemberByGuid(free.GUID)->Point, (GroupPoint{70, 20}));
  EXPECT_EQ(v.ports.images, (std::vector<CLift*>{&free}));
  // A home whose frame crosses the group's right edge is refused; inside it is taken.
  CHome& home = v.park.Home(0, 0, 1);  // two lifts
  v.view->SetDropHome(&home);
  send(QEvent::MouseButtonRelease, {400, 250});
  EXPECT_EQ(d.Members.size(), 1u);
  v.view->SetDropHome(&home);
  send(QEvent::MouseButtonRelease, {240, 250});
  EXPECT_EQ(d.Members.size(), 3u);
  // A lift already a member changes nothing.
  v.view->SetDropLift(&free);
  send(QEvent::MouseButtonRelease, {240, 290});
  EXPECT_EQ(d.Members.size(), 3u);
}

TEST(GrpView, Screenshots) {
  GrpView v;
  v.view->OnCommand(grp::kCmdGrid1);
  ASSERT_TRUE(v.view->Image().save(QString::fromStdString(Screenshot("group_view.png").string()), "PNG"));
  v.Press({60, 140});
  v.Release({60, 140});
  QTest::keyPress(v.view.get(), Qt::Key_Control);
  v.Press({15, 25}, Qt::LeftButton, Qt::ControlModifier);
  for (int i = 1; i <= 5; ++i) v.Move(QPoint(15, 25) + QPoint(85, 115) * i / 5);
  QImage shot = v.view->grab().toImage();
  ASSERT_TRUE(shot.save(QString::fromStdString(Screenshot("group_view_band.png").string()), "PNG"));
}

}  // namespace
