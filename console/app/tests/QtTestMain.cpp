// The window tests need a QApplication; without a display they run offscreen.
#include <QApplication>

#include <gtest/gtest.h>

#include "common/link/testsupport/TestKeys.h"
#include "console/app/Russian.h"
#include "console/app/ZarvoProgram.h"
#include "platform/profile/Profile.h"

namespace {

// The shared test machine hive with the console's settings key too, as an installation has it.
class SettingsKeyHive : public ::testing::Environment {
 public:
  void SetUp() override {
    vexo::ProfileStore store(vexo::ProfileStore::HivePath(vexo::Hive::Machine));
    const auto& key = vexo::test::kConsoleSettingsKey;
    ASSERT_TRUE(store.SetBinary(vexo::kKeysProfileKey, vexo::kConsoleSettingsKeyValue,
                                vexo::ProfileBytes(key.begin(), key.end())));
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetDialogFont();  // the program's, so that the windows lay out as they do there
  InstallRussian(app);  // and speak as they do there
  ::testing::InitGoogleTest(&argc, argv);
  // After the machine hive of the test support, which is registered before main.
  ::testing::AddGlobalTestEnvironment(new SettingsKeyHive);
  return RUN_ALL_TESTS();
}
