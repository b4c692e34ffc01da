// The lift's parts held out of line: its tables and its run-time record are made on first use,
// and what a lift without them answers, saves, copies and releases must be what it always was.
#include <ctime>
#include <utility>

#include <gtest/gtest.h>

#include "console/model/HomeB.h"
#include "console/model/LiftB.h"
#include "console/model/PunctB.h"
#include "console/model/RootB.h"
#include "console/model/StreetB.h"
#include "console/model/XmlAttr.h"
#include "console/model/tests/TestRoot.h"
#include "platform/environment/Environment.h"

namespace {

constexpr wchar_t kDecl[] = L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>";

CLiftB& FirstLift(CRootB& root) {
  auto* point = static_cast<CNodeTreeB*>(root.m_children.at(0));
  auto* street = static_cast<CNodeTreeB*>(point->m_children.at(0));
  auto* home = static_cast<CNodeTreeB*>(street->m_children.at(0));
  return *static_cast<CLiftB*>(home->m_children.at(0));
}

// A root whose one lift element has this body (its attributes and children after the name).
void LoadLift(TestRoot& root, const std::wstring& lift) {
  root.XMLCreateDoc();
  root.XMLLoadText(std::wstring(kDecl) + L"<PULT><DISP Name=\"Д\"><STREET Name=\"С\"><HOME Name=\"Х\">" +
                   L"<LIFT Name=\"1\"" + lift + L"</HOME></STREET></DISP></PULT>");
}

// Which tables the lift holds of its own: a const read of one it lacks has no parent.
struct Held {
  bool state, out, devices;
  bool operator==(const Held&) const = default;
};
Held TablesOf(const CLiftB& lift) {
  return {lift.TabState().m_parent == &lift, lift.TabOut().m_parent == &lift,
          lift.TabTermDev().m_parent == &lift};
}

}  // namespace

TEST(LiftB, ATableIsMadeOnlyForAnElementOfItOrAWriter) {
  struct Case {
    const char* name;
    const wchar_t* lift;
    Held want;
  };
  const Case cases[] = {
      {"no tables", L"/>", {false, false, false}},
      {"empty states", L"><TabState/></LIFT>", {true, false, false}},
      {"tag in another case", L"><tabout/></LIFT>", {false, true, false}},
      {"devices", L"><TabDev><Dev Address=\"2\"/></TabDev></LIFT>", {false, false, true}},
      {"unknown child", L"><TabKey/></LIFT>", {false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRoot root;
    LoadLift(root, c.lift);
    CLiftB& lift = FirstLift(root);
    EXPECT_EQ(TablesOf(lift), c.want);
    // Readers, the modified flag, a release and a new element read through; none makes a table.
    EXPECT_EQ(lift.FindState(10), nullptr);
    EXPECT_EQ(lift.FindOut(1), nullptr);
    EXPECT_FALSE(lift.HasDispatcherCall());
    EXPECT_FALSE(lift.IsModified());
    lift.ClearModified();
    lift.XMLCreateAll();
    lift.XMLReleaseTree();
    EXPECT_EQ(TablesOf(lift), c.want);
    EXPECT_TRUE(std::as_const(lift).TabState().empty());
    EXPECT_EQ(std::as_const(lift).TabState().Tag(), std::wstring_view(L"TabState"));
  }
}

TEST(LiftB, ALoadedTableBelongsToItsLift) {
  TestRoot root;
  LoadLift(root, L"><TabState><State Number=\"10\" Disabl=\"1\"/></TabState></LIFT>");
  CLiftB& lift = FirstLift(root);
  const CStateB* state = std::as_const(lift).TabState().Find(10);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->m_parent, &lift.TabState());
  EXPECT_EQ(lift.TabState().m_parent, &lift);
  EXPECT_EQ(lift.TabState().m_element.Name(), L"TabState");
  EXPECT_EQ(lift.FindState(10), state);
}

TEST(LiftB, ATableMadeOnFirstUseIsSavedModifiedReleasedAndCopied) {
  TestRoot root;
  LoadLift(root, L"/>");
  CLiftB& lift = FirstLift(root);
  ASSERT_EQ(TablesOf(lift), (Held{false, false, false}));

  CStateB* state = lift.TabState().Add(lift.CreateState(33));
  EXPECT_EQ(state->m_parent, &lift.TabState());
  EXPECT_EQ(lift.TabState().m_parent, &lift);
  state->ShortName = L"Своё";
  state->XMLCreate();
  COutB* out = lift.TabOut().Add(lift.CreateOut(2));
  out->XMLCreate();
  // Each entry's element goes into its table's, made in the lift's.
  const vexo::XmlNode states = TestRoot::Child(lift.m_element, L"TabState");
  EXPECT_EQ(TestRoot::Child(states, L"State").GetAttribute(L"ShortName"), L"Своё");
  EXPECT_EQ(states, lift.TabState().m_element);
  const vexo::XmlNode outs = TestRoot::Child(lift.m_element, L"TabOut");
  EXPECT_EQ(TestRoot::Child(outs, L"Out").GetAttribute(L"Number"), L"2");

  EXPECT_FALSE(lift.IsModified());
  state->m_modified = true;
  EXPECT_TRUE(lift.IsModified());
  lift.ClearModified();
  EXPECT_FALSE(state->m_modified);
  out->m_modified = true;
  EXPECT_TRUE(lift.IsModified());
  lift.ClearModified();
  EXPECT_FALSE(lift.IsModified());

  // The reload's copy takes the states and leaves the outputs behind, as it always has.
  CLiftB copy(lift);
  copy.m_parent = nullptr;
  ASSERT_NE(std::as_const(copy).TabState().Find(33), nullptr);
  EXPECT_EQ(std::as_const(copy).TabState().Find(33)->m_parent, &copy.TabState());
  EXPECT_EQ(std::as_const(copy).TabState().Find(33)->ShortName, L"Своё");
  EXPECT_EQ(TablesOf(copy), (Held{true, false, false}));

  lift.XMLReleaseTree();
  EXPECT_TRUE(lift.TabState().m_element.IsNull());
  EXPECT_TRUE(state->m_element.IsNull());
  EXPECT_TRUE(lift.TabOut().m_element.IsNull());
  EXPECT_TRUE(out->m_element.IsNull());
}

TEST(LiftB, XMLCreateAllWritesTheTablesMadeSinceTheLoad) {
  TestRoot root;
  LoadLift(root, L"/>");
  CLiftB& lift = FirstLift(root);
  lift.TabState().Add(lift.CreateState(32));
  auto device = std::make_unique<CTermDevB>(&lift.TabTermDev());
  device->Address = 5;
  lift.TabTermDev().Add(std::move(device));
  lift.XMLRemove();
  lift.XMLCreateAll();
  const std::wstring text = root.m_document.Text();
  EXPECT_NE(text.find(L"<TabState>"), std::wstring::npos);
  EXPECT_NE(text.find(L"<State Number=\"32\""), std::wstring::npos);
  EXPECT_NE(text.find(L"<TabDev>"), std::wstring::npos);
  EXPECT_NE(text.find(L"<Dev Address=\"5\""), std::wstring::npos);
  EXPECT_EQ(text.find(L"<TabOut"), std::wstring::npos);
}

TEST(LiftB, RunTimeRecordIsMadeOnFirstWrite) {
  TestRoot root;
  LoadLift(root, L"/>");
  CLiftB& lift = FirstLift(root);
  // A new lift's stamps read 1 January 1990 without making a record.
  const CLiftB::RunTime& none = std::as_const(lift).Run();
  EXPECT_EQ(none.m_stamps[0], CDev::kNoTime);
  EXPECT_EQ(none.m_stamps[2], CDev::kNoTime);
  EXPECT_NE(&none, &lift.Run());
  EXPECT_EQ(&std::as_const(lift).Run(), &lift.Run());  // made now, and kept
  EXPECT_EQ(lift.Run().m_stamps[1], CDev::kNoTime);

  lift.Run().m_stamps[1] = vexo::OleDate(46000.5);
  lift.Run().m_runFlags = {1, 2, 3, 4};
  lift.Run().m_runWords = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  lift.Run().m_runWords2 = {11, 12};
  // The copy starts its stamps cleared and carries the first flags and words.
  CLiftB copy(lift);
  copy.m_parent = nullptr;
  const CLiftB::RunTime& run = copy.Run();
  EXPECT_EQ(run.m_stamps[1].Value(), 0.0);
  EXPECT_EQ(run.m_runFlags, (std::array<std::uint8_t, 4>{1, 2, 3, 0}));
  EXPECT_EQ(run.m_runWords, (std::array<std::int32_t, 10>{1, 2, 3, 4, 5, 6, 7, 0, 0, 0}));
  EXPECT_EQ(run.m_runWords2, (std::array<std::int32_t, 2>{11, 12}));
  // A copy of a lift that never ran clears its stamps all the same.
  TestRoot other;
  LoadLift(other, L"/>");
  CLiftB fresh(FirstLift(other));
  fresh.m_parent = nullptr;
  EXPECT_EQ(fresh.Run().m_stamps[0].Value(), 0.0);
}

TEST(LiftB, ReportedStateIsMadeOnFirstWrite) {
  TestRoot root;
  LoadLift(root, L"/>");
  CLiftB& lift = FirstLift(root);
  using Stamps = std::array<vexo::OleDate, 4>;
  constexpr vexo::OleDate kNo = CDev::kNoTime;
  // A loaded lift that never heard from its unit reads a new device's values and holds no block.
  const CDev::Report& none = lift.Reported();
  EXPECT_EQ(none.m_times, (Stamps{kNo, kNo, kNo, kNo}));
  EXPECT_EQ(none.m_state, -1);
  EXPECT_EQ(none.m_flags, 0x20);
  EXPECT_EQ(none.m_faults, CFaultBits());
  EXPECT_EQ(none.m_block, (std::array<std::uint8_t, 36>{}));
  EXPECT_EQ((std::array<int, 3>{none.m_blockWord, none.m_word, none.m_flag}), (std::array<int, 3>{}));
  EXPECT_FALSE(lift.HasReported());
  CLiftB blank(lift);
  blank.m_parent = nullptr;
  EXPECT_FALSE(blank.HasReported());

  CDev::Report& report = lift.ReportedForWrite();
  EXPECT_TRUE(lift.HasReported());
  const Stamps stamps{vexo::OleDate(46000.5), vexo::OleDate(46001.0), vexo::OleDate(46002.0),
                      vexo::OleDate(46003.0)};
  report.m_times = stamps;
  report.m_state = 3;
  report.m_flags = 0x10;
  report.m_faults.m_count = 2;
  report.m_faults.m_flags[1] = 0x10;
  report.m_block[35] = 9;
  report.m_blockWord = 36;
  report.m_word = 7;
  report.m_flag = 1;
  EXPECT_EQ(none.m_state, -1);  // what a blank lift reads stays as it was
  // The reload's copy takes the state, the first stamp, the faults and the block; the flags and the
  // later stamps start as a new lift's.
  CLiftB copy(lift);
  copy.m_parent = nullptr;
  const CDev::Report& carried = copy.Reported();
  EXPECT_EQ(carried.m_times, (Stamps{stamps[0], kNo, kNo, kNo}));
  EXPECT_EQ(carried.m_state, 3);
  EXPECT_EQ(carried.m_flags, 0x20);
  EXPECT_EQ(carried.m_faults, report.m_faults);
  EXPECT_EQ(carried.m_block, report.m_block);
  EXPECT_EQ((std::array<int, 3>{carried.m_blockWord, carried.m_word, carried.m_flag}),
            (std::array<int, 3>{36, 7, 1}));

  lift.Reset();
  EXPECT_FALSE(lift.HasReported());
  EXPECT_EQ(lift.Reported().m_times, (Stamps{kNo, kNo, kNo, kNo}));
  EXPECT_EQ(lift.Reported().m_state, -1);
  EXPECT_EQ(lift.Reported().m_faults, CFaultBits());
}

TEST(LiftB, ReferenceTextsFewLiftsHaveAreReadSavedAndCopiedInPlace) {
  TestRoot blank;
  LoadLift(blank, L"/>");
  const CLiftB::References* none = &std::as_const(FirstLift(blank)).Refs();
  struct Case {
    const char* name;
    const wchar_t* attributes;
    const wchar_t* servBrig;
    const wchar_t* skafManag;
    bool block;
  };
  const Case cases[] = {
      {"absent", L"", L"", L"", false},
      {"empty", L" ServBrig=\"\"", L"", L"", false},
      {"blanks", L" ServBrig=\" \t \"", L"", L"", false},
      {"text", L" ServBrig=\"  бригада 3 \"", L"бригада 3", L"", true},
      {"last of them", L" SkafManag=\"шкаф\"", L"", L"шкаф", true},
      {"intercom", L" VideoPhone=\"видео\"", L"", L"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRoot root;
    LoadLift(root, std::wstring(c.attributes) + L"/>");
    CLiftB& lift = FirstLift(root);
    const CLiftB::References& refs = std::as_const(lift).Refs();
    EXPECT_EQ(&refs != none, c.block);
    EXPECT_EQ(refs.ServBrig, c.servBrig);
    EXPECT_EQ(refs.SkafManag, c.skafManag);
    lift.XMLSave();
    EXPECT_EQ(lift.m_element.GetAttribute(L"ServBrig").value_or(L""), c.servBrig);
    EXPECT_EQ(lift.m_element.GetAttribute(L"SkafManag").value_or(L""), c.skafManag);
    CLiftB copy(lift);
    copy.m_parent = nullptr;
    EXPECT_EQ(&std::as_const(copy).Refs() != none, c.block);
    EXPECT_EQ(std::as_const(copy).Refs().ServBrig, c.servBrig);
  }
}

TEST(LiftB, ReferenceTextsKeepTheirPlaceAndTheLoadRules) {
  TestRoot root;
  LoadLift(root, L" Owner=\"о\" Mehan=\"м\" Model=\"мод\" Kanat=\"к\" VideoCmd=\"в\" SIPLogin=\"л\"/>");
  CLiftB& lift = FirstLift(root);
  lift.XMLRemove();
  lift.XMLCreate();  // a new element takes the attributes in the element's order
  const std::wstring text = root.m_document.Text();
  EXPECT_NE(text.find(L"Owner=\"о\" Mehan=\"м\" Model=\"мод\" Kanat=\"к\""), std::wstring::npos) << text;

  // A later load keeps an absent text and empties one given empty, block or not; an absent
  // intercom text but the video command is emptied.
  const vexo::XmlNode e = root.m_document.CreateElement(L"LIFT");
  e.SetAttribute(L"Kanat", L"");
  lift.XMLLoad(e);
  EXPECT_EQ(std::as_const(lift).Refs().Mehan, L"м");
  EXPECT_EQ(std::as_const(lift).Refs().Kanat, L"");
  EXPECT_EQ(std::as_const(lift).Refs().VideoCmd, L"в");
  EXPECT_EQ(std::as_const(lift).Refs().SIPLogin, L"");

  // Taking the texts of a lift without any drops the lift's own.
  TestRoot other;
  LoadLift(other, L"/>");
  lift.CopyReferences(FirstLift(other));
  EXPECT_EQ(&std::as_const(lift).Refs(), &std::as_const(FirstLift(other)).Refs());
  EXPECT_EQ(std::as_const(lift).Refs().Mehan, L"");
}

TEST(LiftB, TheLoadReadsItsAttributesInTheOrderOfItsNames) {
  // Every attribute the lift knows, in another order than the load's, and then none at all: a read
  // the list does not expect would go to the slower lookup.
  const wchar_t* const names[] = {
      L"IdDB",         L"ExclStat",  L"Long",      L"Lat",      L"SIPPasswd", L"SIPLogin",    L"SIPAddr",
      L"VideoPhone",   L"VideoCmd",  L"Comment",   L"Access",   L"NameFloor", L"TotLvlUnder", L"Typ",
      L"FactoryNumLU", L"SignalMan", L"SkafManag", L"Kanat",    L"ElDriver",  L"Reduct",      L"Manuf",
      L"DatTO",        L"JobYear",   L"TotlStop",  L"Speed",    L"Wight",     L"Model",       L"RegNum",
      L"Mehan",        L"ServBrig",  L"Owner",     L"NameLock", L"InsContr",  L"IDPro",       L"Addr",
      L"Slot",         L"UM",        L"SubNet",    L"ID"};
  std::wstring all = L" GUID=\"0123456789ABCDEF0123456789ABCDEF\"";
  for (const wchar_t* name : names) all += std::wstring(L" ") + name + L"=\"1\"";
  const std::size_t before = CLiftB::LoadNames().OutOfOrder();
  for (const std::wstring& attributes : {all, std::wstring()}) {
    TestRoot root;
    LoadLift(root, attributes + L"/>");
    EXPECT_EQ(FirstLift(root).Refs().SIPAddr, attributes.empty() ? L"" : L"1");
  }
  EXPECT_EQ(CLiftB::LoadNames().OutOfOrder(), before);
}

TEST(LiftB, TheSaveWritesItsAttributesInTheOrderOfItsNames) {
  // A lift with every text, number and switch set, its attributes loaded in the reverse order of
  // the save's (the name first, as the fixture has it), and a lift with none: a write the list
  // does not expect would go by the lookups.
  const vexo::XmlAttrNames& writes = CLiftB::SaveNames();
  std::wstring all = L" GUID=\"0123456789ABCDEF0123456789ABCDEF\"";
  for (std::size_t i = writes.Reads(); i-- > 0;)
    if (writes.Read(i) != L"GUID" && writes.Read(i) != L"Name")
      all += L" " + std::wstring(writes.Read(i)) + L"=\"2\"";
  const std::size_t before = CLiftB::SaveNames().OutOfOrder();
  for (const std::wstring& attributes : {all, std::wstring()}) {
    SCOPED_TRACE(attributes.empty() ? "none" : "all");
    TestRoot root;
    LoadLift(root, attributes + L"/>");
    CLiftB& lift = FirstLift(root);
    lift.Name = L"Лифт";
    lift.Refs().SIPAddr = L"sip:новый";
    lift.Lat = 0;
    lift.XMLSave();
    if (attributes.empty()) continue;
    // Every attribute where it stood: the changed ones through the element's own writes, and the
    // switch, read as "not zero", written as 1.
    TestRoot plain;
    LoadLift(plain, attributes + L"/>");
    const vexo::XmlNode e = FirstLift(plain).m_element;
    ASSERT_TRUE(e.SetAttribute(L"Name", L"Лифт"));
    ASSERT_TRUE(e.SetAttribute(L"SIPAddr", L"sip:новый"));
    ASSERT_TRUE(e.RemoveAttribute(L"Lat"));
    ASSERT_TRUE(e.SetAttribute(L"ExclStat", L"1"));
    EXPECT_EQ(root.m_document.Text(vexo::XmlLayout::Raw), plain.m_document.Text(vexo::XmlLayout::Raw));
  }
  EXPECT_EQ(CLiftB::SaveNames().OutOfOrder(), before);
}

TEST(LiftB, ANewLiftIsStampedInTheZoneSetJustBeforeIt) {
  const auto old = vexo::TimeZoneSetting();
  bool compared = false;
  // Two zones three hours apart within one second: the second lift must not take the first one's
  // kept reading. Should the second turn in between, the pair is made again.
  for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
    vexo::SetTimeZone("UTC0");
    const std::time_t start = std::time(nullptr);
    const CLiftB utc(nullptr);
    vexo::SetTimeZone("MSK-3");
    const CLiftB moscow(nullptr);
    if (std::time(nullptr) != start) continue;
    EXPECT_NEAR((moscow.Created.Value() - utc.Created.Value()) * 24, 3.0, 1e-6);
    compared = true;
  }
  EXPECT_TRUE(compared);
  if (old) {
    vexo::SetTimeZone(*old);
  } else {
    vexo::RemoveEnvironmentValue("TZ");
    ::tzset();
  }
}
