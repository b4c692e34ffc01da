/*
 * Runs a private PostgreSQL server for the tests through the report-db.sh script. Starting,
 * stopping and running SQL each launch the script as a child process, and its last output line
 * tells success. The global environment creates the single server before the tests and destroys it
 * after them, so TheServer() is valid only in between.
 */
#include "reports/data/testsupport/PgServer.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/process/PipedChild.h"
#include "platform/text/Text.h"

namespace reports_test {

namespace {

std::unique_ptr<PgServer> g_server;

std::string Value(const std::string& output, const std::string& key) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return {};
}

// Leaves room for one character after the word, the line end, so "ready" is looked for six
// characters from the end.
bool EndsWithLine(const std::string& output, const std::string& word) {
  return output.size() >= word.size() + 1 && output.compare(output.size() - word.size() - 1, word.size(), word) == 0;
}

}  // namespace

std::string PgServer::Script(const std::vector<std::string>& args, const std::string& input) const {
  vexo::PipedChild child(std::string(VEXO_SOURCE_DIR) + "/scripts/report-db.sh", args);
  if (!child.Started()) return {};
  if (!input.empty()) child.Write(input);
  // The script sees the end of its input only once this side is closed; reading first could wait
  // forever.
  child.CloseInput();
  std::string out;
  char buffer[4096];
  while (const std::size_t n = child.Read(buffer, sizeof buffer)) out.append(buffer, n);
  child.End();
  return out;
}

PgServer::PgServer() {
  char pattern[] = "/tmp/vexo-pg-XXXXXX";
  if (!::mkdtemp(pattern)) return;
  // Set before the start, so the destructor also stops and removes a server whose start failed.
  m_dir = pattern;
  const std::string out = Script({"start", m_dir.string()});
  if (!EndsWithLine(out, "ready")) {
    ADD_FAILURE() << "the test server did not start: " << out;
    return;
  }
  std::ifstream passwordFile(Value(out, "password_file"));
  std::string password;
  std::getline(passwordFile, password);
  m_password = vexo::FromUtf8(password);
  ::setenv("ODBCSYSINI", Value(out, "odbcsysini").c_str(), 1);
  ::setenv("ODBCINI", Value(out, "odbcini").c_str(), 1);
  m_port = std::atoi(Value(out, "port").c_str());
}

PgServer::~PgServer() {
  if (m_dir.empty()) return;
  Script({"stop", m_dir.string()});
  std::error_code ignored;
  std::filesystem::remove_all(m_dir, ignored);
}

std::wstring PgServer::Server() const { return L"127.0.0.1:" + std::to_wstring(m_port); }

bool PgServer::Psql(const std::string& sql, const std::string& database) const {
  return EndsWithLine(Script({"psql", m_dir.string(), database}, sql), "done");
}

bool PgServer::Bounce() {
  if (!EndsWithLine(Script({"stop", m_dir.string()}), "stopped")) return false;
  // Passing the old port keeps Server() and the connection parameters already taken from it valid.
  return EndsWithLine(Script({"start", m_dir.string(), std::to_string(m_port)}), "ready");
}

PgServer& TheServer() { return *g_server; }

void PgServerEnvironment::SetUp() { g_server = std::make_unique<PgServer>(); }
void PgServerEnvironment::TearDown() { g_server.reset(); }

}  // namespace reports_test
