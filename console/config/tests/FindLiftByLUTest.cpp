// Finding a lift by its unit's address: the list of sources from the root's connection kinds,
// which controls each source shows, the checks of the fields, the values kept for the next
// opening, and the search each kind runs.
#include "console/config/FindLiftByLU.h"

#include <set>

#include <gtest/gtest.h>

#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/config/tests/EntryTestPark.h"
#include "console/model/Lift.h"

namespace {

using Dialog = vexo::FindLiftDialog;
using vexo::BoxIcon;
using vexo::FindLiftValues;
using vexo::testing::FakeBoxes;

// Each override passes the dialog's call on to the fake, so a test can type into texts and indexes
// directly, as a user would, and read back what the dialog wrote there. Only visibility is kept
// here.
class Controls : public vexo::testing::FakeControls, public vexo::FindLiftControls {
 public:
  using FakeControls::texts;
  std::wstring GetText(int c) const override { return FakeControls::GetText(c); }
  void SetText(int c, const std::wstring& t) override { FakeControls::SetText(c, t); }
  bool GetCheck(int c) const override { return FakeControls::GetCheck(c); }
  void SetCheck(int c, bool v) override { FakeControls::SetCheck(c, v); }
  int GetIndex(int c) const override { return FakeControls::GetIndex(c); }
  void SetIndex(int c, int v) override { FakeControls::SetIndex(c, v); }
  void Enable(int c, bool e) override { FakeControls::Enable(c, e); }
  void Focus(int c) override { FakeControls::Focus(c); }
  // A set holds what is visible now, not a log of calls: showing a control twice or hiding one
  // that is already hidden changes nothing, so the tests don't depend on the order in which the
  // dialog shows and hides.
  void Show(int c, bool shown) override {
    if (shown) {
      visible.insert(c);
    } else {
      visible.erase(c);
    }
  }
  std::set<int> visible;
};

// These sets are compared whole with the visible controls, so a control left over from another
// source fails a test just as a missing one does. Labels and group boxes count too.
const std::set<int> kNetShown = {Dialog::kNetGroup, Dialog::kSubNet,    Dialog::kUm,
                                 Dialog::kSlot,     Dialog::kAddr,      Dialog::kSubNetLabel,
                                 Dialog::kUmLabel,  Dialog::kSlotLabel, Dialog::kAddrLabel};
const std::set<int> kSupportShown = {Dialog::kSupportGroup, Dialog::kIndex};
const std::set<int> kDirectShown = {Dialog::kDirectGroup, Dialog::kIdent, Dialog::kIdentLabel};

TEST(FindLiftDialogTest, SourcesFollowTheRootsKindsInOrder) {
  struct Case {
    const char* name;
    std::vector<int> kinds;
    std::vector<std::uint32_t> texts;
  };
  // Each kind brings its own text: 1 gives 34253, 2 gives 34254 and 3 gives 34255. The list keeps
  // the order of the kinds, so {3, 1} gives 34255 first, and kind 4 is skipped without leaving an
  // empty place.
  const Case cases[] = {
      {"net and support", {1, 2}, {34253, 34254}},
      {"direct alone", {3}, {34255}},
      {"another order", {3, 1}, {34255, 34253}},
      {"an unknown kind adds nothing", {1, 4, 2}, {34253, 34254}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FindLiftValues store;
    Dialog dialog(c.kinds, store);
    EXPECT_EQ(dialog.SourceTexts(), c.texts);
  }
}

TEST(FindLiftDialogTest, EachSourceShowsItsOwnControlsAndValues) {
  struct Case {
    const char* name;
    int source;
    std::set<int> shown;
    std::map<int, std::wstring> texts;
  };
  const Case cases[] = {
      {"data network",
       0,
       kNetShown,
       {{Dialog::kSubNet, L"12"}, {Dialog::kUm, L"3"}, {Dialog::kSlot, L"4"}, {Dialog::kAddr, L"5"}}},
      {"support service", 1, kSupportShown, {{Dialog::kIndex, L"77"}}},
      {"direct connection", 2, kDirectShown, {{Dialog::kIdent, L"123456"}}},
      {"no source at that index", 5, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The values stand in the order source, subnet, line controller, slot, address, description
    // index, identifier. All the numbers differ, so a value put into the wrong field shows up in
    // the texts.
    FindLiftValues store{c.source, 12, 3, 4, 5, 77, 123456};
    Dialog dialog(std::vector<int>{1, 2, 3}, store);
    Controls controls;
    // One control of each group is visible beforehand, so Init has to hide what the chosen source
    // doesn't use. For index 5, which matches no source, all three must disappear.
    for (int shownBefore : {Dialog::kNetGroup, Dialog::kSupportGroup, Dialog::kDirectGroup})
      controls.visible.insert(shownBefore);
    dialog.Init(controls);
    EXPECT_EQ(controls.indexes[Dialog::kSource], c.source);
    EXPECT_EQ(controls.visible, c.shown);
    // The whole map is compared: Init may write only the fields of the chosen source, and the
    // stored values of the other two must not reach their controls.
    EXPECT_EQ(controls.texts, c.texts);
  }
}

TEST(FindLiftDialogTest, TheDataNetworkClearsTheDescriptionIndex) {
  // Opened on the data network.
  FindLiftValues store{0, 1, 0, 0, 1, 77, 0};
  Controls controls;
  // The dialog works on the caller's store, not on a copy: the temporary is gone after this line,
  // yet the index 77 it was given has become 0 in the store.
  Dialog(std::vector<int>{1, 2}, store).Init(controls);
  EXPECT_EQ(store.index, 0);
  // Switched to it from the support service.
  store = {1, 1, 0, 0, 1, 77, 0};
  Dialog dialog(std::vector<int>{1, 2}, store);
  dialog.Init(controls);
  EXPECT_EQ(controls.texts[Dialog::kIndex], L"77");
  // Setting the index alone tells the dialog nothing. As with a real list, the choice is made
  // first and OnSourceChange then reads it from the control.
  controls.indexes[Dialog::kSource] = 0;
  dialog.OnSourceChange(controls);
  EXPECT_EQ(store.source, 0);
  EXPECT_EQ(store.index, 0);
  EXPECT_EQ(controls.visible, kNetShown);
  EXPECT_EQ(controls.texts[Dialog::kSubNet], L"1");
  // And back: the support service shows the cleared index.
  controls.indexes[Dialog::kSource] = 1;
  dialog.OnSourceChange(controls);
  EXPECT_EQ(controls.visible, kSupportShown);
  // The same controls are used throughout, so this field still held 77 from the first showing. It
  // reads 0 only because the dialog fills the fields again from the store at each change of
  // source.
  EXPECT_EQ(controls.texts[Dialog::kIndex], L"0");
}

TEST(FindLiftDialogTest, TheFieldsAreCheckedInTheirOrder) {
  using vexo::DialogExchange;
  struct Case {
    const char* name;
    int source;
    std::map<int, std::wstring> texts;
    bool accepted;
    std::wstring box;
    int focus;
  };
  // A valid address that the network cases start from. Each case spoils one or two fields of a
  // copy, so a refusal can come only from the fields it names.
  const std::map<int, std::wstring> net = {
      {Dialog::kSubNet, L"1"}, {Dialog::kUm, L"2"}, {Dialog::kSlot, L"3"}, {Dialog::kAddr, L"4"}};
  const auto with = [&net](int control, const wchar_t* text) {
    auto t = net;
    t[control] = text;
    return t;
  };
  // The slot has its own message, one for every refused value: -1, 8, 9 and 15 fail while 3 and 10
  // pass, so the allowed slots are not one unbroken range. The other fields report their limits,
  // and both ends given in such a text are allowed, as subnet 65534 and identifier 0 show.
  const Case cases[] = {
      {"a whole network address", 0, net, true, L"", 0},
      {"subnet -1 as first shown", 0, with(Dialog::kSubNet, L"-1"), false,
       DialogExchange::RangeText(0, 65534), Dialog::kSubNet},
      {"subnet 65534 passes", 0, with(Dialog::kSubNet, L"65534"), true, L"", 0},
      {"slot 8", 0, with(Dialog::kSlot, L"8"), false, vexo::ConfigString(33364), Dialog::kSlot},
      {"slot 9", 0, with(Dialog::kSlot, L"9"), false, vexo::ConfigString(33364), Dialog::kSlot},
      {"slot -1", 0, with(Dialog::kSlot, L"-1"), false, vexo::ConfigString(33364), Dialog::kSlot},
      {"slot 15", 0, with(Dialog::kSlot, L"15"), false, vexo::ConfigString(33364), Dialog::kSlot},
      {"slot 10 passes", 0, with(Dialog::kSlot, L"10"), true, L"", 0},
      {"slot before subnet", 0,
       [&] {
         // Two fields are wrong at once, and the box must be about the slot: it is checked before
         // the subnet, although the subnet comes first in the address.
         auto t = with(Dialog::kSlot, L"8");
         t[Dialog::kSubNet] = L"-1";
         return t;
       }(),
       false, vexo::ConfigString(33364), Dialog::kSlot},
      {"address first", 0,
       [&] {
         // Address 0 is below 1 and line controller 255 is above 254. The box with the range 1 to
         // 31 shows that the address is checked first.
         auto t = with(Dialog::kAddr, L"0");
         t[Dialog::kUm] = L"255";
         return t;
       }(),
       false, DialogExchange::RangeText(1, 31), Dialog::kAddr},
      {"line controller 255", 0, with(Dialog::kUm, L"255"), false, DialogExchange::RangeText(0, 254),
       Dialog::kUm},
      {"not a number", 0, with(Dialog::kUm, L"x"), false, DialogExchange::NotIntegerText(), Dialog::kUm},
      {"index 0", 1, {{Dialog::kIndex, L"0"}}, false, DialogExchange::RangeText(1, 65534), Dialog::kIndex},
      {"index 65534", 1, {{Dialog::kIndex, L"65534"}}, true, L"", 0},
      {"other kinds' fields are not read", 1, {{Dialog::kIndex, L"5"}, {Dialog::kSlot, L"8"}}, true, L"", 0},
      {"identifier 9000001",
       2,
       {{Dialog::kIdent, L"9000001"}},
       false,
       DialogExchange::RangeText(0, 9000000),
       Dialog::kIdent},
      {"identifier 0", 2, {{Dialog::kIdent, L"0"}}, true, L"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FindLiftValues store;
    Dialog dialog(std::vector<int>{1, 2, 3}, store);
    Controls controls;
    controls.texts = c.texts;
    // Init isn't called here. The store is new for each case, so OnOk must take the source from
    // the list itself to know which fields to check.
    controls.indexes[Dialog::kSource] = c.source;
    FakeBoxes boxes;
    EXPECT_EQ(dialog.OnOk(controls, boxes), c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(boxes.shown.empty());
    } else {
      // Exactly one box: the checks stop at the first bad field and put the focus there. This must
      // be an ASSERT, because the lines below read the first box.
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, c.box);
      EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Exclamation);
      EXPECT_EQ(controls.focus, c.focus);
    }
  }
}

TEST(FindLiftDialogTest, TheLastValuesComeBack) {
  FindLiftValues store;
  {
    // The inner block ends the first dialog and its controls, so whatever the second dialog shows
    // can have come only through the store.
    Dialog dialog(std::vector<int>{1, 3}, store);
    Controls controls;
    dialog.Init(controls);
    EXPECT_EQ(controls.texts[Dialog::kSubNet], L"-1");  // the first opening
    // The source is a position in the list, not a kind: with the kinds {1, 3}, index 1 is the
    // direct connection, which is kind 3.
    controls.indexes[Dialog::kSource] = 1;
    dialog.OnSourceChange(controls);
    controls.texts[Dialog::kIdent] = L"4242";
    FakeBoxes boxes;
    ASSERT_TRUE(dialog.OnOk(controls, boxes));
  }
  Dialog again(std::vector<int>{1, 3}, store);
  Controls controls;
  again.Init(controls);
  EXPECT_EQ(controls.indexes[Dialog::kSource], 1);
  EXPECT_EQ(controls.visible, kDirectShown);
  EXPECT_EQ(controls.texts[Dialog::kIdent], L"4242");
}

// Lifts at network addresses, one of the support service (description index 7) and one of a
// direct connection (identifier 9001).
constexpr const wchar_t* kPark =
    L"<PULT Name=\"Парк\" Providers=\"7\">"
    L"<DISP Name=\"Д1\" IdDB=\"100\"><STREET Name=\"Ленина\"><HOME Name=\"1\">"
    L"<LIFT Name=\"п1\" IdDB=\"1\" SubNet=\"1\" UM=\"2\" Slot=\"1\" Addr=\"1\"/>"
    L"<LIFT Name=\"п2\" IdDB=\"2\" SubNet=\"1\" UM=\"2\" Slot=\"10\" Addr=\"3\"/>"
    L"<LIFT Name=\"п3\" IdDB=\"3\" SubNet=\"65543\" UM=\"0\" Slot=\"7\" Addr=\"1\" IDPro=\"7\"/>"
    L"</HOME></STREET></DISP>"
    L"<DISP Name=\"Д2\" IdDB=\"101\"><STREET Name=\"Мира\"><HOME Name=\"2\">"
    L"<LIFT Name=\"м1\" IdDB=\"11\" SubNet=\"5\" UM=\"2\" Slot=\"2\" Addr=\"2\"/>"
    L"<LIFT Name=\"м2\" IdDB=\"12\" Ident=\"9001\"/>"
    L"</HOME></STREET></DISP></PULT>";

TEST(FindLiftTest, EachKindSearchesByItsAddress) {
  vexo::test::EntryTestPark park;
  park.Load(kPark);
  Dialog dialog(park.root);
  EXPECT_EQ(dialog.SourceTexts(), (std::vector<std::uint32_t>{34253, 34254, 34255}));
  struct Case {
    const char* name;
    int kind;
    FindLiftValues values;
    int found;  // IdDB, 0 for none
  };
  // The kind is passed apart from the values and counts from 1, while the source inside them
  // counts from 0. Lifts 1 and 2 share subnet 1 and line controller 2, so slot 10 and address 3
  // decide for lift 2; with address 4 nothing is found, as all four parts must match.
  const Case cases[] = {
      {"network address", 1, {0, 1, 2, 10, 3, 0, 0}, 2},
      {"in the second point", 1, {0, 5, 2, 2, 2, 0, 0}, 11},
      {"no lift there", 1, {0, 1, 2, 10, 4, 0, 0}, 0},
      {"description index", 2, {1, 0, 0, 0, 0, 7, 0}, 3},
      {"unknown index", 2, {1, 0, 0, 0, 0, 8, 0}, 0},
      {"identifier", 3, {2, 0, 0, 0, 0, 0, 9001}, 12},
      {"unknown identifier", 3, {2, 0, 0, 0, 0, 0, 9002}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CLift* lift = vexo::FindLift(park.root, c.kind, c.values);
    // FindLift gives null when nothing matches. Here that becomes 0, which can't be mistaken for a
    // lift because every IdDB in the park is above 0.
    EXPECT_EQ(lift ? lift->IdDB : 0, c.found);
  }
}

}  // namespace
