/*
 * Checks what the application object ties together: a journal file that follows the console's
 * pause flag, and window locks that go through the shared lock timing and log. Each test builds a
 * CZarvoApp on the fixture's temporary folder.
 */
#include "console/shell/ZarvoApp.h"

#include "console/shell/tests/ShellFixture.h"
#include "platform/text/Text.h"

namespace {

class ZarvoAppTest : public shelltest::ShellTest {};

CJourRecord Record(std::int64_t key) {
  CJourRecord r;
  r.Key = key;
  return r;
}

// While paused, a Put may grow the file beyond 5001 records, here to 5002. The first Put after the
// pause trims it again, so the count falls to 5001 although a record was added.
TEST_F(ZarvoAppTest, TheJournalReadsTheConsolesPauseFlag) {
  CZarvoApp app({m_dir, {}});
  for (std::int64_t k = 1; k <= 5001; ++k) ASSERT_TRUE(app.m_jourFile.Put(Record(k)));
  app.SetJournalPaused(true);
  ASSERT_TRUE(app.m_jourFile.Put(Record(6000)));
  EXPECT_EQ(app.m_jourFile.GetCount(), 5002u);
  app.SetJournalPaused(false);
  ASSERT_TRUE(app.m_jourFile.Put(Record(6001)));
  EXPECT_EQ(app.m_jourFile.GetCount(), 5001u);
}

TEST_F(ZarvoAppTest, TheWindowLocksAreSeparateLocksThatStartFree) {
  shelltest::InstantSlices slices;
  CZarvoApp app({m_dir, slices.Timing()});
  struct Case {
    const wchar_t* name;
    vexo::Event& lock;
  };
  const Case cases[] = {{kLockDrivDlg, app.m_lockDrivDlg},
                        {kLockErrDlg, app.m_lockErrDlg},
                        {kLockPanoraDlg, app.m_lockPanoraDlg}};
  // No lock is released between the rows, so two names sharing one event would make the later row
  // time out.
  for (const auto& c : cases) {
    SCOPED_TRACE(vexo::ToUtf8(c.name));
    EXPECT_EQ(app.Lock(c.lock, c.name), vexo::LockResult::Taken);
  }
  // Each is held now; a second taker of one gives up under its name.
  EXPECT_EQ(app.Lock(app.m_lockErrDlg, kLockErrDlg), vexo::LockResult::Timeout);
  // Setting the event is how a holder gives the lock back; the next Lock can then take it.
  app.m_lockErrDlg.Set();
  EXPECT_EQ(app.Lock(app.m_lockErrDlg, kLockErrDlg), vexo::LockResult::Taken);
  logtest::WriteOut(app.m_log);
  const auto lines = logtest::Lines(logtest::ReadFile(m_dir / "LogZarvoBad" / "B0000001.Bad"));
  // An ASSERT, because lines[2] is read next.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[2].ends_with(" LockErrDlg - lock not taken")) << lines[2];
}

}  // namespace
