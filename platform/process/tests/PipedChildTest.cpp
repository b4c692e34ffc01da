/*
 * Drives real child processes by writing to their input and reading their output. The plain course
 * is to write, close the input, read the output to its end and then end the child. The other tests
 * take a child that would outlast its grace and a program that does not exist.
 */
#include "platform/process/PipedChild.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

std::string ReadAll(vexo::PipedChild& child) {
  std::string got;
  char buf[3];  // short reads: the output comes in pieces
  for (std::size_t n; (n = child.Read(buf, sizeof buf)) > 0;) got.append(buf, n);
  return got;
}

TEST(PipedChild, TalksThroughItsInputAndOutput) {
  vexo::PipedChild child("/bin/sh", {"-c", "while read l; do echo \"got $l\"; done; echo end"});
  ASSERT_TRUE(child.Started());
  EXPECT_TRUE(child.Write("one\n"));
  EXPECT_TRUE(child.Write("two\n"));
  // The shell's loop runs until its input ends; without this the read below would wait for an end
  // that does not come.
  child.CloseInput();
  EXPECT_FALSE(child.Write("three\n")) << "the input is closed";
  EXPECT_EQ(ReadAll(child), "got one\ngot two\nend\n");
  child.End();
  EXPECT_FALSE(child.Started());
}

TEST(PipedChild, KillsAChildThatOutlivesTheGrace) {
  vexo::PipedChild child("/bin/sleep", {"600"});
  ASSERT_TRUE(child.Started());
  const auto start = std::chrono::steady_clock::now();
  child.End(50ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  EXPECT_FALSE(child.Started());
  EXPECT_EQ(ReadAll(child), "") << "its output ended with it";
}

TEST(PipedChild, ReportsAProgramThatIsMissing) {
  vexo::PipedChild child("/nonexistent/peer", {});
  EXPECT_FALSE(child.Started());
  EXPECT_FALSE(child.Write("x\n"));
}

}  // namespace
