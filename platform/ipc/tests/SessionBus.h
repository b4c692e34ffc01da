#pragma once
// A private session bus for one test: its own dbus-daemon on a socket in a temporary folder,
// named in DBUS_SESSION_BUS_ADDRESS while it runs; stopped and removed with the object.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testsupport/TempDir.h"

extern char** environ;

namespace vexo::test {

class SessionBus {
 public:
  // `extra` goes at the end of the daemon's configuration (policies, service folders).
  explicit SessionBus(const std::string& extra = {}) {
    const std::filesystem::path& dir = m_temp.Path();
    const auto config = dir / "session.conf";
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type>\n"
           "<listen>unix:path="
        << (dir / "bus").string()
        << "</listen><auth>EXTERNAL</auth>\n"
           "<policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/>"
           "<allow receive_sender=\"*\"/></policy>"
        << extra << "</busconfig>\n";
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);  // first: it may itself be descriptor 3
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    // Nothing of the test's own output: a test killed before its destructor leaves the daemon
    // running, which must not hold the pipe ctest reads to its end.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);  // its notes on fd limits
    const std::string configArg = "--config-file=" + config.string();
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(configArg.c_str()),
                    const_cast<char*>("--nofork"), const_cast<char*>("--print-address=3"), nullptr};
    const int rc = ::posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      m_pid = -1;
      ::close(fds[0]);
      return;
    }
    // The daemon prints its address once it listens.
    std::string line;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    m_address = line;
    if (!m_address.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
  }
  ~SessionBus() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      int status = 0;
      ::waitpid(m_pid, &status, 0);
    }
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  bool Running() const { return !m_address.empty(); }
  const std::string& Address() const { return m_address; }

 private:
  TempDir m_temp;  // the socket and the daemon's configuration; outlives the daemon
  std::string m_address;
  pid_t m_pid = -1;
};

}  // namespace vexo::test
