#pragma once
// What Tavrin's tests share: a temporary folder and the text of one of the program's logs.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tavrin_test {

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/tavrin_test_XXXXXX";
    m_path = mkdtemp(name);
  }
  ~TempDir() { std::filesystem::remove_all(m_path); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Every file of the log folder under the data folder, joined.
inline std::string LogText(const std::filesystem::path& dataFolder, const char* log = "LogTavrinBad") {
  std::string all;
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(dataFolder / log, ec)) {
    std::ifstream in(f.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    all += s.str();
  }
  return all;
}

}  // namespace tavrin_test
