#pragma once
// The build and source folders of the test programs and benchmarks, found when first asked: the
// folders are not compiled in, so that a clone in another folder compiles every test file to the
// same text and finds it in the shared compiler cache. Any thread may call; the answer is found
// once. A program that is not inside a build folder aborts with a message naming where it looked.
#include <string>
#include <string_view>

namespace vexo::test {

// The build folder: the first folder above the running program that holds CMakeCache.txt.
const char* BinaryDir();
// The source folder that build folder was configured from (CMAKE_HOME_DIRECTORY).
const char* SourceDir();
// A path relative to the build or source folder.
std::string BinaryPath(std::string_view relative);
std::string SourcePath(std::string_view relative);

}  // namespace vexo::test
