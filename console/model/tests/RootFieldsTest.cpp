#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "console/model/RootRebuild.h"
#include "console/model/RootS.h"
#include "console/model/tests/ParkFixture.h"

namespace {

using vexo::testing::WorkRoot;

// Every field of the root away from its default and from every other one; n (0 to 3) moves them
// all, so that two roots differ in each field.
void SetEveryField(CRootB& r, std::int32_t n) {
  const std::wstring tag = std::to_wstring(n);
  r.Name = L"Парк " + tag;
  r.IdDB = 1 + 100 * n;
  r.TimeAsk = 2 + 100 * n;
  r.TimeDriv = 3 + 100 * n;
  r.TimeGGS = 4 + 100 * n;
  r.OnLift = 5 + 100 * n;
  r.LockOut = 6 + 100 * n;
  r.OnTimer = 7 + 100 * n;
  r.Timer = vexo::OleDate::FromParts(1990, 1, 1, 7 + n, 8 + n, 9 + n);
  r.MaxVisibleRec = 8 + 100 * n;
  for (std::size_t i = 0; i < r.GUID.size(); ++i) r.GUID[i] = static_cast<std::uint8_t>(0x10 * n + i + 1);
  r.IntervSTAT = 9 + 100 * n;
  r.DivIntSTAT = 10 + 100 * n;
  r.NameLock = L"замок " + tag;
  r.AvtoOpenNewErr = 11 + 100 * n;
  r.AvtoCloseNewErr = 12 + 100 * n;
  r.AdrLift = 13 + 100 * n;
  r.DisGrad = 14 + 100 * n;
  r.DisServKey = 15 + 100 * n;
  r.EnableGCM = true;
  r.EnablePushNotify = true;
  r.EnableEmailNotify = true;
  r.EnablePOSTNotify = true;
  r.EnableTelegrNotify = true;
  r.TreePos = L"1,2,3," + tag;
  r.TabPos = L"4,5," + tag;
  r.LogPos = L"6,7," + tag;
  r.ColLog = L"8;9;" + tag;
  r.WindowPos = L"10,11,12," + tag;
  r.AlarmAdmin = 16 + 100 * n;
  r.CRC = 3000000000u + static_cast<std::uint32_t>(n);  // past the signed range
  r.TypProfil = 17 + 100 * n;
  r.DaySavCheck = 18 + 100 * n;
  r.DaySavEvents = 19 + 100 * n;
  r.DaySavVoice = 20 + 100 * n;
  r.DaySavStat = 21 + 100 * n;
  r.Providers = 22 + 100 * n;
  r.FirstTestMove = CRootB::TestMoveSpan(5 + n);
  r.SecondTestMove = CRootB::TestMoveSpan(19 + n);
}

auto Fields(const CRootB& r) {
  return std::make_tuple(r.Name, r.IdDB, r.TimeAsk, r.TimeDriv, r.TimeGGS, r.OnLift, r.LockOut, r.OnTimer,
                         r.Timer.Value(), r.MaxVisibleRec, r.GUID, r.IntervSTAT, r.DivIntSTAT, r.NameLock,
                         r.AvtoOpenNewErr, r.AvtoCloseNewErr, r.AdrLift, r.DisGrad, r.DisServKey, r.EnableGCM,
                         r.EnablePushNotify, r.EnableEmailNotify, r.EnablePOSTNotify, r.EnableTelegrNotify,
                         r.TreePos, r.TabPos, r.LogPos, r.ColLog, r.WindowPos, r.AlarmAdmin, r.CRC,
                         r.TypProfil, r.DaySavCheck, r.DaySavEvents, r.DaySavVoice, r.DaySavStat, r.Providers,
                         r.FirstTestMove.Value(), r.SecondTestMove.Value());
}

// A root with every field set, in a document of its own.
void Create(CRootB& root, std::int32_t n) {
  SetEveryField(root, n);
  root.XMLCreateDoc();
  root.XMLCreate();
}

std::wstring Text(const CRootB& root) { return root.m_document.Text(vexo::XmlLayout::Raw); }

constexpr wchar_t kDecl[] = L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n";

}  // namespace

// The structure file's "PULT", to the byte, and its load back: the answer time alone is always 1.
TEST(RootFields, EveryFieldIsSavedToTheByteAndLoadsBack) {
  WorkRoot root;
  Create(root, 0);
  const std::wstring saved = Text(root);
  EXPECT_EQ(
      saved,
      std::wstring(kDecl) +
          L"<PULT Name=\"Парк 0\" TimeAsk=\"2\" TimeDriv=\"3\" TimeGGS=\"4\" OnLift=\"5\" LockOut=\"6\" "
          L"OnTimer=\"7\" Timer=\"07:08:09\" MaxVisibleRec=\"8\" GUID=\"0403020106050807090A0B0C0D0E0F10\" "
          L"IntervSTAT=\"9\" DivIntSTAT=\"10\" NameLock=\"замок 0\" AvtoOpenNewErr=\"11\" "
          L"AvtoCloseNewErr=\"12\" AdrLift=\"13\" DisGrad=\"14\" DisServKey=\"15\" EnableGCM=\"1\" "
          L"EnablePushNotify=\"1\" EnableEmailNotify=\"1\" EnablePOSTNotify=\"1\" EnableTelegrNotify=\"1\" "
          L"TreePos=\"1,2,3,0\" TabPos=\"4,5,0\" LogPos=\"6,7,0\" ColLog=\"8;9;0\" WindowPos=\"10,11,12,0\" "
          L"AlarmAdmin=\"16\" CRC=\"3000000000\" TypProfil=\"17\" DaySavCheck=\"18\" DaySavEvents=\"19\" "
          L"DaySavVoice=\"20\" DaySavStat=\"21\" Providers=\"22\" FirstTestMove=\"5\" SecondTestMove=\"19\" "
          L"IdDB=\"1\"/>");

  WorkRoot loaded;
  loaded.XMLCreateDoc();
  loaded.XMLLoadText(saved);
  root.TimeAsk = 1;
  EXPECT_EQ(Fields(loaded), Fields(root));
}

// The form posted to the service keeps of the root's own attributes only its name, GUID and
// notification switches; the console's settings stay at home.
TEST(RootFields, TheServerFormLeavesTheConsolesSettingsOut) {
  WorkRoot working;
  SetEveryField(working, 0);
  CRootS server(&working);
  server.m_contentKind = CRootS::kStructure;
  ASSERT_TRUE(BuildFromStruct(working, server, nullptr, L"", {}, L"Иванов"));
  SetEveryField(server, 1);
  server.XMLCreateDoc();
  server.XMLCreate();
  EXPECT_EQ(Text(server), std::wstring(kDecl) +
                              L"<PULT ContentType=\"structure\" Name=\"Парк 1\" "
                              L"GUID=\"1413121116151817191A1B1C1D1E1F20\" EnablePushNotify=\"1\" "
                              L"EnableEmailNotify=\"1\" EnablePOSTNotify=\"1\" EnableTelegrNotify=\"1\" "
                              L"IdDB=\"101\"/>");
}

// After a load from the server the root takes the console's own settings from the local file and
// keeps the server's for the rest; its element is rewritten with them.
TEST(RootFields, TheMergeTakesTheLocalSettingsAndKeepsTheServersRest) {
  WorkRoot local, root;
  Create(local, 1);
  Create(root, 2);
  MergeGroupsAfterLoad(root, local);
  EXPECT_EQ(
      Text(root),
      std::wstring(kDecl) +
          L"<PULT Name=\"Парк 1\" TimeAsk=\"202\" TimeDriv=\"103\" TimeGGS=\"104\" OnLift=\"105\" "
          L"LockOut=\"106\" OnTimer=\"107\" Timer=\"08:09:10\" MaxVisibleRec=\"108\" "
          L"GUID=\"2423222126252827292A2B2C2D2E2F30\" IntervSTAT=\"209\" DivIntSTAT=\"210\" "
          L"NameLock=\"замок 2\" AvtoOpenNewErr=\"111\" AvtoCloseNewErr=\"112\" AdrLift=\"113\" "
          L"DisGrad=\"114\" DisServKey=\"115\" EnableGCM=\"1\" EnablePushNotify=\"1\" "
          L"EnableEmailNotify=\"1\" EnablePOSTNotify=\"1\" EnableTelegrNotify=\"1\" TreePos=\"1,2,3,1\" "
          L"TabPos=\"4,5,1\" LogPos=\"6,7,1\" ColLog=\"8;9;1\" WindowPos=\"10,11,12,1\" AlarmAdmin=\"216\" "
          L"CRC=\"3000000002\" TypProfil=\"217\" DaySavCheck=\"218\" DaySavEvents=\"219\" "
          L"DaySavVoice=\"220\" DaySavStat=\"221\" Providers=\"222\" FirstTestMove=\"7\" "
          L"SecondTestMove=\"21\" IdDB=\"201\"/>");
}
