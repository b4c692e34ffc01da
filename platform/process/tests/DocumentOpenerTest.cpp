/*
 * Checks that an address reaches the opener program as one untouched argument, and that a failed
 * start is told by a pid of 0 with an errno value. A recording child takes the opener's place and
 * writes its arguments to a file, which the test reads back.
 */
#include "platform/process/DocumentOpener.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/testsupport/RecordChild.h"
#include "platform/testsupport/TempDir.h"

namespace {

TEST(OpenDocument, HandsTheAddressOverAsOneArgumentWithoutAShell) {
  vexo::test::TempDir dir;
  const std::string address = "https://maps.example/?pt=37.6,55.7&z=18 $(id);ls";
  ::setenv("VEXO_CHILD_RECORD", (dir / "rec").c_str(), 1);
  const vexo::SpawnResult started = vexo::OpenDocumentWith(VEXO_RECORD_CHILD, address);
  ::unsetenv("VEXO_CHILD_RECORD");
  const auto got = vexo::test::WaitRecordChild(started.pid, dir / "rec");
  ASSERT_TRUE(got);
  // The record goes on with the hand-off and descriptor lines; just the part before them is about
  // arguments.
  EXPECT_EQ(got->substr(0, got->find("handoff:")), "arg:" + address + "\n");
}

TEST(OpenDocument, RefusesWhatWouldReadAsAnOptionOrNothing) {
  struct Case {
    const char* name;
    std::string address;
  };
  const Case cases[] = {{"option", "--manual"}, {"empty", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vexo::SpawnResult started = vexo::OpenDocumentWith(VEXO_RECORD_CHILD, c.address);
    EXPECT_EQ(started.pid, 0);
    EXPECT_EQ(started.error, EINVAL);
  }
}

TEST(OpenDocument, AMissingOpenerReportsWhy) {
  const vexo::SpawnResult started = vexo::OpenDocumentWith("/nonexistent/xdg-open", "https://example.org/");
  EXPECT_EQ(started.pid, 0);
  EXPECT_EQ(started.error, ENOENT);
}

}  // namespace
