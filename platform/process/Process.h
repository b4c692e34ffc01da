#pragma once
// Starting another program: no shell, no wait. The hand-off is a pipe that only the new process
// inherits (as the descriptor named by VEXO_HANDOFF_FD), filled before it starts and closed
// behind it, so that a secret never rides on a command line or in a file. Any thread.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

inline constexpr const char* kHandoffFdVariable = "VEXO_HANDOFF_FD";

struct SpawnResult {
  int pid = 0;    // 0 when the program did not start
  int error = 0;  // errno of the failing call
};

// Starts the program with the arguments (after its own name) and the environment of this
// process; with a hand-off, the bytes wait for it in the private pipe (at most 60000 bytes).
SpawnResult SpawnProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         std::optional<std::string_view> handoff = std::nullopt);

// Replaces the program running in this process with the program, the arguments and the hand-off
// as SpawnProgram gives them, so that the process keeps its id, its parent, its terminal and its
// session: a restart that leaves no second process behind. No descriptor of this process reaches
// the new image but the hand-off's; other threads end with the old image. Returns only when the
// replacement failed, with the errno of the failing call.
int ReplaceProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                   std::optional<std::string_view> handoff = std::nullopt);

// Starts the program as SpawnProgram does, with its standard input on a pipe that holds the bytes
// (at most 60000) and is closed behind them, for an outside program that takes a secret there.
SpawnResult SpawnProgramWithInput(const std::filesystem::path& program, const std::vector<std::string>& args,
                                  std::string_view input);

// The hand-off this process was started with, read once: the descriptor is closed and the
// variable removed. Nothing when there was none or it did not read.
std::optional<std::string> TakeHandoff();

// How a started program ended, as WaitForExit saw it.
struct ExitStatus {
  enum class Kind {
    kExited,    // it ended by itself with `code`
    kSignalled, // a signal ended it
    kTimedOut,  // it was still running at the deadline: it has been killed and reaped
    kLost,      // no such child of this process
  };
  Kind kind = Kind::kLost;
  int code = -1;
};

// Waits until the child that SpawnProgram started ends, at most `deadline`; past it the child is
// killed, so that a hung program never holds its caller for ever. Reaps the child either way.
// Blocks the calling thread; a signal to this process does not cut the wait short.
ExitStatus WaitForExit(int pid, std::chrono::milliseconds deadline);

// Ends a child that SpawnProgram started and that another thread still waits for with
// WaitForExit, which then reaps it as signalled: a wait the user gives up. False when there was
// no such process.
bool KillProgram(int pid);

// Lets go of the terminal a console program was started from: standard input and output now read
// and write nothing, so that neither this program nor what it starts waits on the caller's
// terminal. Standard error stays, for the program's failures.
void ReleaseConsole();

// This process's number, as the process list shows it.
int ProcessId();

// The path of the running program.
std::filesystem::path OwnProgramPath();

// Overwrites an argument of this process with NULs from byte `from` on, in the argument memory
// that the process list shows every local user; the caller has copied the secret before. An
// argument shorter than `from` stays.
void BlankArgument(char* argument, std::size_t from);

// One line from standard input, without its line end, when standard input is no terminal (a pipe
// or a file): a secret handed over that way appears in no process list. Nothing on a terminal,
// where no one is asked, nor when no line has come within the wait or a signal broke it off (a
// pipe its writer keeps open and silent must not hold the start for ever); at most 4096 bytes.
std::optional<std::string> ReadPipedLine(std::chrono::milliseconds wait = std::chrono::seconds(10));

}  // namespace vexo
