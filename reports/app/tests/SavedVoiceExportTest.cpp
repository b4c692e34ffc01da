// The saved talks' export over talks in memory: the WAV file of each talk parsed back, the rows
// of the report, the stop and the failures.
#include "reports/app/SavedVoiceExport.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "console/config/tests/ReportReader.h"
#include "platform/audio/Wave.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "reports/app/tests/ReportPark.h"
#include "reports/app/tests/SavedVoiceTestSupport.h"

namespace {

using namespace vexo::tavrin;
namespace fs = std::filesystem;
using vexo::OleDate;

// Every test date falls in March 2026, so At(12, 9, 5, 7) is 12.03.2026 09:05:07 and shows up in a
// file name as 20260312_090507.
OleDate At(int day, int hour, int minute = 0, int second = 0) {
  return OleDate::FromParts(2026, 3, day, hour, minute, second);
}

using tavrin_test::Field;
using tavrin_test::FileBytes;
using tavrin_test::ToneFrames;

// Both methods return a reference to a member, so one lift's talks and one talk's frames can be
// read at a time; the next call of the same method restarts that reader.
struct MemoryTalks final : ITalkSources {
  struct Rows final : IRowSource<TalkHeader> {
    std::vector<TalkHeader> rows;
    std::size_t next = 0;
    bool Next(TalkHeader& row) override {
      if (next >= rows.size()) return false;
      row = rows[next++];
      return true;
    }
  };
  struct FrameRows final : IRowSource<StoredFrame> {
    const std::vector<StoredFrame>* frames = nullptr;
    std::size_t next = 0;
    // Runs before the frame is copied out, with its index counted from 0. Frames() does not clear
    // it, so a hook set before the run sees the frames of every talk.
    std::function<void(std::size_t)> onFrame;
    std::size_t failAt = SIZE_MAX;
    bool Next(StoredFrame& row) override {
      // Checked ahead of the end of the list. With failAt 4 the frames 0 to 3 are handed out and
      // the fifth call throws.
      if (next == failAt) throw ReportFailure(L"ERROR: connection lost");
      if (!frames || next >= frames->size()) return false;
      if (onFrame) onFrame(next);
      row = (*frames)[next++];
      return true;
    }
  };
  // The period and the minimum length are ignored, so talks shorter than the limit set in Run()
  // still reach the export.
  IRowSource<TalkHeader>& Talks(std::int32_t lift, const OleDate&, const OleDate&, int) override {
    rows = Rows{};
    rows.rows = talks[lift];
    return rows;
  }
  IRowSource<StoredFrame>& Frames(std::int32_t talk) override {
    // operator[] adds an empty list for a talk without frames, so such a talk reads as zero frames
    // and not as an error. Map entries stay in place when others are added, which keeps this
    // pointer good.
    frameRows.frames = &frames[talk];
    frameRows.next = 0;
    frameRows.failAt = failTalk == talk ? failAt : SIZE_MAX;
    return frameRows;
  }
  std::map<std::int32_t, std::vector<TalkHeader>> talks;
  std::map<std::int32_t, std::vector<StoredFrame>> frames;
  Rows rows;
  FrameRows frameRows;
  std::int32_t failTalk = -1;
  std::size_t failAt = SIZE_MAX;
};


struct Formed : IFormedReport {
  std::string bytes;
  std::wstring form, title;
  bool RunKolum(CReportData& data, const std::wstring& f, const std::wstring& t) override {
    // The data file is read inside the call, so the checks do not depend on it still being there
    // after the run.
    bytes = FileBytes(data.Path());
    form = f;
    title = t;
    return true;
  }
};

// RIFF, "WAVE", a 16-byte "fmt " chunk of 8000 Hz mono 16-bit PCM and the data chunk's size.
std::uint32_t CheckedDataBytes(const fs::path& p) {
  const std::string b = FileBytes(p);
  const auto u32 = [&](std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
  };
  // The reads below go up to byte 43 without a bounds check. A shorter file is recorded as a
  // failure and counts as 0 data bytes, because ASSERT macros cannot be used in a function that
  // returns a value.
  if (b.size() < 44) {
    ADD_FAILURE() << p << " is " << b.size() << " bytes";
    return 0;
  }
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  // The RIFF size leaves out its own tag and size field. For 26 stored frames the data is 49920
  // bytes, the file 49964 and this field 49956.
  EXPECT_EQ(u32(4), b.size() - 8);
  EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(16), 16u);
  EXPECT_EQ(u32(20), 0x00010001u);  // PCM, mono
  EXPECT_EQ(u32(24), 8000u);
  EXPECT_EQ(u32(28), 16000u);
  EXPECT_EQ(u32(32), 0x00100002u);  // align 2, 16 bits
  EXPECT_EQ(b.substr(36, 4), "data");
  // The data must run to the end of the file: 44 header bytes and no chunk after it.
  EXPECT_EQ(u32(40), b.size() - 44);
  return u32(40);
}

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory order is unspecified, so the names are sorted before they are compared. Folders and
  // leftover temporary files are listed too.
  std::sort(names.begin(), names.end());
  return names;
}

struct Export {
  // The variable is set for the whole process, so with two Exports alive the one built last
  // decides the runtime folder. The park holds two lifts, whose talks the tests store under keys 1
  // and 2.
  Export() {
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    tavrin_test::LoadPark(root, {{L"Д", L"Ленина", L"1", L"Л1", L"", 1, L"", L"", L""},
                                 {L"Д", L"Ленина", L"2", L"Л2", L"", 2, L"", L"", L""}});
  }
  // Done() is called only after the sink has seen the end of the run, and a refused start returns
  // before the wait because no run would end it. The member is declared before the logic that
  // refers to it, so it is destroyed after it.
  std::vector<ReportNotice> Run() {
    SavedVoiceMember member([this]() -> std::unique_ptr<ITalkSources> { return std::make_unique<Ref>(talks); },
                            folder.Path());
    member.SetMinSeconds(3);
    ReportDialogLogic logic(member, ReportFrameEnv{&root, &formed, &sink, nullptr});
    const auto refused = logic.Start({[](const CLiftB&) { return true; }, {}, At(10, 0), At(20, 0), false});
    EXPECT_FALSE(refused);
    if (refused) return {};
    EXPECT_TRUE(sink.WaitDone());
    return logic.Done();
  }
  configtest::Report Report() const { return configtest::ReadReport(formed.bytes); }
  // The sources hand out the test's talks; the worker owns the wrapper.
  struct Ref final : ITalkSources {
    explicit Ref(MemoryTalks& t) : t(t) {}
    IRowSource<TalkHeader>& Talks(std::int32_t l, const OleDate& a, const OleDate& b, int s) override {
      return t.Talks(l, a, b, s);
    }
    IRowSource<StoredFrame>& Frames(std::int32_t talk) override { return t.Frames(talk); }
    // A reference and not a copy: hooks and failures set on the test's talks act during the run,
    // and the talks must outlive it.
    MemoryTalks& t;
  };
  vexo::test::TempDir runtime, folder;
  tavrin_test::ReportRoot root;
  tavrin_test::WaitingSink sink;
  Formed formed;
  MemoryTalks talks;
};


TEST(SavedVoiceExport, EachTalkIsAWholeWavFileAndARow) {
  Export e;
  // The third value is the number of stored frames. Talks 7 and 8 begin in the same second, so
  // only the talk number keeps their file names apart; talk 8 has no frames at all.
  e.talks.talks[1] = {{7, At(12, 9, 5, 7), 26, L"Петрова"}, {8, At(12, 9, 5, 7), 0, L"Иванов"}};
  e.talks.talks[2] = {{9, At(13, 23, 59, 59), 5, L"Петрова"}};
  e.talks.frames[7] = ToneFrames(26);
  e.talks.frames[9] = ToneFrames(5, 5);
  EXPECT_TRUE(e.Run().empty());
  EXPECT_EQ(e.formed.form, L"SavedVoice");
  const auto posted = e.sink.Posted();
  // Two lifts give two progress posts and one final post. Posting for each of the three talks
  // would make four.
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted[0], (std::pair<std::uint32_t, std::uintptr_t>{32775, 1})) << "lifts count from 1";
  EXPECT_EQ(posted[1], (std::pair<std::uint32_t, std::uintptr_t>{32775, 2}));
  EXPECT_EQ(posted[2].first, 32776u);
  EXPECT_EQ(e.formed.title, L"Переговоры диспетчеров");
  const auto r = e.Report();
  EXPECT_EQ(r.document.at(4).at(0), L"3");
  EXPECT_EQ(r.document.at(13).at(0), vexo::FromUtf8(e.folder.Path().string()) + L"/");
  EXPECT_EQ(Field(r, 1), (std::vector<std::wstring>{L"1", L"2", L"3"}));
  EXPECT_EQ(Field(r, 3), (std::vector<std::wstring>{L"12.03.2026 09:05:07", L"12.03.2026 09:05:07",
                                                    L"13.03.2026 23:59:59"}));
  // A stored frame lasts 0.12 s and the seconds are cut down: 26 frames are 3.12 s and give 3, 5
  // frames are 0.6 s and give 0.
  EXPECT_EQ(Field(r, 4), (std::vector<std::wstring>{L"3", L"0", L"0"}));
  const std::vector<std::wstring> names{L"W0000007_20260312_090507.wav", L"W0000008_20260312_090507.wav",
                                        L"W0000009_20260313_235959.wav"};
  EXPECT_EQ(Field(r, 5), names);
  EXPECT_EQ(Field(r, 6), (std::vector<std::wstring>{L"Петрова", L"Иванов", L"Петрова"}));
  EXPECT_EQ(r.items.back().fields.at(10).at(0), L"3");
  EXPECT_EQ(Listing(e.folder.Path()).size(), 3u) << "no temporary file is left";

  // One stored frame decodes to 960 samples of 2 bytes, 1920 bytes. A talk without frames still
  // gets a file, made of the header alone.
  const struct {
    const char* name;
    std::size_t file;
    std::uint32_t bytes;
  } cases[] = {{"26 stored frames", 0, 26 * 1920}, {"no frames", 1, 0}, {"non-speech frames", 2, 5 * 1920}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = e.folder.Path() / vexo::ToUtf8(names[c.file]);
    EXPECT_EQ(CheckedDataBytes(p), c.bytes);
    const auto sound = vexo::ReadWaveFile(p);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->Frames(), c.bytes / 2);
  }
  // A frame that is not speech plays as near-silence; the tone decodes loud.
  const auto quiet = vexo::ReadWaveFile(e.folder.Path() / vexo::ToUtf8(names[2]));
  const auto loud = vexo::ReadWaveFile(e.folder.Path() / vexo::ToUtf8(names[0]));
  // Joins each low and high byte and casts to 16 bits to restore the sign, then keeps the largest
  // magnitude. The offset is in bytes, so it must be even.
  const auto peak = [](const vexo::WaveSound& s, std::size_t from) {
    int m = 0;
    for (std::size_t i = from; i + 1 < s.samples.size(); i += 2)
      m = std::max(m, std::abs(int(std::int16_t(s.samples[i] | s.samples[i + 1] << 8))));
    return m;
  };
  // Both sounds can be dereferenced because the loop above has already read the same files, and
  // its ASSERT would have ended the test.
  EXPECT_LE(peak(*quiet, 0), 6);
  // Skips the first four stored frames, 0.48 s, so the check does not rest on how the decoder
  // starts up.
  EXPECT_GT(peak(*loud, 1920 * 4), 1000);
}

TEST(SavedVoiceExport, TheSameTalkAgainOverwritesItsFile) {
  Export e;
  e.talks.talks[1] = {{7, At(12, 9), 3, L"Петрова"}};
  e.talks.frames[7] = ToneFrames(3);
  e.Run();
  // The second version is shorter on purpose: 1920 bytes against 5760. Writing over the old file
  // without cutting it would leave the old tail and fail the size check.
  e.talks.frames[7] = ToneFrames(1);
  Export again;
  // The copied reader still points at the first export's frames until Frames() is called, which
  // sets it to this copy's own map.
  again.talks = e.talks;
  // The second export writes into the first one's folder.
  SavedVoiceMember member(
      [&]() -> std::unique_ptr<ITalkSources> { return std::make_unique<Export::Ref>(again.talks); },
      e.folder.Path());
  ReportDialogLogic logic(member, ReportFrameEnv{&again.root, &again.formed, &again.sink, nullptr});
  ASSERT_FALSE(logic.Start({[](const CLiftB&) { return true; }, {}, At(10, 0), At(20, 0), false}));
  ASSERT_TRUE(again.sink.WaitDone());
  logic.Done();
  EXPECT_EQ(Listing(e.folder.Path()), std::vector<std::string>{"W0000007_20260312_090000.wav"});
  EXPECT_EQ(CheckedDataBytes(e.folder.Path() / "W0000007_20260312_090000.wav"), 1920u);
}

TEST(SavedVoiceExport, StopInTheFirstLiftFormsTheTalksWrittenSoFar) {
  Export e;
  e.talks.talks[1] = {{7, At(12, 9), 10, L"Петрова"}, {8, At(12, 10), 10, L"Петрова"}};
  e.talks.talks[2] = {{9, At(12, 11), 10, L"Петрова"}};
  for (int t : {7, 8, 9}) e.talks.frames[t] = ToneFrames(10);
  // The stop comes while the first talk's fourth frame is read.
  SavedVoiceMember member(
      [&]() -> std::unique_ptr<ITalkSources> { return std::make_unique<Export::Ref>(e.talks); }, e.folder.Path());
  ReportDialogLogic logic(member, ReportFrameEnv{&e.root, &e.formed, &e.sink, nullptr});
  // Set after the logic exists, since it captures it, and before Start, since the run reads it.
  // The fourth frame is still handed out after the stop, which gives the 4 * 1920 bytes below.
  e.talks.frameRows.onFrame = [&](std::size_t n) {
    if (n == 3) logic.Abort();
  };
  ASSERT_FALSE(logic.Start({[](const CLiftB&) { return true; }, {}, At(10, 0), At(20, 0), false}));
  ASSERT_TRUE(e.sink.WaitDone());
  // A stop is not a failure: it leaves no notice and shows only in the outcome. Talk 8 and the
  // second lift are not begun.
  EXPECT_TRUE(logic.Done().empty());
  EXPECT_TRUE(logic.Outcome().aborted);
  const auto r = e.Report();
  EXPECT_EQ(Field(r, 5), std::vector<std::wstring>{L"W0000007_20260312_090000.wav"});
  EXPECT_EQ(r.items.back().fields.at(10).at(0), L"1");
  EXPECT_EQ(Listing(e.folder.Path()), std::vector<std::string>{"W0000007_20260312_090000.wav"});
  EXPECT_EQ(CheckedDataBytes(e.folder.Path() / "W0000007_20260312_090000.wav"), 4 * 1920u)
      << "the file holds what was decoded, with its true sizes";
}

TEST(SavedVoiceExport, ADatabaseFailureLeavesNoFileAndMarksTheReportIncomplete) {
  Export e;
  e.talks.talks[1] = {{7, At(12, 9), 10, L"Петрова"}, {8, At(12, 10), 10, L"Петрова"}};
  e.talks.frames[7] = ToneFrames(10);
  e.talks.frames[8] = ToneFrames(10);
  // Talk 8 fails on its fifth frame, when four have already been read. Unlike a stop, this must
  // discard the partial talk, while the finished file of talk 7 stays.
  e.talks.failTalk = 8;
  e.talks.failAt = 4;
  const auto notices = e.Run();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, L"ERROR: connection lost");
  EXPECT_TRUE(notices[0].error);
  EXPECT_EQ(e.formed.title, L"Переговоры диспетчеров (Отчет неполный)");
  const auto r = e.Report();
  EXPECT_EQ(r.items.back().fields.at(51).at(0).find(L"Отчет неполный"), 0u);
  EXPECT_EQ(Listing(e.folder.Path()), std::vector<std::string>{"W0000007_20260312_090000.wav"})
      << "the talk whose frames failed has no file, not even a temporary one";
}

TEST(SavedVoiceExport, AFileThatCannotBeMadeGivesAnErrorRowAndTheExportGoesOn) {
  Export e;
  e.talks.talks[1] = {{7, At(12, 9), 2, L"Петрова"}, {8, At(12, 10), 2, L"Петрова"}};
  e.talks.frames[7] = ToneFrames(2);
  e.talks.frames[8] = ToneFrames(2);
  // The talk's file name is taken by a folder: the rename into place fails.
  fs::create_directory(e.folder.Path() / "W0000007_20260312_090000.wav");
  // The inner folder keeps the obstacle from being removed as an empty folder.
  fs::create_directory(e.folder.Path() / "W0000007_20260312_090000.wav" / "x");
  // A file error is told in a row of the report and not as a notice, unlike a database failure.
  EXPECT_TRUE(e.Run().empty());
  const auto r = e.Report();
  const std::vector<std::wstring> five = Field(r, 5);
  // Two talks give three values: the name of talk 7, the error text in a record after it, and the
  // name of talk 8.
  ASSERT_EQ(five.size(), 3u);
  EXPECT_EQ(five[0], L"W0000007_20260312_090000.wav");
  EXPECT_EQ(five[1].find(L"WAV rename"), 0u) << vexo::ToUtf8(five[1]);
  EXPECT_EQ(five[2], L"W0000008_20260312_100000.wav");
  // Field() passes over records without the tag, so the missing number of the error row leaves 1
  // and 2.
  EXPECT_EQ(Field(r, 1), (std::vector<std::wstring>{L"1", L"2"})) << "the error row is not counted";
  EXPECT_EQ(CheckedDataBytes(e.folder.Path() / "W0000008_20260312_100000.wav"), 2 * 1920u);
  // The two entries are the blocking folder and the file of talk 8.
  EXPECT_EQ(Listing(e.folder.Path()).size(), 2u) << "no temporary file is left";
}

TEST(SavedVoiceExport, NamesAndLengths) {
  EXPECT_EQ(TalkFileName(1234567, At(1, 0)), L"W1234567_20260301_000000.wav");
  EXPECT_NE(TalkFileName(1, At(1, 0)), TalkFileName(2, At(1, 0)));
  // 25 frames of 0.12 s are exactly 3 s and must not fall to 2; 24 frames are 2.88 s and are cut
  // to 2.
  EXPECT_EQ(TalkSeconds(25), 3);
  EXPECT_EQ(TalkSeconds(24), 2);
  EXPECT_EQ(SavedVoiceFields(0, "/a/b")[1].second, L"/a/b/");
}

}  // namespace
