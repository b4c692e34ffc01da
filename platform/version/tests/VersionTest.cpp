/*
 * Checks the version stamp from both ends: the parts compiled into the program against the
 * project's version text, and the stamp read back out of files. The file cases write chosen bytes
 * to a temporary directory and compare what the reader finds, including in the running test
 * program itself.
 */
#include "platform/version/Version.h"

#include <algorithm>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/resources/LangLib.h"
#include "platform/testsupport/TempDir.h"

namespace {

TEST(ProgramVersion, ComesFromTheProjectVersion) {
  const vexo::ModuleVersion v = vexo::ProgramVersion();
  // With a three-part project version the revision is not compared at all.
  std::string text = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build);
  const std::string project = VEXO_PROJECT_VERSION;
  // The project may give three parts or four.
  if (std::count(project.begin(), project.end(), '.') == 3) text += "." + std::to_string(v.revision);
  EXPECT_EQ(text, project);
}

TEST(MajorMinorStamp, PadsBothPartsToFiveDigitsAndIgnoresTheRest) {
  struct Case {
    const char* name;
    vexo::ModuleVersion version;
    const wchar_t* want;
  };
  // Padding keeps the parts apart: unpadded, 12.3 and 1.23 would both read "123".
  const Case cases[] = {
      {"5.2", {5, 2, 7, 9}, L"0000500002"},
      {"5.2 other build", {5, 2, 100, 0}, L"0000500002"},
      {"largest", {65535, 65535, 0, 0}, L"6553565535"},
      {"12.3 is not 1.23", {12, 3, 0, 0}, L"0001200003"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vexo::MajorMinorStamp(c.version), c.want);
  }
}

TEST(ReadFileVersion, FindsTheStampBlockOrALanguageLibrarysStamp) {
  vexo::test::TempDir dir;
  const vexo::ModuleVersion v{2, 5, 300, 65535};
  std::string broken = vexo::VersionStampBlock(v);
  // Flips the lowest bit of the complement's last byte, so mark and parts stay intact but no
  // longer agree with it.
  broken.back() = static_cast<char>(broken.back() ^ 1);
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<vexo::ModuleVersion> want;
  };
  // In the second case the block starts 13 bytes before offset 65536 and runs past it.
  const Case cases[] = {
      {"block among other bytes", std::string(1000, '\x7F') + vexo::VersionStampBlock(v) + "tail", v},
      {"block across two reads", std::string(65536 - 13, 'a') + vexo::VersionStampBlock(v), v},
      {"block at the very end of a long file", std::string(200000, '\0') + vexo::VersionStampBlock(v), v},
      {"language library", vexo::WriteLangLib({3, 1, 0, 7}, {{1, L"x"}}), vexo::ModuleVersion{3, 1, 0, 7}},
      {"no block", std::string(5000, 'x'), std::nullopt},
      {"empty file", "", std::nullopt},
      {"mark without its complement", std::string(10, 'a') + broken, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / "file.dll";
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the read below.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(vexo::ReadFileVersion(path), c.want);
  }
  EXPECT_EQ(vexo::ReadFileVersion(dir / "missing.dll"), std::nullopt);
}

// Linux resolves this path to the executable of the running process.
TEST(ReadFileVersion, AProgramCarriesItsOwnStamp) {
  EXPECT_EQ(vexo::ReadFileVersion("/proc/self/exe"), vexo::ProgramVersion());
}

}  // namespace
