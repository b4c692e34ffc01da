// Qt's own dialogs and buttons read in Russian once the translations are loaded, and dates are
// written the Russian way. The translations are the real ones the package installs.
#include <QApplication>
#include <QDateEdit>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include <gtest/gtest.h>

#include "console/app/Russian.h"
#include "console/app/ZarvoProgram.h"
#include "platform/testsupport/TempDir.h"

namespace {

// Button texts carry their keyboard mnemonic as an ampersand; with it removed, "&Да" compares
// equal to "Да".
QString Plain(QString text) { return text.remove(QLatin1Char('&')); }

// Runs `show` (which opens a modal dialog) and hands the dialog to `look` once it is up; `look`
// closes it.
void WhileModal(const std::function<void()>& show, const std::function<void(QWidget&)>& look) {
  bool seen = false;
  // Queued before show() because a modal dialog blocks there in its own event loop; that loop
  // fires the timer, so look must close the dialog or show() does not return.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    seen = true;
    look(*modal);
  });
  show();
  // An ASSERT inside the timer's lambda leaves only the lambda, so this check is what shows that a
  // dialog came up at all.
  EXPECT_TRUE(seen);
}

QStringList ButtonTexts(QWidget& box) {
  QStringList texts;
  for (auto* b : box.findChildren<QPushButton*>()) texts << Plain(b->text());
  // Button order differs between platforms and styles; sorting removes that, so expected lists
  // must be written in sorted order too.
  texts.sort();
  return texts;
}

class Russian : public ::testing::Test {
 protected:
  // Loaded once for the program; every test fails when they could not be.
  void SetUp() override {
    static const bool loaded = InstallRussian(*QCoreApplication::instance());
    ASSERT_TRUE(loaded);
  }
};

TEST_F(Russian, AFolderWithoutTheTranslationsIsReported) {
  vexo::test::TempDir empty;
  EXPECT_FALSE(InstallRussian(*QCoreApplication::instance(), QString::fromStdString(empty.Path().string())));
}

TEST_F(Russian, TheQuestionsButtonsReadInRussian) {
  QtProgramUi ui;
  // Each ask also checks the answer that the No click below produces: false for the two-button
  // question, kNo for the three-button one.
  const struct {
    const char* name;
    std::function<void()> ask;
    QStringList buttons;
  } cases[] = {
      {"yes/no", [&ui] { EXPECT_FALSE(ui.AskYesNo(L"Удалить 1 ?")); }, {"Да", "Нет"}},
      {"yes/no/cancel", [&ui] { EXPECT_EQ(ui.AskYesNoCancel(L"Сохранить ?"), CloseAnswer::kNo); },
       {"Да", "Нет", "Отмена"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WhileModal(c.ask, [&c](QWidget& box) {
      EXPECT_EQ(ButtonTexts(box), c.buttons);
      // The button count keeps the pictures apart: Zarvo-question-2.png and Zarvo-question-3.png.
      box.grab().save(QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/Zarvo-question-") + QString::number(c.buttons.size()) +
                      QStringLiteral(".png"));
      auto* message = qobject_cast<QMessageBox*>(&box);
      ASSERT_NE(message, nullptr);
      // Found by its standard role, not its text, so the click does not depend on the translation.
      message->button(QMessageBox::No)->click();
    });
  }
}

TEST_F(Russian, ThePrintAndPageDialogsAndTheDatesReadInRussian) {
  QPrinter printer;
  WhileModal([&printer] { QPrintDialog(&printer).exec(); },
             [](QWidget& dialog) {
               EXPECT_EQ(dialog.windowTitle(), "Печать");
               dialog.grab().save(QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/Zarvo-print-dialog.png"));
               EXPECT_TRUE(ButtonTexts(dialog).contains("Отмена")) << ButtonTexts(dialog).join(',').toStdString();
               // Rejecting ends exec() without printing; the cast holds because the active modal
               // widget here is the print dialog itself.
               static_cast<QDialog&>(dialog).reject();
             });
  WhileModal([&printer] { QPageSetupDialog(&printer).exec(); },
             [](QWidget& dialog) {
               EXPECT_TRUE(ButtonTexts(dialog).contains("Отмена")) << ButtonTexts(dialog).join(',').toStdString();
               static_cast<QDialog&>(dialog).reject();
             });
  // The default locale supplies this format, not the translated texts. With day 10 and month 12, a
  // month-first format would show up as 12 before 10.
  QDateEdit date(QDate(2026, 12, 10));
  EXPECT_EQ(date.text(), "10.12.2026");
  EXPECT_EQ(QLocale().toString(QDate(2026, 12, 10), "d MMM yyyy"), "10 дек. 2026");
}

}  // namespace
