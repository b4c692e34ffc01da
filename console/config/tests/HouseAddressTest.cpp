// The house network address dialog: its enable rules, its checks (also of disabled fields), which
// lifts it readdresses and the refusal when another lift already has the target address.
#include "console/config/HouseAddress.h"

#include <gtest/gtest.h>

#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/config/tests/EntryTestPark.h"
#include "console/model/HomeB.h"
#include "console/model/Lift.h"

namespace {

using Dialog = vexo::HouseAddressDialog;
using vexo::BoxIcon;
using vexo::testing::FakeBoxes;
using vexo::testing::FakeControls;

// House "1" of Ленина holds three plain lifts at slots 1, 2, 3 of line controller 2 in subnet 1,
// one known by its unit index and one by its unit identifier; house "2" of Мира in another point
// holds a lift at 5:2:2:2.
constexpr const wchar_t* kPark =
    L"<PULT Name=\"Парк\">"
    L"<DISP Name=\"Д1\" IdDB=\"100\"><STREET Name=\"Ленина\"><HOME Name=\"1\">"
    L"<LIFT Name=\"п1\" IdDB=\"1\" SubNet=\"1\" UM=\"2\" Slot=\"1\" Addr=\"1\"/>"
    L"<LIFT Name=\"п2\" IdDB=\"2\" SubNet=\"1\" UM=\"2\" Slot=\"2\" Addr=\"2\"/>"
    L"<LIFT Name=\"п3\" IdDB=\"3\" SubNet=\"1\" UM=\"2\" Slot=\"3\" Addr=\"3\"/>"
    L"<LIFT Name=\"п4\" IdDB=\"4\" SubNet=\"1\" UM=\"2\" Slot=\"4\" Addr=\"4\" IDPro=\"7\"/>"
    L"<LIFT Name=\"п5\" IdDB=\"5\" SubNet=\"1\" UM=\"2\" Slot=\"5\" Addr=\"5\" Ident=\"9\"/>"
    L"</HOME><HOME Name=\"3\"><LIFT Name=\"и1\" IdDB=\"6\" SubNet=\"1\" UM=\"2\" Slot=\"6\" Addr=\"6\" "
    L"IDPro=\"8\"/></HOME></STREET></DISP>"
    L"<DISP Name=\"Д2\" IdDB=\"101\"><STREET Name=\"Мира\"><HOME Name=\"2\">"
    L"<LIFT Name=\"м1\" IdDB=\"11\" SubNet=\"5\" UM=\"2\" Slot=\"2\" Addr=\"2\"/>"
    L"</HOME></STREET></DISP></PULT>";

// A lift's four address numbers, compared as a whole. In the test park each plain lift has Addr
// equal to its Slot, so a result such as 4:9:12:2 shows that the slot was replaced while Addr
// stayed.
struct Addr {
  int subNet, um, slot, addr;
  bool operator==(const Addr&) const = default;
};
Addr Of(const CLift& l) { return {l.SubNet, l.UM, l.Slot, l.Addr}; }
// Lets googletest print a failed comparison as 5:2:2:2 instead of raw bytes. It must stay in the
// namespace of Addr, or argument lookup will not find it.
std::ostream& operator<<(std::ostream& os, const Addr& a) {
  return os << a.subNet << ':' << a.um << ':' << a.slot << ':' << a.addr;
}

// Gives the single-case tests one park, one set of fake controls and one box recorder. The tests
// that loop over a case table build their own inside the loop instead, because one case would
// otherwise see the lifts moved by the case before it.
class HouseAddressTest : public ::testing::Test {
 protected:
  // googletest creates a new fixture object for each test, so addresses changed by one test never
  // reach the next.
  void SetUp() override { m_park.Load(kPark); }
  // The indices count point, street and house from zero, so this is house "1" of Ленина; (0, 0, 1)
  // is house "3" beside it and (1, 0, 0) is house "2" of Мира.
  CHomeB& House() { return m_park.Home(0, 0, 0); }
  // Positions 0 to 2 are the plain lifts, 3 is the one with IDPro and 4 the one with Ident.
  CLift& Lift(std::size_t i) { return m_park.Lift(House(), i); }
  // Opens the dialog, types the fields and ticks the boxes as a user would, and presses OK.
  bool Ok(Dialog& dialog, const wchar_t* subNet, const wchar_t* um, const wchar_t* slot, bool changeUm,
          bool changeSlot) {
    m_controls.texts[Dialog::kSubNet] = subNet;
    m_controls.texts[Dialog::kUm] = um;
    m_controls.texts[Dialog::kSlot] = slot;
    // Setting a tick in the fake only stores it, so the handler has to be called by hand. The line
    // controller's box comes first: its handler clears the slot's box when it is unticked, which
    // would wipe a slot tick set earlier.
    m_controls.checks[Dialog::kChangeUm] = changeUm;
    dialog.OnChangeUm(m_controls);
    m_controls.checks[Dialog::kChangeSlot] = changeSlot;
    dialog.OnChangeSlot(m_controls);
    // True means that the dialog closes. That is also the result when single lifts were refused,
    // so callers look at the boxes shown as well.
    return dialog.OnOk(m_controls, m_boxes);
  }

  vexo::test::EntryTestPark m_park;
  FakeControls m_controls;
  FakeBoxes m_boxes;
};

// The three numbers come from lift п1, which stands at 1:2:1. Besides the subnet field, the box
// that unlocks the line controller also accepts input from the start.
TEST_F(HouseAddressTest, OpensWithTheFirstPlainLiftsNumbersAndOnlyTheSubnetEnabled) {
  Dialog dialog(m_park.root, House());
  dialog.Init(m_controls);
  EXPECT_EQ(m_controls.texts[Dialog::kSubNet], L"1");
  EXPECT_EQ(m_controls.texts[Dialog::kUm], L"2");
  EXPECT_EQ(m_controls.texts[Dialog::kSlot], L"1");
  EXPECT_FALSE(m_controls.checks[Dialog::kChangeUm]);
  EXPECT_FALSE(m_controls.checks[Dialog::kChangeSlot]);
  EXPECT_TRUE(m_controls.Enabled(Dialog::kSubNet));
  EXPECT_TRUE(m_controls.Enabled(Dialog::kChangeUm));
  EXPECT_FALSE(m_controls.Enabled(Dialog::kUm));
  EXPECT_FALSE(m_controls.Enabled(Dialog::kSlot));
  EXPECT_FALSE(m_controls.Enabled(Dialog::kChangeSlot));
}

// The controls unlock in a chain: the first box enables the line controller's field and the second
// box, and only the second box enables the slot field.
TEST_F(HouseAddressTest, TheSlotMayChangeOnlyWithTheLineController) {
  Dialog dialog(m_park.root, House());
  dialog.Init(m_controls);
  m_controls.checks[Dialog::kChangeUm] = true;
  dialog.OnChangeUm(m_controls);
  EXPECT_TRUE(m_controls.Enabled(Dialog::kUm));
  EXPECT_TRUE(m_controls.Enabled(Dialog::kChangeSlot));
  EXPECT_FALSE(m_controls.Enabled(Dialog::kSlot));
  m_controls.checks[Dialog::kChangeSlot] = true;
  dialog.OnChangeSlot(m_controls);
  EXPECT_TRUE(m_controls.Enabled(Dialog::kSlot));
  // Unticking the line controller clears and disables the slot's box again.
  m_controls.checks[Dialog::kChangeUm] = false;
  // The slot's tick is still set when this handler runs, so the handler itself has to undo both
  // steps of the chain, not just its own field.
  dialog.OnChangeUm(m_controls);
  EXPECT_FALSE(m_controls.checks[Dialog::kChangeSlot]);
  EXPECT_FALSE(m_controls.Enabled(Dialog::kChangeSlot));
  EXPECT_FALSE(m_controls.Enabled(Dialog::kSlot));
  EXPECT_FALSE(m_controls.Enabled(Dialog::kUm));
}

// OnOk checks the three texts before it applies anything, and does so whether or not their fields
// are enabled. Slot 8 is therefore refused even with both boxes clear, although that slot would
// not have been used.
TEST_F(HouseAddressTest, ChecksEveryFieldEvenDisabledOnes) {
  const std::wstring slotRange = L"Номер слота должен быть в диапазоне 0..7 или 10..14";
  struct Case {
    const char* name;
    const wchar_t *subNet, *um, *slot;
    bool changeUm;
    std::wstring message;  // empty: accepted
    // The control that has the focus after a refusal; accepted rows leave the loop before it is
    // compared.
    int focus;
  };
  // The slot rows sit on both sides of each limit: 7, 10 and 14 pass, while 8, 9 and 15 fail. The
  // slot's own box is never ticked here, so even an accepted slot is only checked and not given to
  // a lift.
  const Case cases[] = {
      {"slot 7", L"4", L"2", L"7", true, L"", 0},
      {"slot 10", L"4", L"2", L"10", true, L"", 0},
      {"slot 14", L"4", L"2", L"14", true, L"", 0},
      {"slot 8", L"4", L"2", L"8", true, slotRange, Dialog::kSlot},
      {"slot 9", L"4", L"2", L"9", true, slotRange, Dialog::kSlot},
      {"slot 15", L"4", L"2", L"15", true, slotRange, Dialog::kSlot},
      {"negative slot as unsigned", L"4", L"2", L"-1", true, slotRange, Dialog::kSlot},
      {"slot 8 in the disabled field", L"4", L"2", L"8", false, slotRange, Dialog::kSlot},
      {"subnet 65535", L"65535", L"2", L"1", false, L"Пожалуйста введите целое число между 0 и 65534.",
       Dialog::kSubNet},
      {"line controller 255 disabled", L"4", L"255", L"1", false,
       L"Пожалуйста введите целое число между 0 и 254.", Dialog::kUm},
      {"no number", L"x", L"2", L"1", false, L"Пожалуйста введите целое число.", Dialog::kSubNet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An accepted row moves the lifts to subnet 4, so the refused rows need a new park to find the
    // first lift still at 1:2:1:1.
    vexo::test::EntryTestPark park;
    park.Load(kPark);
    FakeControls controls;
    FakeBoxes boxes;
    Dialog dialog(park.root, park.Home(0, 0, 0));
    dialog.Init(controls);
    controls.texts[Dialog::kSubNet] = c.subNet;
    controls.texts[Dialog::kUm] = c.um;
    controls.texts[Dialog::kSlot] = c.slot;
    // The handler is not called, so the fields stay disabled as Init left them; OnOk goes by the
    // tick and the texts.
    controls.checks[Dialog::kChangeUm] = c.changeUm;
    const bool closed = dialog.OnOk(controls, boxes);
    EXPECT_EQ(closed, c.message.empty());
    if (c.message.empty()) continue;
    // Must be an ASSERT, because the next lines index the first box. It also shows that one bad
    // field gives a single message.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, c.message);
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Exclamation);
    EXPECT_EQ(controls.focus, c.focus);
    // Had the subnet been applied before the check failed, this lift would read 4:2:1:1 in the
    // rows that type subnet 4.
    EXPECT_EQ(Of(park.Lift(park.Home(0, 0, 0), 0)), (Addr{1, 2, 1, 1})) << "nothing moved";
  }
}

// Each row types 4, 9 and 12, and the boxes decide which of them count. The subnet is applied in
// all rows, while 9 and 12 are ignored as long as their boxes are clear.
TEST_F(HouseAddressTest, MovesThePlainLiftsAndRewritesTheirElements) {
  struct Case {
    const char* name;
    const wchar_t *subNet, *um, *slot;
    bool changeUm, changeSlot;
    Addr first, second, third;
  };
  // In the last row all three lifts end up in slot 12 and differ only in Addr, as 4:9:12:1,
  // 4:9:12:2 and 4:9:12:3. That is no clash, since Addr is part of the address compared.
  const Case cases[] = {
      {"both boxes clear keep slots and line controllers",
       L"4",
       L"9",
       L"12",
       false,
       false,
       {4, 2, 1, 1},
       {4, 2, 2, 2},
       {4, 2, 3, 3}},
      {"line controller too", L"4", L"9", L"12", true, false, {4, 9, 1, 1}, {4, 9, 2, 2}, {4, 9, 3, 3}},
      {"line controller and slot",
       L"4",
       L"9",
       L"12",
       true,
       true,
       {4, 9, 12, 1},
       {4, 9, 12, 2},
       {4, 9, 12, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vexo::test::EntryTestPark park;
    park.Load(kPark);
    CHomeB& house = park.Home(0, 0, 0);
    FakeControls controls;
    FakeBoxes boxes;
    Dialog dialog(park.root, house);
    dialog.Init(controls);
    controls.texts[Dialog::kSubNet] = c.subNet;
    controls.texts[Dialog::kUm] = c.um;
    controls.texts[Dialog::kSlot] = c.slot;
    controls.checks[Dialog::kChangeUm] = c.changeUm;
    controls.checks[Dialog::kChangeSlot] = c.changeSlot;
    ASSERT_TRUE(dialog.OnOk(controls, boxes));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(Of(park.Lift(house, 0)), c.first);
    EXPECT_EQ(Of(park.Lift(house, 1)), c.second);
    EXPECT_EQ(Of(park.Lift(house, 2)), c.third);
    // Three of the five lifts in the house; the two known by unit index or identifier are not in
    // the result.
    EXPECT_EQ(dialog.Result().changed.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      const CLift& lift = park.Lift(house, i);
      EXPECT_TRUE(lift.m_modified);
      // The XML element is read as well as the fields, because the move has to reach both.
      EXPECT_EQ(lift.m_element.GetAttribute(L"SubNet").value_or(L""), L"4") << "the element was rewritten";
    }
    // Lifts known by unit index or identifier keep everything.
    EXPECT_EQ(Of(park.Lift(house, 3)), (Addr{1, 2, 4, 4}));
    EXPECT_EQ(Of(park.Lift(house, 4)), (Addr{1, 2, 5, 5}));
    EXPECT_FALSE(park.Lift(house, 3).m_modified);
    EXPECT_FALSE(park.Lift(house, 4).m_modified);
  }
}

// With subnet 5 the targets are 5:2:1:1, 5:2:2:2 and 5:2:3:3. Only the second belongs to м1, so п2
// stays where it was, п1 and п3 still move, and the dialog closes.
TEST_F(HouseAddressTest, RefusesJustTheLiftWhoseTargetAnotherHousesLiftHas) {
  Dialog dialog(m_park.root, House());
  dialog.Init(m_controls);
  ASSERT_TRUE(Ok(dialog, L"5", L"2", L"1", false, false));
  ASSERT_EQ(m_boxes.shown.size(), 1u);
  const CLift& other = m_park.Lift(m_park.Home(1, 0, 0), 0);
  // Lifts without a short name show no empty brackets.
  EXPECT_EQ(m_boxes.shown[0].text,
            L"Сетевой адрес лифта Ленина,1,п2 (1:2:2:2) не может быть изменён, т.к. уже существует лифт "
            L"Мира,2,м1 (5:2:2:2)");
  // A refused lift is reported with the Information icon, unlike a wrong field, which gets
  // Exclamation and keeps the dialog open.
  EXPECT_EQ(m_boxes.shown[0].icon, BoxIcon::Information);
  EXPECT_EQ(Of(Lift(0)), (Addr{5, 2, 1, 1}));
  EXPECT_EQ(Of(Lift(1)), (Addr{1, 2, 2, 2})) << "refused";
  EXPECT_FALSE(Lift(1).m_modified);
  EXPECT_EQ(Of(Lift(2)), (Addr{5, 2, 3, 3}));
  EXPECT_EQ(Of(other), (Addr{5, 2, 2, 2}));
}

// Here each target equals the lift's present address, such as 1:2:1:1 for п1. The search for
// another holder must leave out the lift itself, or all three would be refused.
TEST_F(HouseAddressTest, ALiftThatKeepsItsOwnAddressIsNotRefused) {
  Dialog dialog(m_park.root, House());
  dialog.Init(m_controls);
  ASSERT_TRUE(Ok(dialog, L"1", L"2", L"1", false, false));
  EXPECT_TRUE(m_boxes.shown.empty());
  EXPECT_TRUE(dialog.Result().changed.empty()) << "nothing differs, nothing is rewritten";
  EXPECT_FALSE(Lift(0).m_modified);
}

// FirstPlainAddress gives subnet, line controller and slot of the first lift with a device address
// and neither unit index nor identifier, and nullopt when the house has none.
TEST(HouseMenu, OffersTheMoveOnlyWhileTheHouseHasAPlainLift) {
  vexo::test::EntryTestPark park;
  park.Load(kPark);
  EXPECT_EQ(vexo::FirstPlainAddress(park.Home(0, 0, 0)), (vexo::HouseAddress{1, 2, 1}));
  EXPECT_EQ(vexo::FirstPlainAddress(park.Home(0, 0, 1)), std::nullopt) << "only a lift with a unit index";
  EXPECT_EQ(vexo::FirstPlainAddress(park.Home(1, 0, 0)), (vexo::HouseAddress{5, 2, 2}));
  // A lift without a device address is not plain either.
  park.Lift(park.Home(1, 0, 0), 0).Addr = 0;
  // The field was changed in memory only, so this also shows that the function reads the lift and
  // not its XML element.
  EXPECT_EQ(vexo::FirstPlainAddress(park.Home(1, 0, 0)), std::nullopt);
}

}  // namespace
