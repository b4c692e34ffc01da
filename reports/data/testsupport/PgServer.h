#pragma once
// A private PostgreSQL server for a test program, started through scripts/report-db.sh in a
// temporary folder with a port chosen free, and the ODBC settings pointed at its own
// odbcinst.ini. Install PgServerEnvironment once in a test program (AddGlobalTestEnvironment):
// the server starts before the first test and stops after the last.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace reports_test {

class PgServer {
 public:
  // Starts the server; Started() tells whether it is ready.
  PgServer();
  // Stops it and removes its folder.
  ~PgServer();
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  bool Started() const { return m_port != 0; }
  int Port() const { return m_port; }
  // "127.0.0.1:port", as a connection's server text.
  std::wstring Server() const;
  std::wstring Role() const { return L"vexo"; }
  std::wstring Password() const { return m_password; }
  // Runs SQL as the server's superuser in the database; false when psql failed.
  bool Psql(const std::string& sql, const std::string& database = "postgres") const;
  // A stop and a start on the same port: every open connection is lost.
  bool Bounce();

 private:
  std::string Script(const std::vector<std::string>& args, const std::string& input = {}) const;

  std::filesystem::path m_dir;
  int m_port = 0;
  std::wstring m_password;
};

// The one server of the running test program.
PgServer& TheServer();

class PgServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace reports_test
