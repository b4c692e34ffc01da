// The rules of the saved-conversations list without widgets: the header table's rows, the
// lengths, the file name, the played mark and the commands over a recording owner.
#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "console/config/ConversationRows.h"

namespace {

using vexo::OleDate;

// A voice record's header as a message. A failed EXPECT marks the test but still returns the
// message.
CDispMsg Header(std::uint32_t id, OleDate start, std::uint32_t lift, std::uint32_t user,
                std::uint32_t frames) {
  CDispMsg m;
  EXPECT_TRUE(m.MakeVoiceRecord({id, start, lift, user, frames}));
  return m;
}

// The dialog as the list reaches it: it records what it is asked and fails a start when told.
class RecordingPlayer : public vexo::IConversationPlayer {
 public:
  bool Playing() const override { return playing; }
  bool Saving() const override { return saving; }
  void ShowPlayButton() override { calls.push_back(L"play button"); }
  void StartPlayer() override {
    // The throw comes before the call is recorded, so a failed start leaves no entry of its own;
    // the codes 2 and 5 return in the reported text.
    if (failStart) throw ErrorXML(L"PlayWav::Start waveOutOpen", 2);
    calls.push_back(L"player started");
  }
  void StartRecorder(const std::wstring& path) override {
    if (failStart) throw ErrorXML(L"SaveWav::Start CreateFile", 5);
    calls.push_back(L"recorder on " + path);
  }
  void Put(const CDispMsg& message) override {
    // The parse runs on a copy because the message arrives const.
    CDispMsg copy = message;
    CDispMsg::VoiceRecordCmd cmd;
    ASSERT_TRUE(copy.ParseVoiceRecordCmd(cmd));
    sent.push_back(cmd);
  }
  void ShowRunning(std::uint32_t frames, int timer) override {
    calls.push_back(L"running " + std::to_wstring(frames) + L" timer " + std::to_wstring(timer));
  }
  void ReportFailure(const std::wstring& text) override { calls.push_back(L"failure " + text); }

  bool playing = false, saving = false, failStart = false;
  std::vector<std::wstring> calls;
  std::vector<CDispMsg::VoiceRecordCmd> sent;
};

const OleDate kStart = OleDate::FromParts(2026, 12, 14, 9, 30, 0);

TEST(ConversationRows, LengthsCountTwelveHundredthsOfASecondAFrame) {
  struct Row {
    std::uint32_t frames;
    const wchar_t* text;
  };
  // 500 frames of 0.12 s are exactly 60 s; 499 give 59.88 s, cut to 59, not rounded. The last row
  // gives 515396075 s, whose computation in hundredths no longer fits 32 bits.
  const Row rows[] = {{0, L"00:00"},   {1, L"00:00"},      {9, L"00:01"},      {500, L"01:00"},
                      {499, L"00:59"}, {50000, L"100:00"}, {65536, L"131:04"}, {4294967295u, L"8589934:35"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.frames);
    EXPECT_EQ(vexo::VoiceLengthText(r.frames), r.text);
  }
}

TEST(ConversationRows, RowsComeNewestKeyFirstAndForeignEntriesAreSkipped) {
  vexo::VoiceAnswers table;
  table[3] = Header(3, kStart, 1234, 7, 500);
  table[10] = Header(10, kStart, 1234, 7, 1);
  // Entries 5, 6 and 4 must be dropped without ending the walk: an empty message, a record cut
  // short, and a message of another kind.
  table[5] = CDispMsg();  // empty
  CDispMsg cut;           // the frame count missing
  cut.Begin(CDispMsg::kTypeVoiceRecord);
  cut.PutU32(6);
  cut.PutTime(kStart);
  cut.PutU32(1234);
  cut.PutU32(7);
  table[6] = cut;
  CDispMsg other;
  other.MakeVoiceRecordCmd(4, 0);
  table[4] = other;
  const auto rows = vexo::VoiceRows(table);
  ASSERT_EQ(rows.size(), 2u);
  // Ordered by number, not by insertion: 10 comes before 3.
  EXPECT_EQ(rows[0].key, 10u);
  EXPECT_EQ(rows[1].key, 3u);
  EXPECT_EQ(vexo::VoiceStartText(rows[1].header.start), L"14.12.2026 09:30:00");
}

TEST(ConversationRows, TheOfferedFileNameHasTheLiftAndTheStart) {
  // The lift number is filled to seven digits; the start follows as two digits each of year,
  // month, day, hour, minute and second.
  EXPECT_EQ(vexo::VoiceFileName(1234, kStart), L"G0001234_261214093000.wav");
  EXPECT_EQ(vexo::VoiceFileName(7, OleDate::FromParts(2005, 1, 2, 3, 4, 5)), L"G0000007_050102030405.wav");
  EXPECT_EQ(vexo::VoiceSaveFilter(L"Звуковые файлы(*.wav)|*.wav||"), L"Звуковые файлы(*.wav)");
}

// pick is built before the constructor's body fills the table, so it has to look entries up in the
// table itself when asked.
class ConversationPickTest : public ::testing::Test {
 protected:
  ConversationPickTest() {
    table[20] = Header(20, kStart, 1234, 7, 70000);
    table[21] = Header(21, kStart, 99, 8, 10);
  }
  // For keys in the table only: an absent one would be inserted empty and the result dereferenced
  // without a header.
  bool Marked(std::uint32_t key) { return vexo::ReadVoiceHeader(table[key])->PlayedHere(); }

  vexo::VoiceAnswers table;
  RecordingPlayer owner;
  vexo::ConversationPick pick{table, owner};
};

TEST_F(ConversationPickTest, PlayMarksAsksForTheFramesAndShowsTheWholeCount) {
  ASSERT_TRUE(pick.Pick(20));
  pick.Play();
  // The whole list is compared, so the order counts too: the running display comes after the
  // player has started. 70000 frames would not fit 16 bits.
  EXPECT_EQ(owner.calls,
            (std::vector<std::wstring>{L"play button", L"player started", L"running 70000 timer 1"}));
  ASSERT_EQ(owner.sent.size(), 1u);
  // Second value 0 asks for playing, 1 for saving, as the save test shows.
  EXPECT_EQ(owner.sent[0], (CDispMsg::VoiceRecordCmd{20, 0}));
  EXPECT_TRUE(Marked(20));
  EXPECT_FALSE(Marked(21));
  // The rest of the header stays as it was.
  const auto h = vexo::ReadVoiceHeader(table[20]);
  // The mark is joined to the user number in one field, so the number must survive it.
  EXPECT_EQ(h->user, 7u | vexo::kPlayedMark);
  EXPECT_EQ(h->lift, 1234u);
  EXPECT_EQ(h->frames, 70000u);
  EXPECT_EQ(h->start, kStart);
}

TEST_F(ConversationPickTest, AFailedStartChangesNothingAndSendsNothing) {
  owner.failStart = true;
  ASSERT_TRUE(pick.PickForMenu(20));
  pick.Play();
  pick.SaveToFile(L"/tmp/x.wav");
  EXPECT_TRUE(owner.sent.empty());
  EXPECT_FALSE(Marked(20));
  // The play button, then one failure for each start.
  ASSERT_EQ(owner.calls.size(), 3u);
  // Only the beginning is compared, as the system's error text after the dash may differ.
  EXPECT_EQ(owner.calls[1].rfind(L"failure PlayWav::Start waveOutOpen: 2 (0x2) - ", 0), 0u) << owner.calls[1];
  EXPECT_EQ(owner.calls[2].rfind(L"failure SaveWav::Start CreateFile: 5 (0x5) - ", 0), 0u) << owner.calls[2];
}

TEST_F(ConversationPickTest, SavingUsesTheRightClickedConversation) {
  ASSERT_TRUE(pick.PickForMenu(20));
  EXPECT_EQ(pick.DefaultFileName(), L"G0001234_261214093000.wav");
  pick.SaveToFile(L"/data/G0001234_261214093000.wav");
  EXPECT_EQ(owner.calls,
            (std::vector<std::wstring>{L"play button", L"recorder on /data/G0001234_261214093000.wav",
                                       L"running 70000 timer 2"}));
  ASSERT_EQ(owner.sent.size(), 1u);
  EXPECT_EQ(owner.sent[0], (CDispMsg::VoiceRecordCmd{20, 1}));
  EXPECT_TRUE(Marked(20));
}

TEST_F(ConversationPickTest, NothingWithoutAPickAndNothingWhileBusy) {
  // No pick was made yet, so neither call reaches the owner.
  pick.Play();
  pick.SaveToFile(L"/tmp/x.wav");
  EXPECT_FALSE(pick.DefaultFileName());
  EXPECT_TRUE(owner.calls.empty());
  struct Row {
    const char* name;
    bool playing, saving;
  };
  for (const Row r : {Row{"playing", true, false}, Row{"saving", false, true}}) {
    SCOPED_TRACE(r.name);
    owner.playing = r.playing;
    owner.saving = r.saving;
    EXPECT_FALSE(pick.PickAndPlay(20));
    EXPECT_FALSE(pick.PickForMenu(21));
    EXPECT_TRUE(pick.Pick(21));  // picks, but offers no play button
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_TRUE(owner.sent.empty());
  }
  // Once idle again the same fixture works, so the refusals left nothing behind.
  owner.playing = owner.saving = false;
  EXPECT_FALSE(pick.Pick(99));  // no such entry
  EXPECT_TRUE(pick.PickAndPlay(21));
  EXPECT_EQ(owner.sent.at(0), (CDispMsg::VoiceRecordCmd{21, 0}));
}

}  // namespace
