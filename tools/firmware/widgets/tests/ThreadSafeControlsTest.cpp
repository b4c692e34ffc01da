/*
 * Checks that setters called from worker threads change a control only once the GUI thread handles
 * its events, and that mouse clicks leave a CFlagOut as it was. PostFromThreads lets two threads
 * compete and then adds one post whose place in the order is known. The tests look at the control
 * before and after the events are processed, so both the delay and the final value are covered.
 */
#include "tools/firmware/widgets/ThreadSafeControls.h"

#include <gtest/gtest.h>
#include <QApplication>

#include <QMouseEvent>
#include <functional>
#include <thread>
#include <vector>

#include "common/widgets/FlagOut.h"

namespace {

// Posts from two workers at once, then a last one from a third; the control is touched only when
// the GUI thread handles the events.
template <class Control>
void PostFromThreads(Control& control, const std::function<void(Control&, int, int)>& post) {
  std::vector<std::thread> workers;
  for (int w = 0; w < 2; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < 200; ++i) post(control, w, i);
    });
  // Both workers must be done before the third thread posts; only then is "9.0" surely the last
  // text.
  for (auto& t : workers) t.join();
  std::thread([&] { post(control, 9, 0); }).join();
}

}  // namespace

TEST(ThreadSafeControls, LastTextAndStatePostedWin) {
  CEditThreadSafe edit;
  CButtonThreadSafe button;
  edit.setText("start");
  PostFromThreads<CEditThreadSafe>(edit, [](CEditThreadSafe& e, int w, int i) {
    EXPECT_EQ(e.SetTextSafe(std::to_wstring(w) + L"." + std::to_wstring(i)), 1);
    e.EnableSafe(w == 9 ? false : i % 2 == 0);
  });
  PostFromThreads<CButtonThreadSafe>(button, [](CButtonThreadSafe& b, int w, int i) {
    b.SetTextSafe(w == 9 ? L"Отменить" : L"Нет действий");
    b.EnableSafe(w == 9 || i % 2 == 0);
  });
  // Nothing changed before the GUI thread took the events.
  EXPECT_EQ(edit.text(), "start");
  EXPECT_TRUE(edit.isEnabled());
  // Handles the whole queue in one call: 2 * 200 + 1 = 401 texts and as many enable events for
  // each control.
  QCoreApplication::processEvents();
  EXPECT_EQ(edit.text(), "9.0");
  EXPECT_FALSE(edit.isEnabled());
  EXPECT_EQ(button.text(), QString::fromStdWString(L"Отменить"));
  EXPECT_TRUE(button.isEnabled());
}

TEST(ThreadSafeControls, ControlGoneWithEventsPending) {
  // On the heap, so that the test can delete it while the text is still queued.
  auto* edit = new CEditThreadSafe;
  std::thread([&] { edit->SetTextSafe(L"late"); }).join();
  delete edit;  // its posted events go with it
  QCoreApplication::processEvents();
}

TEST(FlagOut, ClicksNeverChangeIt) {
  vexo::drivlift::CFlagOut flag(QString::fromStdWString(L"Загрузчик"));
  flag.resize(120, 24);
  flag.show();
  // Both states, since a click that toggled the flag would show in either.
  for (const bool checked : {false, true}) {
    SCOPED_TRACE(checked);
    flag.setChecked(checked);
    const QPoint at(8, 12);
    QMouseEvent press(QEvent::MouseButtonPress, at, flag.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, flag.mapToGlobal(at), Qt::LeftButton, {}, {});
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, flag.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      {});
    QCoreApplication::sendEvent(&flag, &press);
    QCoreApplication::sendEvent(&flag, &release);
    QCoreApplication::sendEvent(&flag, &twice);
    EXPECT_EQ(flag.isChecked(), checked);
  }
}

int main(int argc, char** argv) {
  // Set only when the caller chose no platform, and before QApplication reads it.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
