// Prints the DDL of one schema ("journal" or "cloud"): the source of reports/data/schema/.
#include <cstdio>
#include <cstring>

#include "reports/data/testsupport/SchemaSql.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string sql = std::strcmp(argv[1], "cloud") == 0 ? reports_test::CloudSchemaSql()
                                                               : reports_test::JournalSchemaSql();
  std::fputs(sql.c_str(), stdout);
  return 0;
}
