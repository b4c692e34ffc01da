/*
 * Tests the update log through its files and its memory of recent lines. The fixture supplies a
 * scratch folder and a fixed clock, so every expected line starts with a known stamp. Tests that
 * check the file log some lines, end the log by Stop or by destroying it, and only then read the
 * file, because lines pass through a queue to a writer. The cases cover the choice of file, long
 * lines, error texts, threads, masking and the drain at the end.
 */
#include "update/service/lib/BadLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <iterator>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/link/testsupport/LogTestSupport.h"
#include "platform/errors/SystemError.h"
#include "platform/text/Text.h"

namespace vexo::renovo {
namespace {

using logtest::Lines;
using logtest::ReadFile;

// What the log prints for the fixed time, with the blank before the text: 20 characters in all.
constexpr char kStamp[] = "05.03.2024 07:08.09 ";

// The log is given the parent folder, while its files are expected in "BadUpdate" below it, which
// the fixture creates beforehand.
class BadLogTest : public logtest::LogFolder {
 protected:
  void SetUp() override {
    LogFolder::SetUp();
    m_folder = m_dir / "BadUpdate";
    std::filesystem::create_directory(m_folder);
  }
  std::unique_ptr<CBadLog> MakeLog() {
    auto log = std::make_unique<CBadLog>(m_dir);
    // The clock is set before any test calls Start, so the first line already carries the fixed
    // stamp.
    log->SetClock(logtest::FixedTime);
    return log;
  }
  std::filesystem::path File(int n) const {
    char name[32];
    // The number is padded to seven digits: 7 gives "B0000007.Bad".
    std::snprintf(name, sizeof name, "B%07d.Bad", n);
    return m_folder / name;
  }
  std::filesystem::path m_folder;
};

TEST_F(BadLogTest, StartsOnTheNewestFileOrCreatesNumberOne) {
  struct Case {
    const char* name;
    std::vector<int> present;
    int written;
  };
  // 7 is neither the first nor the last file made, so the highest number must decide, not the
  // order of creation.
  for (const Case& c : {Case{"no files", {}, 1}, Case{"newest is 7", {2, 7, 5}, 7}}) {
    SCOPED_TRACE(c.name);
    for (int n : c.present) logtest::WriteFile(File(n), "old\r\n");
    {
      auto log = MakeLog();
      ASSERT_TRUE(log->Start());
      log->Log(L"Start");
      log->Stop();
    }
    const auto lines = Lines(ReadFile(File(c.written)));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::string(kStamp) + "Start");
    // An existing file holds one old line, so two lines show that the log appended to it instead
    // of starting it anew.
    EXPECT_EQ(lines.size(), c.present.empty() ? 1u : 2u);
    // Gives the next case an empty folder. The SetUp after the last case leaves one for the
    // framework's own TearDown.
    TearDown();
    SetUp();
  }
}

TEST_F(BadLogTest, WritesUtf8LinesWholeWhateverTheirLength) {
  const std::wstring cyrillic = L"Обновление завершено";
  std::wstring longLine;
  for (int i = 0; i < 5000; ++i) longLine += wchar_t(L'a' + i % 26);
  // The last letter takes two bytes in UTF-8, so a line cut short or split within a character
  // would show in the comparison.
  longLine += L"Я";
  {
    // Stop is not called here: destroying the log must be enough to get both lines into the file.
    auto log = MakeLog();
    ASSERT_TRUE(log->Start());
    log->Log(cyrillic);
    log->Log(longLine);
  }
  const auto lines = Lines(ReadFile(File(1)));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], kStamp + ToUtf8(cyrillic));
  EXPECT_EQ(lines[1], kStamp + ToUtf8(longLine));
}

TEST_F(BadLogTest, LogErrorAddsTheCodeAndTheSystemTextExceptForAnInterruptedCall) {
  struct Case {
    const char* name;
    std::int32_t code;
    std::wstring kept;  // also the file's line, unless the code is the interrupted call's
  };
  const Case cases[] = {
      {"no code", 0, L"Open"},
      {"code 5", 5, L"Open: 5 (0x5) - " + SystemErrorText(5)},
      {"access denied", static_cast<std::int32_t>(kSystemErrorAccessDenied),
       L"Open: 13 (0xd) - " + SystemErrorText(kSystemErrorAccessDenied)},
      {"interrupted call", CBadLog::kInterrupted, L"Open: 10004 (0x2714) - " + SystemErrorText(10004)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto log = MakeLog();
      ASSERT_TRUE(log->Start());
      log->LogError(L"Open", c.code);
      log->Log(L"next");
      log->Stop();
      // The interrupted call's error is still among the last lines, although the file leaves it
      // out. The lines can also be read after Stop.
      EXPECT_EQ(log->GetLastLines(), c.kept + L" next");
    }
    const auto lines = Lines(ReadFile(File(1)));
    std::vector<std::string> expected;
    if (c.code != CBadLog::kInterrupted) expected.push_back(kStamp + ToUtf8(c.kept));
    expected.push_back(std::string(kStamp) + "next");
    EXPECT_EQ(lines, expected);
    // A line break within the system's text would split one entry over two lines of the file.
    EXPECT_EQ(c.kept.find(L'\n'), std::wstring::npos);
    TearDown();
    SetUp();
  }
  // The expected texts above are built with the same function, so they would match even if it
  // returned nothing; this rules that out.
  EXPECT_NE(SystemErrorText(kSystemErrorAccessDenied), L"");
}

TEST_F(BadLogTest, LastLinesAreTheNewestFiveShortOnesAndAreForgotten) {
  // The log is never started, so the last lines must be kept without a file or a running writer.
  auto log = MakeLog();
  for (const wchar_t* text : {L"one", L"two", L"three", L"four", L"five", L"six"}) log->Log(text);
  // Six texts went in, so "one" has dropped out. Reading also empties the store, as the second
  // call shows.
  EXPECT_EQ(log->GetLastLines(), L"two three four five six");
  EXPECT_EQ(log->GetLastLines(), L"");

  log->Log(L"short");
  // The two lengths fix the limit: 200 characters are left out of the last lines, 199 are kept.
  log->Log(std::wstring(200, L'x'));
  log->Log(std::wstring(199, L'y'));
  EXPECT_EQ(log->GetLastLines(), L"short " + std::wstring(199, L'y'));
}

TEST_F(BadLogTest, LinesFromManyThreadsAllReachTheFileAndTheKeptOnesAreTheirs) {
  constexpr int kThreads = 8, kEach = 12;  // 96 lines: within the queue's room
  std::wstring last;
  {
    auto log = MakeLog();
    ASSERT_TRUE(log->Start());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) log->Log(L"t" + std::to_wstring(t) + L"-" + std::to_wstring(i));
      });
    for (auto& thread : threads) thread.join();
    // Read after the joins, when every line has been logged and the kept ones can no longer
    // change.
    last = log->GetLastLines();
  }
  const auto lines = Lines(ReadFile(File(1)));
  EXPECT_EQ(lines.size(), std::size_t(kThreads * kEach));
  std::wistringstream words(last);
  // The kept lines come joined by blanks. The logged texts contain none, so splitting at white
  // space gives them back whole.
  std::vector<std::wstring> kept{std::istream_iterator<std::wstring, wchar_t>(words), {}};
  ASSERT_EQ(kept.size(), CBadLog::kLastLines);
  // The order among threads is not fixed, so the test asks only that each kept line is also in the
  // file.
  for (const auto& text : kept)
    EXPECT_NE(std::find(lines.begin(), lines.end(), kStamp + ToUtf8(text)), lines.end()) << ToUtf8(text);
}

TEST_F(BadLogTest, TheSecretNeverReachesTheFileOrTheLastLines) {
  const std::wstring guid = L"0123456789ABCDEF0123456789ABCDEF";
  {
    auto log = MakeLog();
    ASSERT_TRUE(log->Start());
    log->SetSecret(guid);
    // The secret was set in capitals; the lower-case spelling must be masked as well.
    log->Log(L"key 0123456789abcdef0123456789abcdef in lower case");
    log->LogError(L"request " + guid, 5);
    // 'AB12' is not the secret that was set, so only the masking of guid attributes can hide it.
    log->LogConfig(L"generate config: ", L"<?xml version=\"1.0\"?><Renovo HourStart=\"-1\" guid = 'AB12'/>");
    // The configuration line is missing here although it is shorter than 200 characters, while the
    // file is checked for it below: LogConfig writes without adding to the last lines.
    EXPECT_EQ(log->GetLastLines(),
              L"key ******** in lower case request ********: 5 (0x5) - " + SystemErrorText(5));
  }
  const std::string text = ReadFile(File(1));
  EXPECT_EQ(text.find("0123456789"), std::string::npos);
  EXPECT_EQ(text.find("AB12"), std::string::npos);
  EXPECT_NE(text.find("generate config: <?xml version=\"1.0\"?><Renovo HourStart=\"-1\" guid = '********'/>"),
            std::string::npos);
}

TEST(MaskGuidAttributes, MasksOnlyTheValuesOfGuidAttributes) {
  struct Case {
    const char* name;
    const wchar_t* text;
    const wchar_t* masked;
  };
  // The last two rows are the limits of the match: a name that merely ends in GUID, and the word
  // without a value after it, must come through unchanged. The quote style and the blanks around
  // "=" are kept too.
  const Case cases[] = {
      {"double quotes", L"<Renovo GUID=\"00FF\" NameSoft=\"x\"/>",
       L"<Renovo GUID=\"********\" NameSoft=\"x\"/>"},
      {"any case, blanks", L"<r Guid = 'a'/>", L"<r Guid = '********'/>"},
      {"two of them", L"<a GUID=\"1\"/><b GUID=\"2\"/>", L"<a GUID=\"********\"/><b GUID=\"********\"/>"},
      {"part of a longer name", L"<r MyGUID=\"1\"/>", L"<r MyGUID=\"1\"/>"},
      {"text, no attribute", L"GUID is missing", L"GUID is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MaskGuidAttributes(c.text), c.masked);
  }
}

TEST_F(BadLogTest, LinesStillQueuedAtStopAreWrittenBeforeTheFileCloses) {
  // The log file is a pipe that nobody reads until Stop has begun, so the writer is held in the
  // middle of the lines when the log is told to end.
  ASSERT_EQ(::mkfifo(File(1).c_str(), 0600), 0);
  // Opening the read end without O_NONBLOCK would wait for a writer that does not exist yet. With
  // a reader present, the log can open its end in Start.
  const int reader = ::open(File(1).c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto log = MakeLog();
  ASSERT_TRUE(log->Start());
  // Back to blocking reads, so the loop below waits for data instead of failing whenever the pipe
  // is empty for a moment.
  ASSERT_EQ(::fcntl(reader, F_SETFL, 0), 0);
  constexpr int kLines = 100;  // within the queue's room, and far more than the pipe holds
  for (int i = 0; i < kLines; ++i) log->Log(std::to_wstring(i) + L" " + std::wstring(2000, L'z'));
  // Stop waits for the writer, which waits for someone to read the pipe. Called on this thread, it
  // would never return.
  auto stopped = std::async(std::launch::async, [&] { log->Stop(); });
  // Returns once the stop has ended the writer's run: the pipe keeps it from draining.
  log->WaitDrained(std::chrono::minutes(5));
  std::string text;
  char buffer[65536];
  // The read gives 0 once the log has closed its end, so the loop ends only after everything was
  // written.
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  ::close(reader);
  stopped.get();
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), std::size_t(kLines));
  // 24 characters are the 20 of the stamp and "99 z", so the last line logged is also the last one
  // written.
  EXPECT_EQ(lines.back().substr(0, 24), std::string(kStamp) + "99 z");
}

}  // namespace
}  // namespace vexo::renovo
