#pragma once
// Test support of the idle and downtime reports: their data files made in a private folder of
// the test, read whole, and a spreadsheet's cells compared with a table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/config/tests/WorkbookReader.h"
#include "platform/testsupport/TempDir.h"

namespace tavrin_test {

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The report data files of a test go to a runtime folder of its own.
class PrivateRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) m_old = old;
    ::setenv("XDG_RUNTIME_DIR", m_dir.Path().c_str(), 1);
  }
  void TearDown() override { m_old ? ::setenv("XDG_RUNTIME_DIR", m_old->c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR"); }
  vexo::test::TempDir m_dir;
  std::optional<std::string> m_old;
};

struct SheetCell {
  const char* name;
  const char* value;
};

inline void ExpectCells(const std::filesystem::path& book, const std::vector<SheetCell>& cells) {
  const auto read = configtest::ReadWorkbook(book);
  ASSERT_TRUE(read);
  for (const SheetCell& c : cells) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read->At(c.name).value, c.value);
  }
}

}  // namespace tavrin_test
