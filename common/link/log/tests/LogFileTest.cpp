/*
 * Tests the numbered log files, the main log, the packet log and the TLS log against real files in
 * temporary folders. A typical case creates the log's subfolder, fixes the clock, puts some lines,
 * calls WriteOut and only then reads the file back, so the expected text can be compared whole,
 * time included. A test that declares a ShownErrors also checks which messages reached the error
 * display, apart from what was logged. The TLS cases depend on OpenSSL's error queue of the
 * current thread as well, so its state before and after PutErrSSL matters.
 */
#include "common/link/log/LogFile.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorDisplay.h"
#include "common/link/log/RemLog.h"
#include "common/link/log/SslLog.h"
#include "common/link/testsupport/LogTestSupport.h"
#include "platform/files/PrivateFiles.h"
#include "platform/testsupport/TempDir.h"

using namespace logtest;

namespace {

class LogFileTest : public logtest::LogFolder {};

}  // namespace

TEST(NumberedFiles, FindsTheHighestNumberAndDeletesOnlyItsOwnOldFiles) {
  struct Case {
    const char* name;
    std::vector<const char*> files;
    int wantLast;
    int deleteUpTo;
    std::vector<const char*> wantLeft;
  };
  // In "two numbers" the limit 7 removes file 7 itself and leaves 12, so the limit is inclusive.
  // An empty folder yields 1, not 0. B.Bad and Bx12.Bad have no digit right after the letter and
  // count as 0, so even a limit of 0 deletes them. B12x99.Bad counts as 12 and goes at limit 12.
  const Case cases[] = {
      {"empty folder", {}, 1, 0, {}},
      {"two numbers", {"B0000007.Bad", "B0000012.Bad"}, 12, 7, {"B0000012.Bad"}},
      {"other logs and endings ignored",
       {"B0000003.Bad", "R0000050.Log", "B0000099.Bak", "SSL.Log"},
       3,
       100,
       {"B0000099.Bak", "R0000050.Log", "SSL.Log"}},
      {"names without digits count as 0", {"B.Bad", "Bx12.Bad", "B0000002.Bad"}, 2, 0, {"B0000002.Bad"}},
      {"letters in either case", {"b0000004.bad"}, 4, 3, {"b0000004.bad"}},
      {"digits end at the first other character", {"B12x99.Bad"}, 12, 12, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const vexo::test::TempDir temp;
    const std::filesystem::path& dir = temp.Path();
    for (const char* f : c.files) WriteFile(dir / f, "x");
    const vexo::NumberedFiles files{dir, L'B', L".Bad"};
    // FindLast has to run before DeleteUpTo: wantLast describes the folder as it was filled,
    // wantLeft what remains after the deletion.
    EXPECT_EQ(files.FindLast(), c.wantLast);
    files.DeleteUpTo(c.deleteUpTo);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      left.push_back(e.path().filename().string());
    // A directory_iterator promises no order, so the names are sorted here, and each wantLeft list
    // must be written in sorted order too.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, std::vector<std::string>(c.wantLeft.begin(), c.wantLeft.end()));
  }
  // A folder that does not exist gives the same 1 as an empty one, and no exception.
  EXPECT_EQ(vexo::NumberedFiles({"/nonexistent/vexo", L'B', L".Bad"}).FindLast(), 1);
}

TEST_F(LogFileTest, MainLogWritesInItsFolderAndGoesOnWithTheNewestFile) {
  const auto folder = m_dir / "LogZarvoBad";
  std::filesystem::create_directory(folder);
  {
    // The scope ends this log before B0000012.Bad is written. The second log is then constructed
    // with both files present and must append to number 12 instead of returning to number 1.
    LogFile log(m_dir);
    log.SetClock(FixedTime);
    log.Put(L"Start");
    WriteOut(log);
  }
  EXPECT_EQ(ReadFile(folder / "B0000001.Bad"), "05.03.2024 07:08.09 Start\n");
  WriteFile(folder / "B0000012.Bad", "earlier\n");
  LogFile log(m_dir);
  log.SetClock(FixedTime);
  log.Put(L"again");
  WriteOut(log);
  EXPECT_EQ(ReadFile(folder / "B0000012.Bad"), "earlier\n05.03.2024 07:08.09 again\n");
  EXPECT_EQ(log.Folder(), folder);
}

// Logs hold user names and fault texts: their files and folders are their owner's alone, from
// the first line on, and an older file left readable by others is narrowed.
TEST_F(LogFileTest, LogsAndTheirFoldersAreOwnerOnly) {
  namespace fs = std::filesystem;
  // The parent "deeper" does not exist yet, so MakePrivateFolder has to create more than one
  // level.
  const auto folder = m_dir / "deeper" / "LogZarvoBad";
  ASSERT_TRUE(vexo::MakePrivateFolder(folder));
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  {
    LogFile log(m_dir / "deeper");
    log.Put(L"Start");
    WriteOut(log);
  }
  EXPECT_EQ(fs::status(folder / "B0000001.Bad").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  WriteFile(folder / "B0000002.Bad", "earlier\n");
  // Number 2 is the newest file, so the next log continues it. Opening it to group and others
  // first proves that an existing file is narrowed, not just that new ones are created narrow.
  fs::permissions(folder / "B0000002.Bad", fs::perms::owner_read | fs::perms::owner_write |
                                               fs::perms::group_read | fs::perms::others_read);
  LogFile again(m_dir / "deeper");
  again.Put(L"again");
  WriteOut(again);
  EXPECT_EQ(fs::status(folder / "B0000002.Bad").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  PutErrSSL(again, folder, L"SSL_connect");
  EXPECT_EQ(fs::status(folder / "SSL.Log").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(LogFileTest, PutErrAndPutHexLogAndShowOnlyWhenAsked) {
  std::filesystem::create_directory(m_dir / "LogZarvoBad");
  ShownErrors shown;
  LogFile log(m_dir);
  log.SetClock(FixedTime);
  const std::uint8_t bytes[] = {0x01, 0xAB};
  // Error number 2 appends the number in decimal and hex and the system's text; number 0 appends
  // nothing, so "Quiet" stands alone. The last argument decides only about showing: all four lines
  // are logged, but only Open and Frame are shown, and those without the time.
  EXPECT_TRUE(log.PutErr(L"Open", 2, true));
  EXPECT_TRUE(log.PutErr(L"Quiet", 0, false));
  EXPECT_TRUE(log.PutHex(L"Frame", bytes, true));
  EXPECT_TRUE(log.PutHex(L"Odd", bytes, false));
  WriteOut(log);
  EXPECT_EQ(Lines(ReadFile(m_dir / "LogZarvoBad" / "B0000001.Bad")),
            (std::vector<std::string>{"05.03.2024 07:08.09 Open: 2 (0x2) - No such file or directory",
                                      "05.03.2024 07:08.09 Quiet", "05.03.2024 07:08.09 Frame 01 AB",
                                      "05.03.2024 07:08.09 Odd 01 AB"}));
  EXPECT_EQ(shown.Texts(),
            (std::vector<std::wstring>{L"Open: 2 (0x2) - No such file or directory", L"Frame 01 AB"}));
}

TEST_F(LogFileTest, WithoutADisplayShowingDoesNothing) {
  std::filesystem::create_directory(m_dir / "LogZarvoBad");
  LogFile log(m_dir);
  // No ShownErrors exists in this test, yet asking to show must still succeed and log the line.
  // The clock is not fixed here, so only the end of the line can be compared.
  EXPECT_TRUE(log.PutErr(L"Headless", 0, true));
  WriteOut(log);
  EXPECT_TRUE(ReadFile(m_dir / "LogZarvoBad" / "B0000001.Bad").ends_with("Headless\n"));
}

TEST_F(LogFileTest, PacketLogLinesCarryDirectionPeerTimeAndBytes) {
  std::filesystem::create_directory(m_dir / "LogZarvoRmt");
  CRemLog log(m_dir);
  log.SetClock(FixedTime);
  const std::uint8_t frame[] = {0x01, 0xAB, 0x00};
  log.PutPacket(CRemLog::kSent, 0x0A000005, 80, frame);
  log.PutPacket(CRemLog::kReceived, 0xC0A80164, 65535, std::span(frame, 2));
  log.PutPacket(CRemLog::kSent, 0x0A000005, 80, {});
  log.PutPacket(0, 0x7F000001, 1, std::span(frame, 1));
  WriteOut(log);
  EXPECT_EQ(ReadFile(m_dir / "LogZarvoRmt" / "R0000001.Log"),
            ">010.000.000.005:00080 05.03.2024 07:08.09 01 AB 00 \n"
            " 192.168.001.100:65535 05.03.2024 07:08.09<01 AB \n"
            " 127.000.000.001:00001 05.03.2024 07:08.09 01 \n");
}

// Each byte as two upper-case hex digits and a blank, checked against printf's own rendering.
TEST_F(LogFileTest, PacketLogLinesSpellEveryByteValueAsPrintfDoes) {
  std::filesystem::create_directory(m_dir / "LogZarvoRmt");
  CRemLog log(m_dir);
  log.SetClock(FixedTime);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> all(256);
  // The values run downwards, 0xFF first and 0x00 last, so a byte's value differs from its
  // position and printing the index by mistake would fail.
  for (int b = 0; b < 256; ++b) all[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(255 - b);
  const Case cases[] = {
      {"zero and top", {0x00, 0xFF}},
      {"digit and letter edges", {0x09, 0x0A, 0x90, 0xA0, 0x9F, 0xF9}},
      {"asymmetric nibbles", {0x1E, 0xE1, 0x5C, 0xC5}},
      {"every value", all},
  };
  std::string want;
  for (const Case& c : cases) {
    log.PutPacket(CRemLog::kReceived, 0x7F000001, 1, c.bytes);
    want += " 127.000.000.001:00001 05.03.2024 07:08.09<";
    for (const std::uint8_t b : c.bytes) {
      // Two digits, a blank and the terminating zero fill the four characters exactly.
      char text[4];
      std::snprintf(text, sizeof text, "%02X ", b);
      want += text;
    }
    want += "\n";
  }
  WriteOut(log);
  const auto got = Lines(ReadFile(m_dir / "LogZarvoRmt" / "R0000001.Log"));
  const auto wanted = Lines(want);
  // The loop below indexes the lines by case, so a missing or split line must stop the test here.
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(got[i], wanted[i]);
  }
}

TEST(FormatIpPort, PrintsAddressAndPortBetweenBlanks) {
  // Unlike in the packet log, the numbers are not padded with zeros; the blank on either side
  // belongs to the result.
  EXPECT_EQ(FormatIpPort(0x0A000005, 80), L" 10.0.0.5:80 ");
  EXPECT_EQ(FormatIpPort(0xC0A8FFFE, 65535), L" 192.168.255.254:65535 ");
}

TEST_F(LogFileTest, TlsErrorsGoToTheTlsLogAndTheMainLogNotesThem) {
  std::filesystem::create_directory(m_dir / "LogZarvoBad");
  LogFile log(m_dir);
  log.SetClock(FixedTime);
  // Errors left over from earlier calls on this thread would be logged ahead of the one this test
  // provokes. A null method then makes SSL_CTX_new fail and queue its own error.
  ERR_clear_error();
  ASSERT_EQ(SSL_CTX_new(nullptr), nullptr);
  // Without a queued error, the later check that PutErrSSL emptied the queue would prove nothing.
  ASSERT_NE(ERR_peek_error(), 0u);
  PutErrSSL(log, m_dir, L"SSL_CTX_new");
  EXPECT_EQ(ERR_peek_error(), 0u);
  // SSL.Log is read before WriteOut is called, so PutErrSSL must have put its lines on disk by the
  // time it returns. The main log's note is read after WriteOut.
  const auto tls = Lines(ReadFile(m_dir / "SSL.Log"));
  ASSERT_GE(tls.size(), 2u);
  EXPECT_EQ(tls[0], "05.03.2024 07:08.09 SSL_CTX_new:");
  // The codes and details in OpenSSL's text differ between releases, so only its stable parts are
  // matched.
  EXPECT_NE(tls[1].find("error:"), std::string::npos) << tls[1];
  EXPECT_NE(tls[1].find("SSL routines"), std::string::npos) << tls[1];
  WriteOut(log);
  EXPECT_EQ(ReadFile(m_dir / "LogZarvoBad" / "B0000001.Bad"), "05.03.2024 07:08.09 SSL Err: SSL_CTX_new\n");
}

TEST_F(LogFileTest, UnopenableTlsLogIsReportedInTheMainLogAndShown) {
  std::filesystem::create_directory(m_dir / "LogZarvoBad");
  ShownErrors shown;
  LogFile log(m_dir);
  log.SetClock(FixedTime);
  // This folder is never created, so opening SSL.Log inside it fails with error 2.
  const auto missing = m_dir / "missing";
  PutErrSSL(log, missing, L"SSL_connect");
  const std::wstring why = L"SSL Err: Error open " + (missing / "SSL.Log").wstring() +
                           L" PutErrSSL(SSL_connect): 2 (0x2) - No such file or directory";
  EXPECT_EQ(shown.Texts(), std::vector<std::wstring>{why});
  WriteOut(log);
  const auto lines = Lines(ReadFile(m_dir / "LogZarvoBad" / "B0000001.Bad"));
  // The failure to open comes first and the usual note second: losing the TLS log does not
  // suppress the note.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "05.03.2024 07:08.09 SSL Err: SSL_connect");
  // Going through path turns the narrow log line into a wide string, so that it can be compared
  // with the text that was shown.
  EXPECT_EQ(std::filesystem::path(lines[0]).wstring(), L"05.03.2024 07:08.09 " + why);
}
