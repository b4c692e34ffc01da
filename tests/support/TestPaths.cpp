/*
 * Finds the build folder by climbing from the running program to the first CMakeCache.txt, and
 * reads the source folder out of that cache. The first call to a public function runs the search,
 * and the result is kept for the rest of the process. A failed search prints the reason and
 * aborts, so callers get no error value.
 */
#include "tests/support/TestPaths.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vexo::test {
namespace {

namespace fs = std::filesystem;

struct Folders {
  std::string binary;
  std::string source;
};

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "test paths: %s\n", why.c_str());
  std::abort();
}

// The value of CMAKE_HOME_DIRECTORY in a CMakeCache.txt, or empty.
std::string HomeDirectory(const fs::path& cache) {
  std::ifstream in(cache);
  constexpr std::string_view kKey = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(kKey)) return line.substr(kKey.size());
  }
  return {};
}

Folders Find() {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) Fail("cannot read /proc/self/exe: " + ec.message());
  for (fs::path dir = program.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    const fs::path cache = dir / "CMakeCache.txt";
    // With ec, a candidate that cannot be examined counts as absent and the climb goes on.
    if (fs::is_regular_file(cache, ec)) {
      std::string source = HomeDirectory(cache);
      if (source.empty()) Fail(cache.string() + " names no CMAKE_HOME_DIRECTORY");
      return {dir.string(), std::move(source)};
    }
    // The root's parent is the root itself, so without this the loop would not end.
    if (dir == dir.root_path()) break;
  }
  Fail("no CMakeCache.txt in any folder above " + program.string() +
       ": the program runs only inside the build folder it was built in");
}

const Folders& Get() {
  // Initialised once even when several threads call; the c_str() pointers handed out stay valid
  // because it does not change afterwards.
  static const Folders folders = Find();
  return folders;
}

std::string Join(const std::string& dir, std::string_view relative) {
  std::string path = dir;
  path += '/';
  path += relative;
  return path;
}

}  // namespace

const char* BinaryDir() { return Get().binary.c_str(); }
const char* SourceDir() { return Get().source.c_str(); }
std::string BinaryPath(std::string_view relative) { return Join(Get().binary, relative); }
std::string SourcePath(std::string_view relative) { return Join(Get().source, relative); }

}  // namespace vexo::test
