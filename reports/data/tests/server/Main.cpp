/*
 * Runs the test suites inside a global environment that owns the PostgreSQL server.
 */
#include <gtest/gtest.h>

#include "reports/data/testsupport/PgServer.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new reports_test::PgServerEnvironment);
  return RUN_ALL_TESTS();
}
