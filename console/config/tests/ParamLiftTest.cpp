// A lift's additional parameters without their windows: the pages by the server's option word, the
// SIP rule, the reference lists and last values, the page protocol (first fill, save, cancel) and
// the console's flag; the stop names' split, edit and join; the user event's name.
#include "console/config/ParamLift.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/config/tests/EntryTestPark.h"
#include "console/model/Lift.h"

namespace {

using vexo::BoxAnswer;
using vexo::NameFloorLogic;
using vexo::ParamLiftLogic;
using vexo::ParamPageKind;
using vexo::ParamReferMemory;
namespace pl = vexo::pl;
using Controls = vexo::testing::FakeControls;
using Boxes = vexo::testing::FakeBoxes;

// Shown when an address comes with only a login or only a password, the 34324 refusal of
// SipRefusal.
const std::wstring kNoLogin = L"Не задан логин или пароль";
// Shown when a login, a password or both come without an address, the 34323 refusal.
const std::wstring kNoAccount = L"Задан логин и/или пароль";

// Shared ground for the sheet cases: a freshly loaded park, the memory of last reference values
// and a counter of the save callback. Sheets are locals of a case and refer into park_ and
// memory_, so the fixture has to outlive them.
class ParamLiftPark : public ::testing::Test {
 protected:
  void SetUp() override { Load(L""); }
  // Three lifts of one house; the first carries the given attributes.
  void Load(const std::wstring& first, bool cloud = false) {
    // Each load replaces the whole park, so a lift or sheet taken before it must not be used
    // afterwards. memory_ and saved_ are left as they were.
    park_ = std::make_unique<vexo::test::EntryTestPark>();
    park_->root.UseCloud = cloud;
    // The text in first goes into the LIFT tag unescaped, so it has to be well-formed attributes.
    // Lifts 2 and 3 differ in the case of Owner and in JobYear, and only lift 3 has a Model; the
    // reference list case depends on these values.
    park_->Load(
        L"<PULT Name=\"Парк\"><DISP Name=\"Центр\"><STREET Name=\"Ленина\"><HOME Name=\"1\">"
        L"<LIFT Name=\"п. 1\" ID=\"1\" SubNet=\"3\" UM=\"2\" Slot=\"1\" Addr=\"5\" " +
        first +
        L"/><LIFT Name=\"п. 2\" ID=\"2\" SubNet=\"3\" UM=\"2\" Slot=\"1\" Addr=\"6\" Owner=\"ЖЭК\" "
        L"JobYear=\"2010\"/><LIFT Name=\"п. 3\" ID=\"3\" SubNet=\"3\" UM=\"2\" Slot=\"1\" Addr=\"7\" "
        L"Owner=\"жэк\" JobYear=\"1999\" Model=\"ПП-0411\"/></HOME></STREET></DISP></PULT>");
  }
  CLift& Lift(std::size_t i) { return park_->Lift(park_->Home(0, 0, 0), i); }
  // The default option word 2 gives four pages without the cloud: SIP at index 0, statistics at 1,
  // video phone at 2, reference at 3. Cases that pass 0 get the reference page alone, at index 0.
  std::unique_ptr<ParamLiftLogic> Sheet(CLift& lift, std::uint32_t features = 2) {
    // The sheets of one case share memory_, which is how a value saved in one sheet reaches the
    // next. The callback only counts, so a case can tell whether the console's flag would have
    // been raised.
    return std::make_unique<ParamLiftLogic>(
        lift, ParamLiftLogic::Env{park_->root, features, memory_, [this] { ++saved_; }});
  }
  // Reads the stored element rather than the lift's member, so a case can check both sides of a
  // save. An absent attribute gives nullopt, not an empty text.
  std::optional<std::wstring> Attr(CLift& lift, const wchar_t* name) {
    return lift.m_element.GetAttribute(name);
  }

  std::unique_ptr<vexo::test::EntryTestPark> park_;
  ParamReferMemory memory_;
  int saved_ = 0;
};

// Bit 2 of the word alone decides whether the optional pages appear; bit 4 changes nothing, so 6
// gives the same pages as 2. The cloud takes away only the SIP page, and the reference page is
// there in every row.
TEST(ParamLiftPagesTest, ServerBitAndCloudChooseThePages) {
  using K = ParamPageKind;
  struct Case {
    const char* name;
    std::uint32_t features;
    bool cloud;
    std::vector<K> pages;
  } cases[] = {
      {"no option", 0, false, {K::Refer}},
      {"only the menu's bit", 4, false, {K::Refer}},
      {"only the menu's bit, cloud", 4, true, {K::Refer}},
      {"pages offered", 2, false, {K::Sip, K::Stat, K::VideoPhone, K::Refer}},
      {"both bits", 6, false, {K::Sip, K::Stat, K::VideoPhone, K::Refer}},
      {"pages offered, cloud", 6, true, {K::Stat, K::VideoPhone, K::Refer}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vexo::ParamLiftPages(c.features, c.cloud), c.pages);
  }
}

// Login and password must be both filled or both empty, and neither may stand without an address.
// A missing address is reported first: a login alone breaks both rules and gives 34323, not 34324.
TEST(ParamLiftSipTest, LoginAndPasswordGoTogetherAndWantAnAddress) {
  struct Case {
    const char* name;
    const wchar_t *url, *login, *password;
    std::optional<std::uint32_t> refusal;
  } cases[] = {
      {"all empty", L"", L"", L"", std::nullopt},
      {"address only", L"sip:101@pbx", L"", L"", std::nullopt},
      {"full account", L"sip:101@pbx", L"101", L"pw", std::nullopt},
      {"address and login", L"sip:101@pbx", L"101", L"", 34324u},
      {"address and password", L"sip:101@pbx", L"", L"pw", 34324u},
      {"password without address", L"", L"", L"pw", 34323u},
      {"login without address", L"", L"101", L"", 34323u},
      {"account without address", L"", L"101", L"pw", 34323u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vexo::SipRefusal(c.url, c.login, c.password), c.refusal);
  }
}

TEST_F(ParamLiftPark, SheetCaptionIsTheAddressWithTheNumber) {
  EXPECT_EQ(Sheet(Lift(0))->Caption(), Lift(0).GetNameWithNumber());
  // Guards against the comparison above passing with two captions that both lack the lift's name.
  EXPECT_NE(Sheet(Lift(0))->Caption().find(L"п. 1"), std::wstring::npos);
}

TEST_F(ParamLiftPark, CloudSheetHasNoSipPage) {
  Load(L"", true);
  auto sheet = Sheet(Lift(0), 6);
  ASSERT_EQ(sheet->PageCount(), 3u);
  // Find gives null for a page the sheet does not have, so the cases that dereference its result
  // ask only for pages their option word offers.
  EXPECT_EQ(sheet->Find(ParamPageKind::Sip), nullptr);
  // Without the SIP page the others move up: statistics is now index 0, not 1.
  EXPECT_EQ(sheet->Page(0).Kind(), ParamPageKind::Stat);
}

TEST_F(ParamLiftPark, SipPageRefusesAHalfAccountAndStoresAValidOne) {
  auto sheet = Sheet(Lift(0));
  auto& page = *sheet->Find(ParamPageKind::Sip);
  Controls controls;
  Boxes boxes;
  page.OnFirstShow(controls);
  // Writing into the fake controls notifies nobody, so the case calls OnChange itself after its
  // edits.
  controls.texts[pl::kSipUrl] = L"sip:101@pbx";
  controls.texts[pl::kSipLogin] = L"101";
  page.OnChange();
  EXPECT_FALSE(page.OnApply(controls, boxes));
  EXPECT_EQ(boxes.LastText(), kNoLogin);
  EXPECT_EQ(boxes.shown.back().icon, vexo::BoxIcon::Exclamation);
  // A refusal must leave the change pending, otherwise the corrected entry would not be saved by
  // the next apply.
  EXPECT_TRUE(page.Modified());
  EXPECT_TRUE(std::as_const(Lift(0)).Refs().SIPAddr.empty());

  controls.texts[pl::kSipUrl] = L"";
  // Leaving the page runs the same check as applying it. With the address gone and the login still
  // there, the refusal turns from the half account to the missing address.
  EXPECT_FALSE(page.OnKillActive(controls, boxes));
  EXPECT_EQ(boxes.LastText(), kNoAccount);

  controls.texts[pl::kSipUrl] = L"sip:101@pbx";
  controls.texts[pl::kSipPasswd] = L"тайна";
  EXPECT_TRUE(page.OnApply(controls, boxes));
  EXPECT_FALSE(page.Modified());
  EXPECT_EQ(std::as_const(Lift(0)).Refs().SIPPasswd, L"тайна");
  // The server and the other consoles read the account from the structure.
  EXPECT_EQ(Attr(Lift(0), L"SIPLogin"), L"101");
  EXPECT_EQ(Attr(Lift(0), L"SIPPasswd"), L"тайна");
  EXPECT_TRUE(Lift(0).m_modified);
  // The lift is marked modified, yet the save callback is not called: in these cases only the
  // reference page calls it.
  EXPECT_EQ(saved_, 0);
}

// Clearing all three fields is the way to remove an account: it passes the check without a box,
// and the empty texts replace the stored ones.
TEST_F(ParamLiftPark, AllEmptySipIsAccepted) {
  Load(L"SIPAddr=\"sip:1@pbx\" SIPLogin=\"1\" SIPPasswd=\"p\"");
  auto sheet = Sheet(Lift(0));
  auto& page = *sheet->Find(ParamPageKind::Sip);
  Controls controls;
  Boxes boxes;
  page.OnFirstShow(controls);
  EXPECT_EQ(controls.texts[pl::kSipPasswd], L"p");
  for (const int c : {pl::kSipUrl, pl::kSipLogin, pl::kSipPasswd}) controls.texts[c].clear();
  page.OnChange();
  EXPECT_TRUE(page.OnApply(controls, boxes));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(std::as_const(Lift(0)).Refs().SIPAddr.empty());
  EXPECT_TRUE(std::as_const(Lift(0)).Refs().SIPPasswd.empty());
}

TEST_F(ParamLiftPark, StatisticsAndVideoPhonePagesStoreWithoutTheConsolesFlag) {
  auto sheet = Sheet(Lift(0));
  Controls stat, video;
  Boxes boxes;
  auto& statPage = *sheet->Find(ParamPageKind::Stat);
  auto& videoPage = *sheet->Find(ParamPageKind::VideoPhone);
  statPage.OnFirstShow(stat);
  videoPage.OnFirstShow(video);
  EXPECT_FALSE(stat.checks[pl::kExclStat]);
  stat.checks[pl::kExclStat] = true;
  statPage.OnChange();
  video.texts[pl::kVideoPhone] = L"linphone --call 101";
  videoPage.OnChange();
  // Page 1 gets its own controls and every other index the video ones. The SIP and reference pages
  // were neither filled nor changed, so they must store nothing from them.
  EXPECT_EQ(sheet->Apply(
                0, [&](std::size_t i) -> vexo::DialogControls& { return i == 1 ? stat : video; }, boxes),
            std::nullopt);
  EXPECT_TRUE(Lift(0).ExclStat);
  EXPECT_EQ(Attr(Lift(0), L"ExclStat"), L"1");
  EXPECT_EQ(std::as_const(Lift(0)).Refs().VideoPhone, L"linphone --call 101");
  EXPECT_EQ(saved_, 0);

  // Unticked again it is 0, which the element leaves out.
  stat.checks[pl::kExclStat] = false;
  // The apply above cleared the page's change, so the new tick has to be announced again before it
  // is stored.
  statPage.OnChange();
  EXPECT_TRUE(statPage.OnApply(stat, boxes));
  EXPECT_EQ(Attr(Lift(0), L"ExclStat"), std::nullopt);
  EXPECT_FALSE(Lift(0).ExclStat);
}

TEST_F(ParamLiftPark, ReferenceListsAreDistinctSortedAndTheYearsNewestFirst) {
  // Lift 1 has no year here and adds no item; the other two give 2010 before 1999, the reverse of
  // the ascending order of the text lists.
  EXPECT_EQ(vexo::ReferList(park_->root, pl::kJobYear), (std::vector<std::wstring>{L"2010", L"1999"}));
  Load(L"JobYear=\"2010\" Owner=\"ЖЭК\"");
  // 2010 twice, 1999 once; an empty year is no item.
  EXPECT_EQ(vexo::ReferList(park_->root, pl::kJobYear), (std::vector<std::wstring>{L"2010", L"1999"}));
  // Case tells texts apart; a sorted list ascends by character.
  EXPECT_EQ(vexo::ReferList(park_->root, 1093), (std::vector<std::wstring>{L"ЖЭК", L"жэк"}));
  // Only lift 3 has a model, so the two lifts without one add no empty item.
  EXPECT_EQ(vexo::ReferList(park_->root, 1101), (std::vector<std::wstring>{L"ПП-0411"}));
  // A field that no lift has filled gives an empty list.
  EXPECT_TRUE(vexo::ReferList(park_->root, 1122).empty());
}

TEST_F(ParamLiftPark, SavedReferenceIsTheNextSheetsLastValueAndRaisesTheFlag) {
  auto sheet = Sheet(Lift(0), 0);
  ASSERT_EQ(sheet->PageCount(), 1u);
  auto& page = sheet->Page(0);
  Controls controls;
  Boxes boxes;
  page.OnFirstShow(controls);
  EXPECT_FALSE(page.Modified());
  controls.texts[1093] = L"ТСЖ Заря";
  controls.texts[1109] = L"2021";
  controls.texts[pl::kRegNum] = L"R-77";
  controls.texts[pl::kFactoryNum] = L"F-5";
  controls.texts[pl::kNote] = L"ключ у консьержа";
  page.OnChange();
  EXPECT_EQ(sheet->Apply(
                0, [&](std::size_t) -> vexo::DialogControls& { return controls; }, boxes),
            std::nullopt);
  // Five fields were saved, but the callback runs once for the page, not once for each field.
  EXPECT_EQ(saved_, 1);
  EXPECT_EQ(Lift(0).Owner, L"ТСЖ Заря");
  EXPECT_EQ(Attr(Lift(0), L"JobYear"), L"2021");
  EXPECT_EQ(Attr(Lift(0), L"RegNum"), L"R-77");
  EXPECT_EQ(Attr(Lift(0), L"FactoryNumLU"), L"F-5");
  EXPECT_EQ(Lift(0).Comment, L"ключ у консьержа");

  // The next lift's sheet offers the saved combo values and the note, not the two numbers.
  auto next = Sheet(Lift(1), 0);
  // Lift 2 has its own owner in the park, yet the last value is the one just saved for lift 1: it
  // comes from the shared memory, not from the lift shown.
  EXPECT_EQ(next->Last(1093), L"ТСЖ Заря");
  EXPECT_EQ(next->Last(1109), L"2021");
  EXPECT_EQ(next->Last(pl::kNote), L"ключ у консьержа");
  EXPECT_EQ(next->Last(pl::kRegNum), L"");
  EXPECT_EQ(next->Last(pl::kFactoryNum), L"");
  // This field was left empty in the saved sheet, so it has no last value to offer.
  EXPECT_EQ(next->Last(1095), L"");
}

TEST_F(ParamLiftPark, AnyChangeNotificationSavesAndRaisesTheFlag) {
  auto sheet = Sheet(Lift(1), 0);
  auto& page = sheet->Page(0);
  Controls controls;
  Boxes boxes;
  page.OnFirstShow(controls);
  // A page without a change saves nothing.
  EXPECT_TRUE(page.OnApply(controls, boxes));
  EXPECT_EQ(saved_, 0);
  EXPECT_FALSE(Lift(1).m_modified);
  // Typed and deleted again: the values are as they were, the flag is raised all the same.
  page.OnChange();
  EXPECT_TRUE(page.OnApply(controls, boxes));
  EXPECT_EQ(saved_, 1);
  // The save writes back what the first fill put into the controls, so an untouched owner survives
  // it.
  EXPECT_EQ(Lift(1).Owner, L"ЖЭК");
  EXPECT_TRUE(Lift(1).m_modified);
}

// Filling a single-line edit with a non-empty text counts as a change even though the user has
// typed nothing; combos, the note and the tick do not. A lift with a register number is therefore
// modified as soon as its reference page is first shown.
TEST_F(ParamLiftPark, FilledSingleLineEditsCountAsAChange) {
  struct Case {
    const char* name;
    const wchar_t* attributes;
    ParamPageKind kind;
    bool changed;
  } cases[] = {
      {"reference, combos only", L"Owner=\"ЖЭК\" Comment=\"н\"", ParamPageKind::Refer, false},
      {"reference with a register number", L"RegNum=\"1\"", ParamPageKind::Refer, true},
      {"reference with a factory number", L"FactoryNumLU=\"2\"", ParamPageKind::Refer, true},
      {"empty SIP", L"", ParamPageKind::Sip, false},
      {"SIP address", L"SIPAddr=\"sip:1@pbx\"", ParamPageKind::Sip, true},
      {"empty video phone", L"", ParamPageKind::VideoPhone, false},
      {"video phone", L"VideoPhone=\"v\"", ParamPageKind::VideoPhone, true},
      {"statistics ticked", L"ExclStat=\"1\"", ParamPageKind::Stat, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.attributes);
    auto sheet = Sheet(Lift(0));
    auto& page = *sheet->Find(c.kind);
    Controls controls;
    Boxes boxes;
    page.OnFirstShow(controls);
    EXPECT_EQ(page.Modified(), c.changed);
    // An unmodified page lets the cancel through. A modified one asks, and the default answer of
    // the fake box keeps the sheet open.
    EXPECT_EQ(page.OnQueryCancel(boxes), !c.changed);
  }
}

TEST_F(ParamLiftPark, CancelAsksOnlyForThePageOnTop) {
  auto sheet = Sheet(Lift(0));
  Controls sip, refer;
  Boxes boxes;
  auto& sipPage = sheet->Page(0);
  auto& referPage = sheet->Page(3);
  sipPage.OnFirstShow(sip);
  sip.texts[pl::kSipUrl] = L"sip:1@pbx";
  sipPage.OnChange();
  referPage.OnFirstShow(refer);
  // The SIP page's change is dropped unasked when the unchanged reference page is on top.
  EXPECT_TRUE(sheet->QueryCancel(3, boxes));
  EXPECT_TRUE(boxes.asked.empty());

  struct Case {
    const char* name;
    BoxAnswer answer;
    bool closes;
  } cases[] = {{"yes keeps the sheet", BoxAnswer::Yes, false}, {"no closes it", BoxAnswer::No, true}};
  // The second round still asks, so answering yes neither saves nor drops the change. It only
  // keeps the sheet open, and the address checked below is still empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Boxes ask;
    ask.answer = c.answer;
    EXPECT_EQ(sheet->QueryCancel(0, ask), c.closes);
    EXPECT_EQ(ask.asked, std::vector<std::wstring>{L"Сохранить ?"});
  }
  EXPECT_TRUE(std::as_const(Lift(0)).Refs().SIPAddr.empty());
}

TEST_F(ParamLiftPark, ApplyClearsTheChangeSoCancelKeepsTheValues) {
  auto sheet = Sheet(Lift(0), 0);
  auto& page = sheet->Page(0);
  Controls controls;
  Boxes boxes;
  page.OnFirstShow(controls);
  controls.texts[1095] = L"Иванов";
  page.OnChange();
  ASSERT_EQ(sheet->Apply(
                0, [&](std::size_t) -> vexo::DialogControls& { return controls; }, boxes),
            std::nullopt);
  // Cancelling after an apply closes without a question, because nothing is pending any more, and
  // it does not take back what was applied.
  EXPECT_TRUE(sheet->QueryCancel(0, boxes));
  EXPECT_TRUE(boxes.asked.empty());
  EXPECT_EQ(std::as_const(Lift(0)).Refs().ServBrig, L"Иванов");
}

TEST_F(ParamLiftPark, ARefusedPageKeepsTheSheetAndThePagesBeforeStaySaved) {
  auto sheet = Sheet(Lift(0));
  Controls sip, stat;
  Boxes boxes;
  sheet->Page(1).OnFirstShow(stat);
  stat.checks[pl::kExclStat] = true;
  sheet->Page(1).OnChange();
  sheet->Page(0).OnFirstShow(sip);
  // The statistics page is on top and fine; the SIP page, saved first, refuses.
  sip.texts[pl::kSipPasswd] = L"p";
  sheet->Page(0).OnChange();
  const auto of = [&](std::size_t i) -> vexo::DialogControls& { return i == 0 ? sip : stat; };
  // The result is the index of the page that refused, here 0, although page 1 was passed as the
  // one on top.
  EXPECT_EQ(sheet->Apply(1, of, boxes), std::optional<std::size_t>(0));
  // The refusal of page 0 stops the pass before page 1 stores its tick.
  EXPECT_FALSE(Lift(0).ExclStat);
  sip.texts[pl::kSipPasswd] = L"";
  // Both changes are still pending after the refusal, so no further OnChange is needed. The SIP
  // page is now all empty and passes, and the pass goes on to store the tick.
  EXPECT_EQ(sheet->Apply(0, of, boxes), std::nullopt);
  EXPECT_TRUE(Lift(0).ExclStat);
}

TEST_F(ParamLiftPark, ReferenceTextsAreLimitedTo255) {
  auto sheet = Sheet(Lift(0), 0);
  auto& page = sheet->Page(0);
  Controls controls;
  Boxes boxes;
  page.OnFirstShow(controls);
  // One character over the limit. The refusal also puts the focus on the field at fault; exactly
  // 255 passes below.
  controls.texts[pl::kNote] = std::wstring(256, L'я');
  page.OnChange();
  EXPECT_FALSE(page.OnApply(controls, boxes));
  EXPECT_EQ(boxes.LastText(), L"Пожалуйста введите не более чем 255 символов.");
  EXPECT_EQ(controls.focus, pl::kNote);
  controls.texts[pl::kNote] = std::wstring(255, L'я');
  EXPECT_TRUE(page.OnApply(controls, boxes));
}

// ---- stop names

TEST(NameFloorTest, SplitGivesNinetyNineTrimmedNames) {
  struct Case {
    const char* name;
    const wchar_t* text;
    std::vector<std::wstring> first;  // the rest are empty
  } cases[] = {
      {"three items", L"1;2;3", {L"1", L"2", L"3"}},
      {"blanks around", L"  П ; 1 ;2  ", {L"П", L"1", L"2"}},
      {"empty in the middle", L"-1;;1", {L"-1", L"", L"1"}},
      {"trailing separator", L"1;2;", {L"1", L"2"}},
      {"empty", L"", {}},
      {"blanks only", L"   ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto names = NameFloorLogic::Split(c.text);
    // The loop runs over every stop, not just the expected names, so a stray item after the listed
    // ones would fail. Inner empty items keep their place: "-1;;1" puts "1" at stop 3, not stop 2.
    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(names[i], i < c.first.size() ? c.first[i] : L"") << "stop " << i + 1;
  }
}

// An edit is taken only if it is a real change of at most three characters without a semicolon,
// which would split into two stops when read back. A character outside the basic plane counts as
// two: one plus "1" makes 3 and fits, two make 4 and are refused.
TEST(NameFloorTest, EditRule) {
  struct Case {
    const char* name;
    std::optional<std::wstring> text;
    bool taken;
    bool message;
  } cases[] = {
      {"cancelled", std::nullopt, false, false},
      {"three characters", L"Цок", true, false},
      {"four characters", L"Цоко", false, true},
      {"same again", L"2", false, false},
      {"emptied", L"", true, false},
      {"a separator", L"1;2", false, false},
      {"outside the basic plane counts twice", L"\U0001F6AA1", true, false},
      {"two outside the basic plane", L"\U0001F6AA\U0001F6AA", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NameFloorLogic logic(L"1;2;3");
    Boxes boxes;
    EXPECT_EQ(logic.Edit(1, c.text, boxes), c.taken);
    EXPECT_EQ(logic.Changed(), c.taken);
    // The text is dereferenced only when the edit is taken, which the cancelled row, having no
    // text, never is.
    EXPECT_EQ(logic.Names()[1], c.taken ? *c.text : L"2");
    // Only an overlong name brings up a box; a cancelled edit, an unchanged name and a separator
    // are turned down silently.
    EXPECT_EQ(boxes.LastText(), c.message ? L"Наименование должно содержать не более 3 символов" : L"");
  }
}

// An unchanged list keeps its original text, blanks included. After a change the trimmed names are
// joined up to the last non-empty one: emptying stop 3 of "1;2;3" gives "1;2", while naming stop
// 10 after "1" needs nine separators to hold its place.
TEST(NameFloorTest, CloseJoinsOnlyAfterAChange) {
  struct Case {
    const char* name;
    const wchar_t* text;
    std::size_t row;
    const wchar_t* newName;  // none: no edit
    std::wstring joined;
  } cases[] = {
      {"no edit keeps the text and its blanks", L" 1 ; 2 ;3 ", 0, nullptr, L" 1 ; 2 ;3 "},
      {"renamed stop 2", L" 1 ; 2 ;3 ", 1, L"Х", L"1;Х;3"},
      {"empty name in the middle", L"1;2;3", 1, L"", L"1;;3"},
      {"last name emptied", L"1;2;3", 2, L"", L"1;2"},
      {"all emptied", L"1", 0, L"", L""},
      {"a name far down", L"1", 9, L"10", L"1;;;;;;;;;10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NameFloorLogic logic(c.text);
    Boxes boxes;
    if (c.newName) logic.Edit(c.row, std::wstring(c.newName), boxes);
    logic.OnClose();
    EXPECT_EQ(logic.Text(), c.joined);
  }
}

TEST(NameFloorTest, ItemsPastTheNinetyNinthAreDroppedOnceChanged) {
  std::wstring text;
  for (int i = 1; i <= 120; ++i) text += std::to_wstring(i) + L";";
  NameFloorLogic logic(text);
  EXPECT_EQ(logic.Names()[98], L"99");
  Boxes boxes;
  // The edit is what makes OnClose rebuild the text; without it all 120 items would stay.
  ASSERT_TRUE(logic.Edit(0, std::wstring(L"П"), boxes));
  logic.OnClose();
  const auto names = NameFloorLogic::Split(logic.Text());
  EXPECT_EQ(names[0], L"П");
  EXPECT_EQ(names[98], L"99");
  EXPECT_EQ(logic.Text().find(L"100"), std::wstring::npos);
  // The joined text ends with the last name itself, with no separator after it.
  EXPECT_EQ(logic.Text().substr(logic.Text().size() - 3), L";99");
}

TEST_F(ParamLiftPark, UserEventNameIsStoredInTheRootsElement) {
  // Cleared first, so that the flag checked below can only come from storing the name.
  park_->root.m_modified = false;
  vexo::StoreUserEventName(park_->root, L"Пожарная опасность");
  EXPECT_EQ(park_->root.NameLock, L"Пожарная опасность");
  EXPECT_TRUE(park_->root.m_modified);
  EXPECT_EQ(park_->root.m_element.GetAttribute(L"NameLock"), L"Пожарная опасность");
  // Checks the written document as well, since the member and the element could agree while the
  // name is missing from the output.
  EXPECT_NE(park_->Text().find(L"NameLock=\"Пожарная опасность\""), std::wstring::npos);
}

}  // namespace
