#include "platform/version/Version.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ProgramVersion, ComesFromTheProjectVersion) {
  const vexo::ModuleVersion v = vexo::ProgramVersion();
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

}  // namespace
