#pragma once
// QtTest's own waits (QTRY_*) report to QtTest, not to the test: this one tells the test.
#include <QTest>

namespace vexo::drivlift::test {

template <typename Done>
bool WaitFor(Done done, int milliseconds = 30000) {
  for (int waited = 0; !done() && waited < milliseconds; waited += 10) QTest::qWait(10);
  return done();
}

}  // namespace vexo::drivlift::test
