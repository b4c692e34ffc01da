// The saved talks' export over the journal's talks on the test server: headers on the first
// connection, frames on the second while the headers' cursor is open, the files parsed back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "console/config/tests/ReportReader.h"
#include "platform/audio/Wave.h"
#include "platform/testsupport/RunProgram.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "reports/app/SavedVoiceExport.h"
#include "reports/app/tests/ReportPark.h"
#include "reports/app/tests/SavedVoiceTestSupport.h"
#include "reports/data/SDBConnect.h"
#include "reports/data/testsupport/PgServer.h"
#include "reports/data/testsupport/RecordingApp.h"
#include "reports/data/testsupport/SchemaSql.h"
#include "reports/data/testsupport/SelectionFixture.h"

namespace {

using namespace vexo::tavrin;
using reports_test::TheServer;
namespace fs = std::filesystem;
using tavrin_test::Field;

// Two digits for each byte, with a leading zero (5 gives "05"), so a frame becomes 192 digits that
// the SQL function decode turns back into 96 bytes.
std::string Hex(const std::array<std::uint8_t, 96>& frame) {
  std::string out;
  for (std::uint8_t b : frame) out += vexo::ToUtf8(vexo::Format(L"%02x", int(b)));
  return out;
}

// Lift 4's talks: 26 frames of tone (3 s), 24 frames (2 s), one of no stored frames and one of
// another lift; talk 5 starts in the same second as talk 1.
bool MakeTalks(const std::string& database) {
  // A HdrVoice row gives the talk, its lift, the user, the start and the number of frames. Talk 3
  // promises 0 frames and gets none below.
  std::string rows =
      "insert into UserDisp (CodUser, Name) values (1, 'Петрова'), (2, 'Иванов');"
      "insert into HdrVoice values (1, 4, 1, '2026-03-12 09:05:07', 26), (2, 4, 2, '2026-03-12 10:00:00', 24),"
      "(3, 4, 2, '2026-03-12 11:00:00', 0), (4, 5, 1, '2026-03-12 12:00:00', 26),"
      "(5, 4, 2, '2026-03-12 09:05:07', 26);";
  // The rows go in backwards: n = 0 stores frame 26 and n = 25 stores frame 1, each number k
  // holding frames[k - 1]. An export that took the rows as stored would play them in reverse. Talk
  // 2 stops at n = 23, so it has the numbers 26 down to 3 and lacks the two quiet frames at the
  // front.
  const auto frames = tavrin_test::ToneFrames(26, 2);
  for (int talk : {1, 2, 4, 5})
    for (int n = 0; n < (talk == 2 ? 24 : 26); ++n)
      rows += "insert into FrameVoice values (" + std::to_string(talk) + ", " + std::to_string(26 - n) +
              ", decode('" + Hex(frames[25 - n]) + "', 'hex'));";
  // The database has to exist before the second call can connect to it, hence two calls in this
  // order. With the role set first, the tables belong to vexo.
  return TheServer().Psql("create database " + database + " owner vexo;") &&
         TheServer().Psql("set role vexo;" + reports_test::JournalSchemaSql() + rows, database);
}


// The data file, and the report Kolum forms of it with the form from resources/forms.
struct Formed : IFormedReport {
  std::string bytes;
  std::wstring formed;
  // Keeps the data file's bytes and runs Kolum on that file, with the result written beside it. A
  // non-zero exit code is recorded as a test failure with the program's output, and the report
  // still ends normally.
  bool RunKolum(CReportData& data, const std::wstring& form, const std::wstring&) override {
    bytes = tavrin_test::FileBytes(data.Path());
    const fs::path out = data.Path().parent_path() / "formed.txt";
    const auto r = vexo::test::RunProgram(std::string(VEXO_BINARY_DIR) + "/printforms/generator/Kolum",
                                          {"-o" + out.string(), "-i" + data.Path().string(),
                                           "-p" + std::string(VEXO_SOURCE_DIR) + "/resources/forms", "-b" + vexo::ToUtf8(form), "-w"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::string b = tavrin_test::FileBytes(out);
    std::u16string units;
    // Kolum's text is read as UTF-16 with the low byte first, after the two bytes at the front
    // where the byte order mark stands. The bytes 1F 04 give 0x041F, "П". The casts to unsigned
    // char keep bytes from 0x80 up from being sign-extended into the other half; an odd last byte
    // is dropped.
    for (std::size_t i = 2; i + 1 < b.size(); i += 2)
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(b[i]) | (static_cast<unsigned char>(b[i + 1]) << 8)));
    formed = vexo::FromUtf16(units);
    return true;
  }
};


// The surroundings of one or more exports: connections, park, sink and target folder stay the same
// between calls of Export, while the report member and the logic are new for each call.
struct TalkRun {
  explicit TalkRun(const wchar_t* database = L"vexotalks") {
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    for (SDBConnect* c : {&first, &second})
      EXPECT_TRUE(c->SetConnectParams(TheServer().Server(), TheServer().Role(), TheServer().Password(), L"Tavrin",
                                      L"pc", database, L"PostgreSQL Unicode"));
    // The park holds lift 4 alone, so talk 4, which belongs to lift 5, must not appear in an
    // export.
    tavrin_test::LoadPark(root, {{L"Д", L"Ленина", L"1", L"Л4", L"", 4, L"", L"", L""}});
  }
  configtest::Report Export(int minSeconds, vexo::OleDate from = vexo::OleDate::FromParts(2026, 3, 12),
                            vexo::OleDate to = vexo::OleDate::FromParts(2026, 3, 12)) {
    // The member is declared before the logic that refers to it and so outlives it. The files go
    // to a folder owned by TalkRun, where the tests can open them after Export has returned.
    SavedVoiceMember member([this] { return MakeJournalTalkSources(&first, &second); }, folder.Path());
    member.SetMinSeconds(minSeconds);
    ReportDialogLogic logic(member, ReportFrameEnv{&root, &formed, &sink, nullptr});
    // Start returns a value only when it refuses, so an empty result means that the worker is
    // running.
    EXPECT_FALSE(logic.Start({[](const CLiftB&) { return true; }, {}, from, to, false}));
    EXPECT_TRUE(sink.WaitDone());
    EXPECT_TRUE(logic.Done().empty());
    return configtest::ReadReport(formed.bytes);
  }
  reports_test::RecordingApp app{true};
  vexo::test::TempDir runtime, folder;
  SDBConnect first{0}, second{1};
  tavrin_test::ReportRoot root;
  tavrin_test::WaitingSink sink;
  Formed formed;
};

TEST(SavedVoiceOnTheJournal, TalksOfTheMinimumLengthBecomeWavFiles) {
  ASSERT_TRUE(TheServer().Started());
  ASSERT_TRUE(MakeTalks("vexotalks"));
  TalkRun run;
  // A frame is 960 samples at 8000 a second, or 0.12 s. The 26 frames last 3.12 s and pass the
  // minimum of 3, while 24 frames last 2.88 s and do not.
  const auto r = run.Export(3);
  // Talks 1 and 5 start in the same second, so only the talk number in front keeps their file
  // names apart.
  EXPECT_EQ(Field(r, 5), (std::vector<std::wstring>{L"W0000001_20260312_090507.wav", L"W0000005_20260312_090507.wav"}))
      << "the talk of 24 frames is shorter than 3 s; lift 5 is not chosen";
  EXPECT_EQ(Field(r, 4), (std::vector<std::wstring>{L"3", L"3"}));
  EXPECT_EQ(Field(r, 6), (std::vector<std::wstring>{L"Петрова", L"Иванов"}));
  EXPECT_NE(run.formed.formed.find(L"W0000005_20260312_090507.wav"), std::wstring::npos) << vexo::ToUtf8(run.formed.formed);
  EXPECT_NE(run.formed.formed.find(L"Всего разговоров:"), std::wstring::npos);
  const auto sound = vexo::ReadWaveFile(run.folder.Path() / "W0000001_20260312_090507.wav");
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->rate, 8000u);
  EXPECT_EQ(sound->Frames(), 26u * 960);
  // The frames come in their order: the two non-speech ones first, near-silent.
  int quiet = 0, loud = 0;
  // Each sample is two bytes, low byte first. The first 2 * 1920 bytes are the two quiet frames of
  // 960 samples; their peak goes to quiet and the peak of the rest to loud. Frames written in the
  // wrong order would bring tone into the quiet part.
  for (std::size_t i = 0; i + 1 < sound->samples.size(); i += 2) {
    const int v = std::abs(int(std::int16_t(sound->samples[i] | sound->samples[i + 1] << 8)));
    (i < 2 * 1920 ? quiet : loud) = std::max(i < 2 * 1920 ? quiet : loud, v);
  }
  EXPECT_LE(quiet, 6);
  EXPECT_GT(loud, 1000);

  // With a minimum of 0 the talks come by start time, 1, 5, 2 and 3, and the lengths are whole
  // seconds cut down: 3.12 gives 3 and 2.88 gives 2.
  const auto all = run.Export(0);
  EXPECT_EQ(Field(all, 4), (std::vector<std::wstring>{L"3", L"3", L"2", L"0"}));
  // A talk without frames still gets a valid file, with a header and no samples.
  const auto empty = vexo::ReadWaveFile(run.folder.Path() / "W0000003_20260312_110000.wav");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Frames(), 0u);
  // A 44-byte header and 24 frames of 1920 bytes make 46124 bytes.
  EXPECT_EQ(fs::file_size(run.folder.Path() / "W0000002_20260312_100000.wav"), 44u + 24 * 1920);
}

std::string Output(const std::string& program, const std::vector<std::string>& args) {
  return vexo::test::RunProgram(program, args).out;
}

TEST(SavedVoiceOnTheJournal, TheSimulatorsSeededTalksBecomeWavFiles) {
  ASSERT_TRUE(TheServer().Started());
  ASSERT_TRUE(reports_test::MakeJournalFixture("vexotalkseed"));
  TalkRun run(L"vexotalkseed");
  const std::string sim = std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_ParkSim";
  const std::string park = (run.folder.Path() / "park.xml").string();
  Output(sim, {"park", "--out", park, "--lifts", "5", "--streets", "1"});
  const std::string sql = Output(sim, {"seed", "--park", park, "--lifts", "5", "--days", "1"});
  ASSERT_NE(sql.find("insert into HdrVoice"), std::string::npos);
  ASSERT_TRUE(TheServer().Psql(sql, "vexotalkseed"));
  // The simulator's park is loaded in place of the single lift from the constructor, so the report
  // asks for the lifts that were seeded.
  run.root.XMLCreateDoc();
  run.root.XMLLoadText(vexo::FromUtf8(tavrin_test::FileBytes(park)));
  // The park file was written to the export's own folder and is removed once loaded, before the
  // sound files arrive there.
  fs::remove(park);
  const vexo::OleDate today = vexo::OleDate::Now();
  const auto r = run.Export(3, vexo::OleDate(today.Value() - 1), today);
  // The number of lifts is counted in the loaded park by the same gathering with no lift left out,
  // so the check does not rest on the 5 asked for above.
  const std::size_t lifts = GatherLifts(run.root, [](const CLiftB&) { return true; }, {}).lifts.size();
  ASSERT_GT(lifts, 0u);
  EXPECT_EQ(Field(r, 4).size(), 2 * lifts) << "two talks of each lift last 3 s or more";
  for (const std::wstring& name : Field(r, 5)) {
    const auto sound = vexo::ReadWaveFile(run.folder.Path() / vexo::ToUtf8(name));
    ASSERT_TRUE(sound) << vexo::ToUtf8(name);
    // The lengths that may occur are 26 frames, 3.12 s, and 60 frames, 7.2 s.
    EXPECT_TRUE(sound->Frames() == 26u * 960 || sound->Frames() == 60u * 960);
  }
}

}  // namespace
