// The lift parameters editor without its window: the remembered network address, the fields by
// way of reaching the unit, the checks with the other lift named, the key rule, the console
// modes, the stored fields and the view kind change of the lift's point.
#include "console/config/EditLift.h"

#include "console/model/Guid.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/config/tests/EntryTestPark.h"
#include "console/model/Lift.h"
#include "console/model/PunctB.h"
#include "platform/text/Text.h"

namespace {

using vexo::BoxAnswer;
using vexo::EditLiftLogic;
using vexo::EditLiftMemory;
using vexo::EditorEnd;
using vexo::EntryEdit;
namespace el = vexo::el;

const std::wstring kAddressUsed = L"Лифт с указанным адресом на данной ЛШ уже заведен";
const std::wstring kBadKey =
    L"Недопустимый ключ.\n\nДопустимый ключ:\n1. Длина 8 и более символов\n2. Содержит хотя бы одну "
    L"букву\n3. Содержит хотя бы одну цифру\n4. Не содержит более двух одинаковых символов, идущих подряд";

// Controls that report every change, as the window's fields do while the editor fills them.
class NotifyingControls : public vexo::testing::FakeControls {
 public:
  // Stores first, so that the handler already reads the new text. Without a handler nothing is
  // reported.
  void SetText(int c, const std::wstring& t) override {
    FakeControls::SetText(c, t);
    if (changed) changed();
  }
  std::function<void()> changed;
};

// One point with a house of lifts reached in each of the three ways, and a second house.
class EditLiftPark : public ::testing::Test {
 protected:
  // Builds a new park; lifts taken from the previous one are gone, so references must be fetched
  // after it. In the first house lifts 0 and 1 are reached by network address (5 and 31), lift 2
  // by IDPro 12, lift 3 by Ident 700. The second house repeats the name of lift 0 on address 6.
  void Load(bool cloud, const std::wstring& rootAttrs = L"Providers=\"7\"") {
    park_ = std::make_unique<vexo::test::EntryTestPark>();
    park_->root.UseCloud = cloud;
    park_->Load(L"<PULT Name=\"Парк\" " + rootAttrs +
                L"><DISP Name=\"Центр\"><STREET Name=\"Ленина\"><HOME Name=\"1\">"
                L"<LIFT Name=\"п. 1\" ID=\"1\" SubNet=\"3\" UM=\"2\" Slot=\"1\" Addr=\"5\" Owner=\"ЖЭК\" "
                L"Model=\"ПП-0411\" JobYear=\"1990\"/>"
                L"<LIFT Name=\"п. 2\" ID=\"2\" SubNet=\"3\" UM=\"2\" Slot=\"1\" Addr=\"31\" Owner=\"ЖЭК\"/>"
                L"<LIFT Name=\"п. 3\" ID=\"3\" IDPro=\"12\" SubNet=\"0\" UM=\"0\" Slot=\"0\" Addr=\"0\"/>"
                L"<LIFT Name=\"п. 4\" ID=\"4\" Ident=\"700\" SubNet=\"0\" UM=\"0\" Slot=\"0\" Addr=\"0\"/>"
                L"</HOME><HOME Name=\"2\"><LIFT Name=\"п. 1\" ID=\"5\" SubNet=\"3\" UM=\"2\" Slot=\"1\" "
                L"Addr=\"6\"/></HOME></STREET></DISP></PULT>");
  }
  CHomeB& Home(std::size_t i = 0) { return park_->Home(0, 0, i); }
  CLift& Lift(std::size_t i, std::size_t home = 0) { return park_->Lift(Home(home), i); }
  CPunctB& Point() { return vexo::test::EntryTestPark::At<CPunctB>(park_->root, 0); }

  // One opening of the editor on a lift, from the filling of the fields to OnOK. Its callbacks
  // capture the session's own address, so it must stay where it was built. Sessions of a test
  // share the fixture's memory, which carries the last address from one to the next.
  struct Session {
    Session(EditLiftPark& t, CLift& lift, EntryEdit mode, int consoleMode = 3)
        : logic(lift, mode,
                EditLiftLogic::Env{t.park_->root,
                                   consoleMode,
                                   t.memory,
                                   [this](int c, bool s) { shown[c] = s; },
                                   [this](std::int32_t a, std::int32_t b) { views.emplace_back(a, b); },
                                   {}}) {
      // Connected before the fields are filled, so the filling itself raises notifications as in
      // the window.
      controls.changed = [this] { logic.OnFieldChange(); };
      logic.OnInitDialog(controls);
    }
    // Types into a field, as the operator does.
    void Type(int c, const std::wstring& text) {
      // Goes past the notifying SetText, so one entry gives one notification, and the key field
      // reaches OnKeyChange instead of OnFieldChange.
      controls.FakeControls::SetText(c, text);
      if (c == el::kKey)
        logic.OnKeyChange();
      else
        logic.OnFieldChange();
    }
    // Index 0 is the network address, 1 the support service, 2 the direct identifier. The index is
    // stored first because OnSourceChange has only the controls to read it from.
    void Source(int index) {
      controls.indexes[el::kSource] = index;
      logic.OnSourceChange(controls);
      logic.OnFieldChange();
    }
    EditorEnd Close() { return logic.OnOK(controls, boxes); }
    bool Shown(int c) const { return shown.count(c) && shown.at(c); }

    NotifyingControls controls;
    vexo::testing::FakeBoxes boxes;
    std::map<int, bool> shown;
    std::vector<std::pair<std::int32_t, std::int32_t>> views;
    // Last member on purpose: its callbacks write to shown and views, which must exist before it
    // and outlive it.
    EditLiftLogic logic;
  };
  // A new lift of the first house, as the address tree makes it.
  std::unique_ptr<CLift> NewLift() {
    auto lift = std::make_unique<CLift>(&Home());
    lift->Name = L"п. 9";
    lift->ID = L"9";
    return lift;
  }
  std::vector<std::wstring> Address(const Session& s) {
    return {s.controls.GetText(el::kSubNet), s.controls.GetText(el::kUM), s.controls.GetText(el::kSlot),
            s.controls.GetText(el::kAddr)};
  }

  std::unique_ptr<vexo::test::EntryTestPark> park_ = std::make_unique<vexo::test::EntryTestPark>();
  EditLiftMemory memory;
};

TEST_F(EditLiftPark, NewLiftsTakeTheRememberedAddressOnTheNextLineAddress) {
  Load(false);
  {
    auto lift = NewLift();
    Session s(*this, *lift, EntryEdit::New);
    // With nothing remembered the subnet stands at -1 and the rest at 0.
    EXPECT_EQ(Address(s), (std::vector<std::wstring>{L"-1", L"0", L"0", L"0"}));
    EXPECT_FALSE(s.controls.Enabled(el::kIntercoms));
    // A new lift counts as changed without any typing, so the question comes; address 0 then fails
    // the range 1 to 31 and the lift keeps its subnet of -1.
    EXPECT_EQ(s.Close(), EditorEnd::Stay);
    EXPECT_EQ(s.boxes.asked.size(), 1u);
    EXPECT_EQ(s.boxes.LastText(), L"Пожалуйста введите целое число между 1 и 31.");
    EXPECT_EQ(lift->SubNet, -1);
  }
  struct Row {
    const char* name;
    std::size_t opened;
    std::vector<std::wstring> proposed;
  };
  // The next line address is proposed, 5 giving 6; 31 is the highest there is, so it is proposed
  // again.
  const Row rows[] = {
      {"after address 5", 0, {L"3", L"2", L"1", L"6"}},
      {"after address 31", 1, {L"3", L"2", L"1", L"31"}},
  };
  // Opening an editor is enough to remember the address; the first session ends without OnOK.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    { Session opened(*this, Lift(r.opened), EntryEdit::Change); }
    auto lift = NewLift();
    Session s(*this, *lift, EntryEdit::New);
    EXPECT_EQ(Address(s), r.proposed);
  }
}

TEST_F(EditLiftPark, SlotsOutsideTheUnitsAreRefused) {
  Load(false);
  struct Row {
    const char* slot;
    std::wstring box;
  };
  // 8 and 9 lie in the gap between the two slot ranges; -1 meets the number check, whose box names
  // 0 to 14 without the gap.
  const Row rows[] = {{"8", L"Номер слота должен быть в диапазоне 0..7 или 10..14"},
                      {"9", L"Номер слота должен быть в диапазоне 0..7 или 10..14"},
                      {"15", L"Номер слота должен быть в диапазоне 0..7 или 10..14"},
                      {"-1", L"Пожалуйста введите целое число между 0 и 14."},
                      {"7", L""},
                      {"10", L""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.slot);
    auto lift = NewLift();
    Session s(*this, *lift, EntryEdit::New);
    s.Type(el::kSubNet, L"3");
    s.Type(el::kUM, L"2");
    s.Type(el::kAddr, L"20");
    s.Type(el::kSlot, vexo::FromUtf8(r.slot));
    const EditorEnd end = s.Close();
    EXPECT_EQ(s.boxes.LastText(), r.box);
    EXPECT_EQ(end, r.box.empty() ? EditorEnd::Ok : EditorEnd::Stay);
    if (r.box.empty()) {
      EXPECT_EQ(std::to_wstring(lift->Slot), vexo::FromUtf8(r.slot));
    }
  }
}

TEST_F(EditLiftPark, TheKeyRuleWithTheCloudOn) {
  struct Row {
    const char* name;
    EntryEdit mode;
    std::wstring key;
    bool typed;
    std::wstring box;
    bool keyChanges;
  };
  // The first three are valid: eight characters, a letter, a digit and no run above two;
  // "аа112345" has two runs of two. "ключ123" has seven characters though eleven bytes in UTF-8,
  // so characters are counted. Stars alone keep the key of an existing lift, but a new lift has
  // none to keep.
  const Row rows[] = {
      {"letter and digits", EntryEdit::Change, L"ключ1234", true, L"", true},
      {"two letters twice", EntryEdit::Change, L"аа112345", true, L"", true},
      {"latin", EntryEdit::Change, L"key12345", true, L"", true},
      {"eight letters", EntryEdit::Change, L"ключключ", true, kBadKey, false},
      {"eight digits", EntryEdit::Change, L"12345678", true, kBadKey, false},
      {"three in a row", EntryEdit::Change, L"ааа12345", true, kBadKey, false},
      {"seven", EntryEdit::Change, L"ключ123", true, kBadKey, false},
      {"empty", EntryEdit::Change, L"", true, L"Не введен ключ", false},
      {"placeholder keeps the key", EntryEdit::Change, L"*******", true, L"", false},
      {"untouched keeps the key", EntryEdit::Change, L"*******", false, L"", false},
      {"a new lift must get a key", EntryEdit::New, L"*******", false, kBadKey, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    memory = {};
    Load(true);
    std::unique_ptr<CLift> fresh;
    CLift& lift = r.mode == EntryEdit::New ? *(fresh = NewLift()) : Lift(3);
    const CLinkKey before = lift.m_key;
    Session s(*this, lift, r.mode);
    if (r.mode == EntryEdit::New) {
      s.Source(2);
      s.Type(el::kIdent, L"701");
    }
    ASSERT_EQ(s.logic.Source(), vexo::LiftSource::Direct);
    EXPECT_TRUE(s.Shown(el::kKey));
    EXPECT_EQ(s.controls.GetText(el::kKey), L"*******");
    if (r.typed) s.Type(el::kKey, r.key);
    // Counts as a change even where nothing was typed; otherwise OnOK would end with Cancel before
    // the key is checked.
    s.logic.OnFieldChange();
    const EditorEnd end = s.Close();
    EXPECT_EQ(s.boxes.LastText(), r.box);
    EXPECT_EQ(end, r.box.empty() ? EditorEnd::Ok : EditorEnd::Stay);
    if (r.keyChanges)
      EXPECT_EQ(lift.m_key, CLinkKey::FromPhrase(r.key));
    else
      EXPECT_EQ(lift.m_key, before);
  }
}

TEST_F(EditLiftPark, WithTheCloudOffTheKeyIsNeitherShownCheckedNorChanged) {
  Load(false);
  CLift& lift = Lift(3);
  const CLinkKey before = lift.m_key;
  Session s(*this, lift, EntryEdit::Change);
  EXPECT_TRUE(s.Shown(el::kIdent));
  EXPECT_FALSE(s.Shown(el::kKey));
  // "1" is far too short for a key, yet the editor closes with Ok and stores only the identifier.
  s.Type(el::kKey, L"1");
  s.Type(el::kIdent, L"702");
  EXPECT_EQ(s.Close(), EditorEnd::Ok);
  EXPECT_EQ(lift.IdentNumber(), 702);
  EXPECT_EQ(lift.m_key, before);
}

TEST_F(EditLiftPark, RefusalsNameTheOtherLiftAndLeaveTheLiftAsItWas) {
  struct Row {
    const char* name;
    std::size_t lift, home;
    std::function<void(Session&)> edit;
    std::wstring box;
  };
  // The edits collide with known lifts: address 31 is lift 1's, index 12 lift 2's, identifier 700
  // lift 3's, the name "п. 2" lift 1's.
  const Row rows[] = {
      {"address used", 0, 0, [](Session& s) { s.Type(el::kAddr, L"31"); }, L""},
      {"index used", 1, 0,
       [](Session& s) {
         s.Source(1);
         s.Type(el::kIDPro, L"12");
       },
       L"Лифт с указанным индексом уже заведен - "},
      {"identifier used", 0, 0,
       [](Session& s) {
         s.Source(2);
         s.Type(el::kIdent, L"700");
         s.Type(el::kKey, L"ключ1234");
       },
       L"Лифт с указанным идентификатором уже заведен - "},
      {"no name", 0, 0, [](Session& s) { s.Type(el::kName, L"  "); }, L"Не указан подъезд"},
      {"name of the same house", 0, 0, [](Session& s) { s.Type(el::kName, L"п. 2"); },
       L"Подъезд повторяется"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    memory = {};
    Load(true);
    CLift& lift = Lift(r.lift, r.home);
    const std::wstring element = park_->Text();
    const CLinkKey key = lift.m_key;
    const auto fields = std::make_tuple(lift.Name, lift.SubNet, lift.UM, lift.Slot, lift.Addr, lift.IDPro,
                                        lift.IdentNumber());
    Session s(*this, lift, EntryEdit::Change);
    r.edit(s);
    EXPECT_EQ(s.Close(), EditorEnd::Stay);
    std::wstring box = r.box;
    // The address of the other lift exists only once the park is loaded, so the table cannot hold
    // it. The identifier's box names the lift by display name, the address and index boxes by
    // address.
    if (std::string(r.name) == "address used") box = kAddressUsed + L" - " + Lift(1).GetAddress();
    if (std::string(r.name) == "index used") box += Lift(2).GetAddress();
    if (std::string(r.name) == "identifier used") box += Lift(3).GetDisplayName();
    EXPECT_EQ(s.boxes.LastText(), box);
    EXPECT_EQ(s.boxes.shown.back().icon, vexo::BoxIcon::Stop);
    EXPECT_EQ(lift.m_key, key);
    EXPECT_EQ(std::make_tuple(lift.Name, lift.SubNet, lift.UM, lift.Slot, lift.Addr, lift.IDPro,
                              lift.IdentNumber()),
              fields);
    // The stored element must be untouched too, not just the fields in memory.
    EXPECT_EQ(park_->Text(), element);
  }
}

TEST_F(EditLiftPark, TheSameNameInAnotherHouseAndTheLiftsOwnNamePass) {
  Load(false);
  {
    // This lift is called "п. 1" like one in the first house; names must differ only within a
    // house, and a lift is not compared with itself.
    Session s(*this, Lift(0, 1), EntryEdit::Change);
    s.Type(el::kComment, L"  новая  ");
    EXPECT_EQ(s.Close(), EditorEnd::Ok);
    EXPECT_EQ(Lift(0, 1).Comment, L"новая");
    // The comment is trimmed and reaches the stored text as well as the member.
    EXPECT_NE(park_->Text().find(L"Comment=\"новая\""), std::wstring::npos);
  }
  auto lift = NewLift();
  lift->Name = L"п. 1";
  Session s(*this, *lift, EntryEdit::New);
  s.Type(el::kSubNet, L"3");
  s.Type(el::kUM, L"2");
  s.Type(el::kSlot, L"1");
  s.Type(el::kAddr, L"20");
  EXPECT_EQ(s.Close(), EditorEnd::Stay);
  EXPECT_EQ(s.boxes.LastText(), L"Подъезд повторяется");
}

TEST_F(EditLiftPark, ConsoleModes) {
  Load(false, L"Providers=\"7\" TimeDriv=\"30\"");
  {
    // Filling the fields raises change notifications; only the operator's count.
    Session s(*this, Lift(0), EntryEdit::Change);
    // Nothing was typed, so OK ends like Cancel and asks nothing. In mode 3 there is no timer
    // although TimeDriv is set.
    EXPECT_EQ(s.Close(), EditorEnd::Cancel);
    EXPECT_TRUE(s.boxes.asked.empty());
    EXPECT_EQ(s.logic.TimerMs(), 0);
  }
  // Modes 1 and 2 only show the lift: even text that gets into a disabled field is dropped without
  // a question. They differ in the timer, where TimeDriv 30 gives 30000 ms in mode 2.
  for (const int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    Session s(*this, Lift(0), EntryEdit::Change, mode);
    for (const int c : {el::kName, el::kAddr, el::kSource, el::kKey, el::kLat, el::kFloorNames,
                        el::kIntercoms, el::kComment, 1093, 1122})
      EXPECT_FALSE(s.controls.Enabled(c)) << c;
    s.Type(el::kName, L"другое");
    EXPECT_EQ(s.Close(), EditorEnd::Cancel);
    EXPECT_TRUE(s.boxes.asked.empty());
    EXPECT_EQ(Lift(0).Name, L"п. 1");
    EXPECT_EQ(s.logic.TimerMs(), mode == 2 ? 30000 : 0);
    EXPECT_TRUE(s.logic.ReferenceItems().empty());
  }
  park_->root.TimeDriv = 0;
  Session s(*this, Lift(0), EntryEdit::Change, 2);
  EXPECT_EQ(s.logic.TimerMs(), 0);
}

TEST_F(EditLiftPark, TheReferenceListsHoldWhatOtherLiftsUse) {
  Load(false);
  Session s(*this, Lift(0), EntryEdit::Change);
  const auto items = s.logic.ReferenceItems();
  // Two lifts have this owner, but it is listed once; lifts without an owner add no empty item
  // here.
  EXPECT_EQ(items.at(1093), std::vector<std::wstring>{L"ЖЭК"});
  // Only the lift being edited has this model, so its own value is in the list.
  EXPECT_EQ(items.at(1101), std::vector<std::wstring>{L"ПП-0411"});
  // Lifts without a year give the year list its empty item first.
  EXPECT_EQ(items.at(el::kJobYear), (std::vector<std::wstring>{L"", L"1990"}));
  EXPECT_EQ(items.count(1095), 0u);
}

TEST_F(EditLiftPark, SwitchingTheWayToTheUnit) {
  Load(false);
  // The point is set by hand to the state that fits a park without support-service lifts, so that
  // the first such lift makes a change.
  Point().NumberedLifts = false;
  Point().TypViewLift = CPunctB::kViewPanels;
  // Only network lifts: the point shows panels.
  Lift(2).IDPro = 0;
  Lift(2).Addr = 7;
  Lift(3).Ident.Set(0);
  Lift(3).Addr = 8;
  {
    Session s(*this, Lift(2), EntryEdit::Change);
    EXPECT_EQ(s.logic.Source(), vexo::LiftSource::Network);
    s.Source(1);
    EXPECT_TRUE(s.Shown(el::kIDPro));
    EXPECT_FALSE(s.Shown(el::kAddr));
    s.Type(el::kIDPro, L"40");
    EXPECT_EQ(s.Close(), EditorEnd::Ok);
    EXPECT_EQ(Lift(2).IDPro, 40);
    // The way left behind is cleared, so the lift is reached in one way only.
    EXPECT_EQ(Lift(2).Addr, 0);
    EXPECT_EQ(Lift(2).SubNet, 0);
    // The first support-service lift takes the point from panels to streets, and the view callback
    // gets the old and the new kind.
    EXPECT_TRUE(Point().NumberedLifts);
    EXPECT_EQ(
        s.views,
        (std::vector<std::pair<std::int32_t, std::int32_t>>{{CPunctB::kViewPanels, CPunctB::kViewStreets}}));
  }
  // After a support-service lift a new one proposes address 0 on subnet 0.
  {
    auto lift = NewLift();
    // The editor had opened with address 7, yet 0 is proposed: what counts is the address after
    // closing, and 0 is not raised to 1.
    Session n(*this, *lift, EntryEdit::New);
    EXPECT_EQ(Address(n), (std::vector<std::wstring>{L"0", L"0", L"0", L"0"}));
  }
  Session s(*this, Lift(2), EntryEdit::Change);
  EXPECT_EQ(s.logic.Source(), vexo::LiftSource::Service);
  s.Source(0);
  s.Type(el::kSubNet, L"3");
  s.Type(el::kUM, L"2");
  s.Type(el::kSlot, L"1");
  s.Type(el::kAddr, L"9");
  EXPECT_EQ(s.Close(), EditorEnd::Ok);
  EXPECT_EQ(Lift(2).IDPro, 0);
  EXPECT_EQ(Lift(2).Addr, 9);
  // That was the last support-service lift, so the point goes back to panels.
  EXPECT_FALSE(Point().NumberedLifts);
  EXPECT_EQ(
      s.views,
      (std::vector<std::pair<std::int32_t, std::int32_t>>{{CPunctB::kViewStreets, CPunctB::kViewPanels}}));
}

TEST_F(EditLiftPark, Coordinates) {
  struct Row {
    const char* name;
    std::wstring lat, lon;
    std::wstring box;
    double storedLat;
  };
  // Refused rows expect the 1.5 set before the session. In the last one the latitude 10 is good
  // and the longitude is not, and still the latitude is not stored.
  const Row rows[] = {
      {"numbers", L"55.751244", L"37.618423", L"", 55.751244},
      {"empty means 0", L"", L" ", L"", 0.0},
      {"not a number", L"abc", L"", L"Пожалуйста введите число между -89.999999 и 89.999999.", 1.5},
      {"comma", L"55,5", L"", L"Пожалуйста введите число между -89.999999 и 89.999999.", 1.5},
      {"out of range", L"10", L"180", L"Пожалуйста введите число между -179.999999 и 179.999999.", 1.5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    memory = {};
    Load(false);
    Lift(0).Lat = 1.5;
    Session s(*this, Lift(0), EntryEdit::Change);
    EXPECT_EQ(s.controls.GetText(el::kLat), L"1.5");
    s.Type(el::kLat, r.lat);
    s.Type(el::kLong, r.lon);
    EXPECT_EQ(s.Close(), r.box.empty() ? EditorEnd::Ok : EditorEnd::Stay);
    EXPECT_EQ(s.boxes.LastText(), r.box);
    EXPECT_DOUBLE_EQ(Lift(0).Lat, r.storedLat);
  }
}

TEST_F(EditLiftPark, TheGuidShowsInTheRegistryForm) {
  Load(false);
  // Thirty-two digits without separators come out in braces, grouped 8-4-4-4-12.
  Lift(0).GUID = TextToGuid(L"3C2D1E0F5A4B78698796A5B4C3D2E1F0");
  Session s(*this, Lift(0), EntryEdit::Change);
  EXPECT_EQ(s.controls.GetText(el::kGuid), L"{3C2D1E0F-5A4B-7869-8796-A5B4C3D2E1F0}");
}

TEST(IsValidUnitKey, Table) {
  struct Row {
    std::wstring key;
    bool valid;
  };
  // Letters of other alphabets count as letters, and one is enough; "_-+!1234" has only signs and
  // digits, "abc1111x" a run of four.
  const Row rows[] = {{L"ключ1234", true},  {L"аа112345", true},  {L"Ωmega123", true},  {L"ääb12345", true},
                      {L"ключключ", false}, {L"12345678", false}, {L"ааа12345", false}, {L"1234567ю", true},
                      {L"_-+!1234", false}, {L"abc1111x", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(vexo::ToUtf8(r.key));
    EXPECT_EQ(vexo::IsValidUnitKey(r.key), r.valid);
  }
}

}  // namespace
