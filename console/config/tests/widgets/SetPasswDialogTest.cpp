// The new-password dialog offscreen: masked fields, its title by mode, the mismatch that keeps it
// open with both texts, Save and the two ways out that store nothing; a screenshot under the
// build folder.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include <gtest/gtest.h>

#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/config/widgets/SetPassw.h"
#include "console/users/LocalPassw.h"
#include "platform/profile/AppProfile.h"
#include "platform/testsupport/TempDir.h"

namespace {

namespace passw = vexo::passw;
using vexo::testing::FakeBoxes;

// The folder is made first because QPixmap::save does not create it. Making one that already
// exists is no error, so each test can call this without caring which ran first.
void Shot(QWidget& window, const char* name) {
  const auto folder = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
}

// Controls carry their numeric id as object name, so 1041 is found as "1041". The id is streamed
// into the failure message to tell which control was absent.
template <typename T>
T* Child(QWidget& w, int id) {
  T* c = w.findChild<T*>(QString::number(id));
  EXPECT_NE(c, nullptr) << id;
  return c;
}

// m_dir is declared before m_profile because the profile's path is built from it. Members are
// destroyed in reverse, so the profile is gone before the folder is.
class SetPasswDialog : public ::testing::Test {
 protected:
  SetPasswDialog() : m_profile(L"Zarvo", m_dir / "user.hive") {}
  std::wstring Value(std::wstring_view key) const { return m_profile.GetProfileString(passw::kSection, key); }
  vexo::test::TempDir m_dir;
  vexo::AppProfile m_profile;
  FakeBoxes m_boxes;
};

}  // namespace

// Mode 1 is the lift password: it has its own title and its own profile key.
TEST_F(SetPasswDialog, MismatchStaysAndSaveStoresTheHash) {
  SetPassw dialog(1, m_profile, m_boxes);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Назначение пароля включения лифта"));
  auto* first = Child<QLineEdit>(dialog, 1041);
  auto* second = Child<QLineEdit>(dialog, 1043);
  EXPECT_EQ(first->echoMode(), QLineEdit::Password);
  EXPECT_EQ(second->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(first->text().isEmpty() && second->text().isEmpty());
  // The two texts differ only in the case of the first letter, so a comparison that ignored case
  // would wrongly let them through.
  first->setText(QStringLiteral("Лифт7"));
  second->setText(QStringLiteral("лифт7"));
  Shot(dialog, "SetPassw.png");
  Child<QPushButton>(dialog, 1)->click();
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(m_boxes.shown.size(), 1u);
  EXPECT_EQ(m_boxes.shown[0].text, L"Не совпадают значения пароля в разных полях");
  EXPECT_EQ(first->text(), QStringLiteral("Лифт7"));
  EXPECT_EQ(second->text(), QStringLiteral("лифт7"));
  EXPECT_EQ(Value(passw::kKeyOnLift), L"");

  // The same dialog is reused after the refusal, which shows that a mismatch leaves it able to
  // save.
  second->setText(QStringLiteral("Лифт7"));
  Child<QPushButton>(dialog, 1)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());
  // The key holds a hash, so the text is checked through Matches and not by equality. The two keys
  // read next must stay empty, as each mode writes only its own.
  EXPECT_TRUE(passw::Matches(L"Лифт7", Value(passw::kKeyOnLift)));
  EXPECT_EQ(Value(passw::kKeyAdmin), L"");
  EXPECT_EQ(Value(passw::kKeySvetra), L"");
}

TEST_F(SetPasswDialog, CancelAndEscapeStoreNothing) {
  struct Case {
    const char* name;
    std::function<void(SetPassw&)> leave;
  };
  const Case cases[] = {
      {"cancel button", [](SetPassw& d) { Child<QPushButton>(d, 2)->click(); }},
      {"escape", [](SetPassw& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetPassw dialog(0, m_profile, m_boxes);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Назначение пароля настройки"));
    // Both fields agree, so Save would have accepted them; the way out is the one reason nothing
    // is stored.
    Child<QLineEdit>(dialog, 1041)->setText(QStringLiteral("Новый"));
    Child<QLineEdit>(dialog, 1043)->setText(QStringLiteral("Новый"));
    c.leave(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Value(passw::kKeyAdmin), L"");
    EXPECT_TRUE(m_boxes.shown.empty());
  }
}

TEST_F(SetPasswDialog, NoHashKeepsTheDialogWithTheError) {
  // The last argument takes the place of the hash maker and yields no value, which stands for a
  // failed salt or hash. The dialog must then stay open, say so and leave the key of mode 2 empty.
  SetPassw dialog(2, m_profile, m_boxes, nullptr,
                  [](std::wstring_view) { return std::optional<std::wstring>(); });
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Назначение пароля сохранения в серв.приборе"));
  Child<QLineEdit>(dialog, 1041)->setText(QStringLiteral("Прибор"));
  Child<QLineEdit>(dialog, 1043)->setText(QStringLiteral("Прибор"));
  Child<QPushButton>(dialog, 1)->click();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(m_boxes.LastText(),
            L"Пароль не сохранён: не удалось получить случайную соль или вычислить хэш пароля");
  EXPECT_EQ(Value(passw::kKeySvetra), L"");
}
