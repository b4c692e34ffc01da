/*
 * Drives the operator's message box as a live window: how long it stays, how the red form is
 * painted, and when a second message reuses a box that is already open. A closed box frees itself,
 * so the tests hold it in a QPointer, close it, flush the DeferredDelete events by hand and expect
 * the pointer to be null. Boxes that a test does not close are deleted outright, so that none is
 * left for the next test.
 */
#include "console/app/dialogs/InfoMsg.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "console/app/tests/ProgramFixture.h"

namespace {

TEST(InfoMsg, TimesOutAfterItsSecondsOrTenMinutes) {
  struct Case {
    int seconds;
    int ms;
  };
  // Zero seconds selects ten minutes, 10 * 60 * 1000 = 600000 ms, while 2 gives 2000 ms.
  const Case cases[] = {{0, 600000}, {2, 2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    QPointer<InfoMsg> box = new InfoMsg(L"Обработка профиля завершена", false, c.seconds);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->Timer().isActive());
    EXPECT_EQ(box->Timer().interval(), c.ms);
    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());  // it deletes itself
  }
}

TEST(InfoMsg, TheRedFormPaintsOnRedAndTheButtonCloses) {
  QPointer<InfoMsg> box = new InfoMsg(L"Профиль не найден", true, 0);
  QApplication::processEvents();
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Информация"));
  const QImage image = box->Text()->grab().toImage();
  // Pixel (2, 2) lies near the label's corner, so it is expected to show the background and not a
  // letter.
  EXPECT_EQ(image.pixelColor(2, 2), QColor(255, 0, 0));
  apptest::ProgramTest::SaveScreenshot(*box, "InfoMsgRed.png");
  auto* close = box->findChild<QPushButton*>();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->text(), QStringLiteral("Закрыть"));
  close->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(box.isNull());

  QPointer<InfoMsg> plain = new InfoMsg(L"Обработка профиля завершена", false, 2);
  EXPECT_NE(plain->Text()->grab().toImage().pixelColor(2, 2), QColor(255, 0, 0));
  delete plain;
}

// A second fault of the same slot renews the open box instead of stacking another; another text
// gets its own. No box takes the focus from the window the operator works in.
TEST(InfoMsg, TheSameTextRenewsItsOpenBoxAndNoBoxTakesTheFocus) {
  QWidget work;
  work.resize(800, 600);
  work.show();
  work.activateWindow();
  const std::wstring fault = L"Неисправность ЛШ КЛШ в слоте 1:2:3";
  QPointer<InfoMsg> first = InfoMsg::Show(fault, false, 2, &work);
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(first->testAttribute(Qt::WA_ShowWithoutActivating));
  // The Manhattan length adds both offsets: 5 across and 3 down still passes, 5 and 4 does not.
  EXPECT_LE((first->geometry().center() - work.geometry().center()).manhattanLength(), 8)
      << "centred on its owner";
  const struct {
    const char* name;
    std::wstring text;
    bool red;
    int seconds;
    bool same;
  } cases[] = {
      {"the same fault again, now red", fault, true, 0, true},
      {"the same fault cleared", fault, false, 2, true},
      {"another slot", L"Неисправность ЛШ КЛШ в слоте 1:2:4", true, 0, false},
  };
  // The rows build on one another: the open box starts plain at 2000 ms, turns red at 600000 ms
  // and goes back to plain at 2000 ms.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<InfoMsg> box = InfoMsg::Show(c.text, c.red, c.seconds, &work);
    EXPECT_EQ(box == first, c.same);
    EXPECT_EQ(box->Red(), c.red);
    EXPECT_EQ(box->Timer().interval(), c.seconds ? c.seconds * 1000 : 600000);
    EXPECT_EQ(box->Text()->text().toStdWString(), c.text);
    // Only the other slot's box goes here; the first one must stay open for the close below.
    if (!c.same) delete box;
  }
  first->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(first.isNull());
  QPointer<InfoMsg> again = InfoMsg::Show(fault, false, 2, &work);
  EXPECT_FALSE(again.isNull()) << "a closed box gives way to a new one";
  delete again;
}

}  // namespace
