/*
 * Checks the numbered log files that CSocLog writes: the form of a line, the step to the next file
 * once one is too large, the removal of old files and the end of logging when the next file cannot
 * be opened. Each test prepares a temporary directory, opens the log there, puts lines and looks
 * at the files left.
 */
#include "nvram/SocLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/testsupport/TempDir.h"

namespace vexo::nvram {
namespace {

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Touch(const std::filesystem::path& p, std::size_t bytes = 1) {
  std::ofstream(p) << std::string(bytes, 'x');
}

std::set<std::string> Names(const std::filesystem::path& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

TEST(SocLog, LinesAreStampedAndWrittenAtOnceInTheAnsiPage) {
  vexo::test::TempDir dir;
  CSocLog log;
  ASSERT_TRUE(log.Open(dir / "MelvikLogs"));
  // 17 December 2026, 23:04:05 UTC; the tests run in UTC.
  log.SetClock([] { return std::chrono::system_clock::time_point(std::chrono::seconds(1797548645)); });
  log.Put(L"Stop");
  log.Put(L"Нет связи");
  // The text follows the stamp without a space, and each Cyrillic letter takes one byte of code
  // page 1251.
  EXPECT_EQ(Read(dir / "MelvikLogs" / "Melvik_0000001.Log"),
            "17.12.2026 23:04.05Stop\r\n17.12.2026 23:04.05\xCD\xE5\xF2 \xF1\xE2\xFF\xE7\xE8\r\n");
}

TEST(SocLog, RotationKeepsTheNewestHundredAndTheNewFile) {
  vexo::test::TempDir dir;
  for (int n = 1; n <= 150; ++n)
    Touch(dir / ("Melvik_" + std::string(7 - std::to_string(n).size(), '0') + std::to_string(n) + ".Log"));
  // Replaces the one-byte file from the loop with one just past the limit, so the log goes on in
  // number 151.
  Touch(dir / "Melvik_0000150.Log", CSocLog::kRollOverBytes + 1);
  Touch(dir / "M0000001.Log");  // another log's
  CSocLog log;
  ASSERT_TRUE(log.Open(dir.Path()));
  log.Put(L"line");
  const auto names = Names(dir.Path());
  // Numbers 51 to 151 make 101, and the other log's file is one more.
  EXPECT_EQ(names.size(), 101u + 1u);
  EXPECT_FALSE(names.count("Melvik_0000050.Log"));
  EXPECT_TRUE(names.count("Melvik_0000051.Log"));
  EXPECT_TRUE(names.count("M0000001.Log"));
  EXPECT_TRUE(Read(dir / "Melvik_0000151.Log").ends_with("line\r\n"));
}

TEST(SocLog, ANextFileThatCannotOpenEndsTheLog) {
  vexo::test::TempDir dir;
  Touch(dir / "Melvik_0000003.Log", CSocLog::kRollOverBytes + 1);
  // A directory of that name makes opening the next file fail.
  std::filesystem::create_directory(dir / "Melvik_0000004.Log");
  CSocLog log;
  ASSERT_TRUE(log.Open(dir.Path()));
  log.Put(L"lost");
  std::filesystem::remove(dir / "Melvik_0000004.Log");
  // The obstacle is gone, yet the log does not try again.
  log.Put(L"lost too");
  EXPECT_FALSE(std::filesystem::exists(dir / "Melvik_0000004.Log"));
  EXPECT_EQ(Read(dir / "Melvik_0000003.Log").size(), CSocLog::kRollOverBytes + 1);
}

}  // namespace
}  // namespace vexo::nvram
