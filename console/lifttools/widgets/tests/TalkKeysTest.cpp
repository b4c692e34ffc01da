/*
 * Checks how a key event becomes a talk key's number and how long that key counts as held. The
 * first test runs the mapping over a table; the second sends key events to a line edit and asks
 * the filter after each one.
 */
#include "console/lifttools/widgets/TalkKeys.h"

#include <gtest/gtest.h>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace vexo::drivlift {
namespace {

TEST(TalkKeys, ThePairsAreToldApartByTheirScanCodes) {
  struct Row {
    const char* name;
    quint32 scanCode;
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    int key;
  };
  // Both Ctrls share Qt's key and modifier, so only scan codes 37 and 105 lead to 162 and 163.
  // With scan code 0 the Qt key decides: Ctrl counts as the left one, and a 0 without the keypad
  // modifier gives 0, no talk key.
  const Row rows[] = {
      {"left Ctrl", 37, Qt::Key_Control, Qt::ControlModifier, 162},
      {"right Ctrl", 105, Qt::Key_Control, Qt::ControlModifier, 163},
      {"left Shift", 50, Qt::Key_Shift, Qt::ShiftModifier, 160},
      {"right Shift", 62, Qt::Key_Shift, Qt::ShiftModifier, 161},
      {"space", 65, Qt::Key_Space, Qt::NoModifier, 32},
      {"keypad 0", 90, Qt::Key_0, Qt::KeypadModifier, 96},
      {"another key", 38, Qt::Key_A, Qt::NoModifier, 0},
      {"a synthetic Ctrl", 0, Qt::Key_Control, Qt::ControlModifier, 162},
      {"a synthetic 0 off the keypad", 0, Qt::Key_0, Qt::NoModifier, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TalkKeyOf(row.scanCode, row.qtKey, row.modifiers), row.key);
  }
}

// The filter sees the keys whichever widget has the focus; a repeat changes nothing and a
// release of the other Ctrl leaves this one held.
TEST(TalkKeys, AKeyIsHeldFromItsPressToItsOwnRelease) {
  QLineEdit edit;
  edit.show();
  // The filter is never handed the edit, yet it must see the edit's events.
  TalkKeys keys;
  const auto send = [&edit](QEvent::Type type, quint32 scan, bool repeat = false) {
    // The Qt key is Ctrl in each event, so the scan code alone tells left from right. Delivery is
    // synchronous, so Down can be asked at once.
    QKeyEvent event(type, Qt::Key_Control, Qt::ControlModifier, scan, 0, 0, QString(), repeat);
    QCoreApplication::sendEvent(&edit, &event);
  };
  send(QEvent::KeyPress, 37);
  EXPECT_TRUE(keys.Down(162));
  EXPECT_FALSE(keys.Down(163));
  send(QEvent::KeyRelease, 105);
  EXPECT_TRUE(keys.Down(162));
  // While a key is held, auto-repeat produces releases too; taking one for real would drop the key
  // in the middle of a talk.
  send(QEvent::KeyRelease, 37, true);
  EXPECT_TRUE(keys.Down(162));
  send(QEvent::KeyRelease, 37);
  EXPECT_FALSE(keys.Down(162));
}

}  // namespace
}  // namespace vexo::drivlift
