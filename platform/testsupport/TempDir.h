#pragma once
// Test support: a fresh folder under the system's temporary folder for one test, removed with
// everything in it when the test ends. TempDirTest is the fixture for tests that need nothing else.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace vexo::test {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vexo-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
    m_path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }
  // The names in the folder, to show that nothing was left behind.
  std::size_t Count() const {
    std::error_code ec;
    std::size_t n = 0;
    for (std::filesystem::directory_iterator it(m_path, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
  }

 private:
  std::filesystem::path m_path;
};

struct TempDirTest : ::testing::Test {
  TempDir temp;
};

}  // namespace vexo::test
