#include "platform/process/Process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testsupport/RecordChild.h"
#include "platform/testsupport/TempDir.h"

namespace {

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(SpawnProgram, PassesEachArgumentWholeWithoutAShell) {
  vexo::test::TempDir dir;
  const auto got =
      vexo::test::RunRecordChild(dir / "rec", {"-uIvan Petrov", "-r\"a\" -wX", "$(id)", "*"}, {});
  ASSERT_TRUE(got);
  EXPECT_EQ(*got,
            "arg:-uIvan Petrov\narg:-r\"a\" -wX\narg:$(id)\narg:*\n"
            "handoff: none\nfd3:closed\nenv:unset\n");
}

TEST(SpawnProgram, KeepsTheParentsInheritableDescriptorsToItself) {
  // Descriptor 3, where the hand-off would be, open and inheritable in the parent.
  const int flags = ::fcntl(3, F_GETFD);
  if (flags == -1) {
    const int null = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(null, 0);
    if (null != 3) {
      ASSERT_EQ(::dup2(null, 3), 3);
      ::close(null);
    }
  } else {
    ASSERT_EQ(::fcntl(3, F_SETFD, flags & ~FD_CLOEXEC), 0);
  }
  vexo::test::TempDir dir;
  const auto got = vexo::test::RunRecordChild(dir / "rec", {}, {});
  if (flags == -1) {
    ::close(3);
  } else {
    ::fcntl(3, F_SETFD, flags);
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "handoff: none\nfd3:closed\nenv:unset\n");
}

TEST(SpawnProgram, HandsOffThroughAPipeOnlyTheChildHolds) {
  vexo::test::TempDir dir;
  const std::size_t before = OpenDescriptors();
  const std::string bytes("se\0cr\xD0\xB5t", 8);
  const auto got = vexo::test::RunRecordChild(dir / "rec", {"-q"}, bytes);
  ASSERT_TRUE(got);
  // Read once: the descriptor is closed and its variable gone after the child took it.
  EXPECT_EQ(*got, "arg:-q\nhandoff:7365006372D0B574\nfd3:closed\nenv:unset\n");
  EXPECT_EQ(OpenDescriptors(), before);  // neither end of the pipe stays with the parent
}

// The secret waits on the child's standard input, which ends behind it, and is nowhere else.
TEST(SpawnProgramWithInput, PutsTheBytesOnStandardInputAndClosesIt) {
  vexo::test::TempDir dir;
  const std::size_t before = OpenDescriptors();
  const auto record = dir / "rec";
  ::setenv("VEXO_CHILD_RECORD", record.c_str(), 1);
  ::setenv("VEXO_CHILD_STDIN", "1", 1);
  const auto started = vexo::SpawnProgramWithInput(VEXO_RECORD_CHILD, {"-k", "-d5"}, "00FF\r\n");
  ::unsetenv("VEXO_CHILD_STDIN");
  ::unsetenv("VEXO_CHILD_RECORD");
  ASSERT_NE(started.pid, 0) << started.error;
  int status = 0;
  ASSERT_EQ(::waitpid(started.pid, &status, 0), started.pid);  // it read to the end: the pipe closed
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string got;
  {
    std::ifstream in(record);
    got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(got, "arg:-k\narg:-d5\nhandoff: none\nstdin:303046460D0A\nfd3:closed\nenv:unset\n");
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(SpawnProgramWithInput, ReportsAProgramThatIsMissingOrInputTooLong) {
  vexo::test::TempDir dir;
  const auto missing = vexo::SpawnProgramWithInput(dir / "no-such-program", {}, "x");
  EXPECT_EQ(missing.pid, 0);
  EXPECT_NE(missing.error, 0);
  const auto tooLong = vexo::SpawnProgramWithInput(VEXO_RECORD_CHILD, {}, std::string(60001, 'x'));
  EXPECT_EQ(tooLong.pid, 0);
  EXPECT_NE(tooLong.error, 0);
}

TEST(SpawnProgram, ReportsAProgramThatIsMissing) {
  vexo::test::TempDir dir;
  const auto result = vexo::SpawnProgram(dir / "no-such-program", {}, std::string_view("x"));
  EXPECT_EQ(result.pid, 0);
  EXPECT_NE(result.error, 0);
}

// A restart in place: the same process, under the same parent and session, runs the new command
// line with its hand-off, and what the old image held open stays behind.
TEST(ReplaceProgram, RestartsInTheSameProcessWithTheNewCommandLine) {
  vexo::test::TempDir dir;
  const auto record = dir / "rec";
  ::setenv("VEXO_CHILD_RECORD", record.c_str(), 1);
  ::setenv("VEXO_CHILD_REPLACE", "1", 1);
  const auto started = vexo::SpawnProgram(VEXO_RECORD_CHILD, {"2"});
  ::unsetenv("VEXO_CHILD_REPLACE");
  ::unsetenv("VEXO_CHILD_RECORD");
  ASSERT_NE(started.pid, 0) << started.error;
  int status = 0;
  ASSERT_EQ(::waitpid(started.pid, &status, 0), started.pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Nothing else of this test's runs: no second process came out of the restarts.
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  std::ifstream in(record);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string ids = std::to_string(started.pid) + " " + std::to_string(::getpid()) + " " +
                          std::to_string(::getsid(0)) + " |";
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], ids + " 2 | none | -");
  // The descriptor number the image before left open comes as the second argument.
  for (std::size_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string head = ids + " " + std::to_string(2 - i) + " ";
    EXPECT_EQ(lines[i].substr(0, head.size()), head) << lines[i];
    const std::string tail = " | round " + std::to_string(3 - i) + " | closed";
    ASSERT_GE(lines[i].size(), tail.size());
    EXPECT_EQ(lines[i].substr(lines[i].size() - tail.size()), tail) << lines[i];
  }
}

TEST(ReplaceProgram, ReturnsWithTheErrorWhenTheProgramIsMissing) {
  vexo::test::TempDir dir;
  const std::size_t before = OpenDescriptors();
  EXPECT_EQ(vexo::ReplaceProgram(dir / "no-such-program", {"-x"}, std::string_view("secret")), ENOENT);
  EXPECT_EQ(OpenDescriptors(), before);  // the hand-off's pipe went with the failure
}

// The process list reads a process's own argument memory: after the blank it shows the switch
// without its secret, and the other arguments as they were.
TEST(BlankArgument, TakesTheSecretOutOfTheProcessList) {
  vexo::test::TempDir dir;
  ::setenv("VEXO_CHILD_BLANK", "1", 1);
  const auto got = vexo::test::RunRecordChild(dir / "rec", {"-uoper", "-wS3cret", "-w", "x-wy"}, {});
  ::unsetenv("VEXO_CHILD_BLANK");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->find("S3cret"), std::string::npos) << *got;
  EXPECT_NE(got->find("|-uoper|-w|||||||-w|x-wy|\n"), std::string::npos) << *got;
  EXPECT_NE(got->find("arg:-uoper\narg:-w\narg:-w\narg:x-wy\n"), std::string::npos) << *got;
}

TEST(BlankArgument, KeepsThePrefixAndLeavesShortArgumentsAlone) {
  char secret[] = "-wpass word";
  char shortOne[] = "-";
  char* argv[] = {secret, shortOne, nullptr};
  vexo::BlankArgument(argv[0], 2);
  vexo::BlankArgument(argv[1], 2);
  vexo::BlankArgument(argv[2], 2);
  EXPECT_EQ(std::string(secret, sizeof secret), std::string("-w\0\0\0\0\0\0\0\0\0\0", 12));
  EXPECT_STREQ(shortOne, "-");
}

// Standard input as a pipe: one line is taken without its line end, and nothing behind it.
TEST(ReadPipedLine, TakesOneLineFromAPipeAndNoMore) {
  struct Case {
    const char* name;
    std::string written;
    std::optional<std::string> line;
    std::string left;
  };
  const Case cases[] = {
      {"newline", "pa ss\nnext\n", "pa ss", "next\n"},
      {"carriage return", "pass\r\nnext", "pass", "next"},
      {"no line end", "pass", "pass", ""},
      {"empty", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], c.written.data(), c.written.size()), static_cast<ssize_t>(c.written.size()));
    ::close(fds[1]);
    const int saved = ::dup(STDIN_FILENO);
    ASSERT_EQ(::dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
    ::close(fds[0]);
    const auto line = vexo::ReadPipedLine();
    std::string left;
    char buffer[64];
    for (ssize_t n; (n = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0;) left.append(buffer, n);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(left, c.left);
  }
}

// A writer that keeps the pipe open and says nothing does not hold the reader past its wait.
TEST(ReadPipedLine, GivesUpOnASilentPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "no end", 6), 6);
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_EQ(::dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
  const auto line = vexo::ReadPipedLine(std::chrono::milliseconds(50));
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(line, std::nullopt);
}

}  // namespace

TEST(WaitForExit, TellsHowTheChildEndedAndEndsOneThatOverstays) {
  using Kind = vexo::ExitStatus::Kind;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::chrono::milliseconds deadline;
    Kind kind;
    int code;
  };
  const Case cases[] = {
      {"exit code", {"-c", "exit 3"}, std::chrono::seconds(60), Kind::kExited, 3},
      {"success", {"-c", "exit 0"}, std::chrono::seconds(60), Kind::kExited, 0},
      {"signal", {"-c", "kill -9 $$"}, std::chrono::seconds(60), Kind::kSignalled, -1},
      {"hung past the deadline", {"-c", "exec sleep 600"}, std::chrono::milliseconds(50), Kind::kTimedOut, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto started = vexo::SpawnProgram("/bin/sh", c.args);
    ASSERT_GT(started.pid, 0);
    const auto status = vexo::WaitForExit(started.pid, c.deadline);
    EXPECT_EQ(status.kind, c.kind);
    EXPECT_EQ(status.code, c.code);
    // Reaped either way: no child of that number is left.
    EXPECT_EQ(::waitpid(started.pid, nullptr, WNOHANG), -1);
  }
  EXPECT_EQ(vexo::WaitForExit(0, std::chrono::seconds(1)).kind, Kind::kLost);
}
