#include "console/app/InfoMsg.h"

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

}  // namespace
