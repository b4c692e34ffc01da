/*
 * Checks how the pictures behind groups are found on disk, loaded and given drawing contexts, with
 * a fake loader and a recording shell in place of the real ones. The fixture lays out a program
 * and a data folder in a temporary directory; the tests that need groups load a park from
 * PicturePark's text and run LoadBackgrounds() over it. Results are read from the groups' own
 * fields and from what the shell recorded. Contexts come last in the order: they are made only for
 * groups whose picture has been loaded.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "console/model/Background.h"
#include "console/model/Group.h"
#include "console/model/tests/NetParkFixture.h"
#include "console/model/tests/RecordingShell.h"
#include "platform/errors/SystemError.h"
#include "platform/testsupport/TempDir.h"

namespace fs = std::filesystem;

namespace {

using vexo::testing::LoadPark;
using vexo::testing::PointAt;
using vexo::testing::RecordingShell;
using vexo::testing::WorkRoot;

// Files holding "BMP" load as 3 x 2 pictures; any other content fails as invalid data.
class FakeLoader : public vexo::IPictureLoader {
 public:
  class Bitmap : public vexo::IBitmap {
   public:
    vexo::BitmapInfo Info() const override { return {0, 3, 2, 12, 1, 32}; }
  };
  Result LoadBitmap(const fs::path& path) override {
    loaded.push_back(path);
    std::ifstream in(path);
    std::string text;
    in >> text;
    // A file that can't be opened leaves the text empty, so it ends here too and not in a crash.
    if (text != "BMP") return {nullptr, vexo::kSystemErrorInvalid};
    return {std::make_unique<Bitmap>(), 0};
  }
  std::vector<fs::path> loaded;
};

class CountingWindow : public vexo::IPictureWindow {
 public:
  std::unique_ptr<vexo::IMemoryContext> CreateCompatibleContext(const vexo::IBitmap&) override {
    // Counts requests, so a test can tell a context that was kept from one that was made again.
    ++made;
    return std::make_unique<vexo::IMemoryContext>();
  }
  int made = 0;
};

// Groups nested three deep under the point's group, each naming its picture.
std::wstring PicturePark(const std::wstring& a, const std::wstring& b, const std::wstring& c,
                         const std::wstring& d) {
  // Group() reaches the pictures by position: a is {0}, b is {0, 0}, c is {0, 0, 0} and d is {1}.
  // The names go into the attributes unescaped, so they must not hold quotes, ampersands or angle
  // brackets.
  return L"<PULT Name=\"П\"><DISP Name=\"Т\" IdDB=\"10\">"
         L"<GROUP Number=\"1\" Name=\"1\" FileMap=\"" +
         a + L"\"><GROUP Number=\"2\" Name=\"2\" FileMap=\"" + b +
         L"\"><GROUP Number=\"3\" Name=\"3\" FileMap=\"" + c +
         L"\"/></GROUP></GROUP>"
         L"<GROUP Number=\"4\" Name=\"4\" FileMap=\"" +
         d + L"\"/></DISP></PULT>";
}

struct Pictures : ::testing::Test {
  // Members are initialised in this order and later ones use earlier ones: dir refers into temp,
  // the two folders are built from dir, and env takes the addresses of loader and shell. Moving a
  // line up past what it uses breaks the fixture.
  vexo::test::TempDir temp;
  const fs::path& dir = temp.Path();
  fs::path program = dir / "prog";
  fs::path data = dir / "data";
  WorkRoot root;
  RecordingShell shell;
  FakeLoader loader;
  vexo::PictureEnv env{&loader, &shell, {program, data}};

  void SetUp() override {
    fs::create_directories(program / "maps");
    fs::create_directories(data);
    Write(program / "maps" / "plan.bmp", "BMP");
    Write(data / "deep.bmp", "BMP");
    Write(program / "deep.bmp", "BMP");  // the program folder is searched first
    // This file exists but the loader refuses its text, which sets a failed load apart from a
    // missing file.
    Write(data / "broken.bmp", "JPEG");
    // Lies beside both folders, so a name that climbs out would reach a real file; its refusal
    // can't be put down to absence.
    Write(dir / "outside.bmp", "BMP");
  }
  // The temporary stream is closed at the end of the statement, so the text is on disk before
  // anything reads it. The folder must already exist.
  static void Write(const fs::path& p, const char* text) { std::ofstream(p) << text; }

  // Walks child positions down from the first point's root group. A position out of range throws
  // from at(), and a group that is not a CGroup throws from the cast; the path must hold at least
  // one position, or g stays null.
  CGroup& Group(std::initializer_list<int> path) {
    CGroupB* g = nullptr;
    const CGroupVector* level = &PointAt(root, 0)->RootGroup.SubGroups;
    for (int i : path) {
      g = level->at(static_cast<std::size_t>(i)).get();
      level = &g->SubGroups;
    }
    return dynamic_cast<CGroup&>(*g);
  }
};

}  // namespace

TEST_F(Pictures, FileNamesAreTakenOnlyRelativeUnderTheProgramOrDataFolder) {
  struct Case {
    const char* name;
    std::wstring fileMap;
    std::optional<fs::path> want;
    // Set where the name itself is refused. An empty name or one that is merely not found gives no
    // file and no line.
    bool logged;
  };
  // In "up inside" the path would end on an existing file of the program folder, yet it is refused
  // for the step up alone.
  const Case cases[] = {
      {"program folder", L"maps/plan.bmp", program / "maps/plan.bmp", false},
      {"backslash", L"maps\\plan.bmp", program / "maps/plan.bmp", false},
      {"program before data", L"deep.bmp", program / "deep.bmp", false},
      {"data folder", L"broken.bmp", data / "broken.bmp", false},
      {"missing", L"none.bmp", std::nullopt, false},
      {"empty", L"", std::nullopt, false},
      {"up and out", L"../outside.bmp", std::nullopt, true},
      {"up inside", L"maps/../deep.bmp", std::nullopt, true},
      {"absolute", (dir / "outside.bmp").wstring(), std::nullopt, true},
      {"drive", L"C:\\maps\\plan.bmp", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The shell is shared by the cases, so lines of the case before would spoil the count.
    shell.lines.clear();
    EXPECT_EQ(vexo::FindPictureFile(c.fileMap, env), c.want);
    EXPECT_EQ(shell.lines.size(), c.logged ? 1u : 0u);
  }
}

TEST_F(Pictures, LoadsEveryDepthSilentlySkipsMissingAndReportsBrokenOnce) {
  LoadPark(root, PicturePark(L"maps/plan.bmp", L"none.bmp", L"deep.bmp", L"broken.bmp"));
  LoadBackgrounds(root, env);
  EXPECT_EQ(Group({0}).m_bitmapLoaded, 1);
  EXPECT_EQ(Group({0}).m_bitmapInfo, (vexo::BitmapInfo{0, 3, 2, 12, 1, 32}));
  // The missing picture leaves this group without one, but the walk still goes on to the group
  // below it.
  EXPECT_EQ(Group({0, 0}).m_bitmapLoaded, 0);
  EXPECT_EQ(Group({0, 0, 0}).m_bitmapLoaded, 1);
  EXPECT_EQ(Group({1}).m_bitmapLoaded, 0);
  // Only broken.bmp, found but not loadable, is reported; none.bmp passes in silence.
  ASSERT_EQ(shell.errors.size(), 1u);
  EXPECT_EQ(shell.errors[0].text, L"Error load BMP file " + (data / "broken.bmp").wstring());
  EXPECT_EQ(shell.errors[0].code, vexo::kSystemErrorInvalid);
  EXPECT_TRUE(shell.errors[0].show);
  EXPECT_TRUE(shell.lines.empty());
}

TEST_F(Pictures, OneContextPerPictureUntilFreedThenAgain) {
  LoadPark(root, PicturePark(L"maps/plan.bmp", L"none.bmp", L"deep.bmp", L"none.bmp"));
  LoadBackgrounds(root, env);
  CountingWindow window;
  CGroupB& top = *PointAt(root, 0)->RootGroup.SubGroups[0];
  CreateBackgroundDC(top, window);
  // The second call must ask the window for nothing, or the count would pass 2.
  CreateBackgroundDC(top, window);
  EXPECT_EQ(window.made, 2);  // the top group and the one three deep
  EXPECT_EQ(Group({0}).m_dcMade, 1);
  EXPECT_EQ(Group({0, 0}).m_dcMade, 0);
  EXPECT_NE(Group({0, 0, 0}).m_dc, nullptr);
  FreeBackgroundDC(top);
  EXPECT_EQ(Group({0}).m_dcMade, 0);
  EXPECT_EQ(Group({0, 0, 0}).m_dc, nullptr);
  EXPECT_EQ(Group({0}).m_bitmapLoaded, 1);  // the picture stays
  CreateBackgroundDC(top, window);
  // Freeing dropped both contexts, so two more are made: 2 + 2 = 4.
  EXPECT_EQ(window.made, 4);
}
