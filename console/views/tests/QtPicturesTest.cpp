/*
 * Checks the way of a group's background picture from a bitmap file to the screen. QtPictureLoader
 * reads the file into the group, CreateBackgroundDC turns it into a memory context that suits a
 * window, and a small widget paints that context's pixmap; the pixels are then read back from a
 * grab. The loading must come before the context is made. The same source sets up the one
 * QApplication that the widget tests of the program need, and broken and absent files are checked
 * for their error codes.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <QApplication>
#include <QPainter>
#include <QWidget>

#include "console/model/Group.h"
#include "console/views/QtPictures.h"
#include "platform/errors/SystemError.h"
#include "platform/testsupport/TempDir.h"

namespace fs = std::filesystem;

namespace {

// One application for the whole program, on the offscreen platform unless told otherwise.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv for as long as it lives, so they are static
    // and not locals of this call.
    static int argc = 1;
    static char name[] = "views_tests";
    static char* argv[] = {name, nullptr};
    m_app = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { m_app.reset(); }

 private:
  std::unique_ptr<QApplication> m_app;
};
// Registered during static initialisation, while SetUp runs later inside RUN_ALL_TESTS. GoogleTest
// takes ownership of the environment.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// A group view that paints its group's picture from the memory context, as the views will.
class PictureView : public QWidget {
 public:
  explicit PictureView(const CGroup& group) : m_group(group) { resize(120, 80); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (const auto* dc = dynamic_cast<const vexo::QtMemoryContext*>(m_group.m_dc.get()))
      p.drawPixmap(10, 10, dc->Pixmap());
  }

 private:
  const CGroup& m_group;
};

struct QtPictures : ::testing::Test {
  vexo::test::TempDir temp;
  const fs::path& dir = temp.Path();
};

}  // namespace

TEST_F(QtPictures, ABitmapFileBecomesAContextTheViewPaints) {
  QImage plan(40, 30, QImage::Format_RGB32);
  plan.fill(QColor(200, 30, 30));
  // The temporary painter ends with this statement, so the image is no longer being painted when
  // it is saved.
  QPainter(&plan).fillRect(20, 0, 20, 30, QColor(30, 30, 200));
  ASSERT_TRUE(plan.save(QString::fromStdString((dir / "plan.bmp").string()), "BMP"));

  CGroup group(nullptr, nullptr);
  group.FileMap = L"plan.bmp";
  vexo::QtPictureLoader loader;
  LoadBackground(group, {&loader, nullptr, {dir}});
  ASSERT_EQ(group.m_bitmapLoaded, 1);
  EXPECT_EQ(group.m_bitmapInfo.width, 40);
  EXPECT_EQ(group.m_bitmapInfo.height, 30);
  EXPECT_EQ(group.m_bitmapInfo.planes, 1);
  EXPECT_EQ(group.m_bitmapInfo.bitsPerPixel, 32);

  PictureView view(group);
  vexo::QtPictureWindow window(&view);
  CreateBackgroundDC(group, window);
  ASSERT_NE(group.m_dc, nullptr);
  view.show();
  const QImage shot = view.grab().toImage();
  const fs::path png = fs::path(VEXO_BINARY_DIR) / "console/views/QtPictures.png";
  fs::create_directories(png.parent_path());
  EXPECT_TRUE(shot.save(QString::fromStdString(png.string())));
  EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::white));
  // The picture is drawn at (10, 10), so this is its pixel (5, 10), in the red half. The next one
  // is (35, 10), in the blue half, and x = 55 lies past its width of 40.
  EXPECT_EQ(shot.pixelColor(15, 20), QColor(200, 30, 30));
  EXPECT_EQ(shot.pixelColor(45, 20), QColor(30, 30, 200));
  EXPECT_EQ(shot.pixelColor(55, 20), QColor(Qt::white));

  FreeBackgroundDC(group);
  EXPECT_EQ(group.m_dc, nullptr);
}

TEST_F(QtPictures, FilesThatAreNoBitmapOrCannotBeReadFailWithTheirCode) {
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // loader opens the file.
  std::ofstream(dir / "plan.bmp") << "not a picture";
  vexo::QtPictureLoader loader;
  auto broken = loader.LoadBitmap(dir / "plan.bmp");
  EXPECT_EQ(broken.bitmap, nullptr);
  EXPECT_EQ(broken.error, vexo::kSystemErrorInvalid);
  auto missing = loader.LoadBitmap(dir / "none.bmp");
  EXPECT_EQ(missing.bitmap, nullptr);
  EXPECT_EQ(missing.error, vexo::kSystemErrorNotFound);
}
