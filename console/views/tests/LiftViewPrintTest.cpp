// Printing of the state, block and provider views into PDF files on the offscreen platform (the
// QApplication is the test program's, made in QtPicturesTest.cpp), read back with poppler's
// pdftotext and pdftoppm.
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <QPrinter>

#include "common/link/netdoc/Slot.h"
#include "console/views/BlkView.h"
#include "console/views/MTabView.h"
#include "console/views/ProviderView.h"
#include "console/views/StreetView.h"
#include "console/views/tests/ViewFixture.h"
#include "platform/process/PipedChild.h"

namespace {

using namespace vexo::views;
using vexo::testing::ViewPark;
namespace fs = std::filesystem;

// Two points, so that the tab strip with their names is printed too; slot 1:1:1 holds a lift and
// its intercom-only device.
constexpr wchar_t kPark[] =
    L"<PULT Name=\"Парк\"><DISP Name=\"Центр\"><STREET Name=\"Ленина\"><HOME Name=\"5\">"
    L"<LIFT Name=\"1\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"1\" IdDB=\"1\"/>"
    L"<LIFT Name=\"КЛШ\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"32\" IdDB=\"2\"/>"
    L"</HOME></STREET></DISP><DISP Name=\"Пусто\"/></PULT>";

class NoDialogs : public ViewDialogs {
 public:
  std::optional<std::uint32_t> ChooseColour(std::uint32_t, QWidget*) override { return std::nullopt; }
  void Stop(const std::wstring&, QWidget*) override {}
  int TrackMenu(const std::vector<MenuItem>&, const QPoint&, QWidget*) override { return 0; }
};

// Prints into a PDF file instead of asking for a printer.
class PdfPrint : public IViewPrint {
 public:
  void Print(int command, QWidget*, const std::function<void(QPrinter&)>& print) override {
    commands.push_back(command);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file.string()));
    print(printer);
  }
  fs::path file;
  std::vector<int> commands;
};

// The program's output, read to its end.
std::string RunProgram(const std::string& program, const std::vector<std::string>& args) {
  vexo::PipedChild child(program, args);
  std::string out;
  if (!child.Started()) return out;
  child.CloseInput();
  char buffer[4096];
  while (const std::size_t n = child.Read(buffer, sizeof buffer)) out.append(buffer, n);
  child.End();
  return out;
}

fs::path Folder() {
  const auto folder = fs::path(VEXO_BINARY_DIR) / "print";
  fs::create_directories(folder);
  return folder;
}

// Pixels of exactly that colour in the first page rendered at 50 dpi.
int CountColour(const fs::path& pdf, QRgb colour) {
  const fs::path prefix = pdf.parent_path() / (pdf.stem().string() + "-page");
  fs::remove(prefix.string() + ".png");
  RunProgram("/usr/bin/pdftoppm", {"-png", "-r", "50", "-singlefile", pdf.string(), prefix.string()});
  const QImage page(QString::fromStdString(prefix.string() + ".png"));
  int n = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) n += (page.pixel(x, y) | 0xFF000000u) == colour;
  return n;
}

struct Views {
  Views() : park(kPark) {
    for (CNodeB* p : park.root.m_children) static_cast<CPunct*>(p)->BuildNetDescription();
    parts.host = &park.host;
    parts.dialogs = &dialogs;
    parts.registry = &registry;
    parts.print = &print;
  }
  std::unique_ptr<LiftViewWidget> Make(const std::string& kind) {
    std::unique_ptr<LiftViewWidget> view;
    if (kind == "state") {
      view = std::make_unique<CMTabView>(parts);
    } else if (kind == "block") {
      CBlkView::Parts p;
      static_cast<LiftViewParts&>(p) = parts;
      view = std::make_unique<CBlkView>(p);
    } else if (kind == "provider") {
      CProviderView::Parts p;
      static_cast<LiftViewParts&>(p) = parts;
      view = std::make_unique<CProviderView>(p);
    } else {
      view = std::make_unique<CStreetView>(parts);
    }
    vexo::testing::ShowOnWhite(*view, 400, 200);
    return view;
  }
  CLift& Intercom() { return park.Lift(0, 0, 0, 1); }

  ViewPark park;
  NoDialogs dialogs;
  PdfPrint print;
  vexo::ViewRegistry registry;
  LiftViewParts parts;
};

// A line fault of slot 1:1:1, which its intercom-only device reports.
void SetFault(Views& v) {
  CSlot& slot = *v.Intercom().CDev::Slot;
  slot.m_faults.m_count = CFaultBits::kMaxFlags;
  slot.m_faults.m_flags[0] |= 1u << 3;
}

TEST(LiftViewPrint, EachViewPrintsItsDrawingOnOnePage) {
  const struct {
    const char* kind;
    const char* text;  // besides the tabs
    QRgb colour;       // a fill the view draws
  } rows[] = {
      {"state", "", 0xFFC0C0C0},          // the cells' grey
      {"block", "", 0xFFFFFBF0},          // the block's default colour
      {"provider", "1:1:1", 0xFFFF8080},  // the faulted slot's panel
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    Views v;
    SetFault(v);
    auto view = v.Make(row.kind);
    v.print.file = Folder() / (std::string(row.kind) + "_view.pdf");
    fs::remove(v.print.file);
    for (const int command : {kCmdFilePrint, kCmdFilePrintDirect, kCmdFilePrintPreview})
      EXPECT_TRUE(view->IsCommandEnabled(command)) << command;
    ASSERT_TRUE(view->OnCommand(kCmdFilePrintDirect));
    EXPECT_EQ(v.print.commands, std::vector<int>{kCmdFilePrintDirect});
    ASSERT_TRUE(fs::exists(v.print.file));
    const std::string info = RunProgram("/usr/bin/pdfinfo", {v.print.file.string()});
    const auto pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), 1);
    const std::string text = RunProgram("/usr/bin/pdftotext", {"-layout", v.print.file.string(), "-"});
    EXPECT_NE(text.find("Центр"), std::string::npos) << text;
    EXPECT_NE(text.find("Пусто"), std::string::npos) << text;
    EXPECT_NE(text.find(row.text), std::string::npos) << text;
    EXPECT_GT(CountColour(v.print.file, row.colour), 50);
  }
}

TEST(LiftViewPrint, CommandsNeedAPrinterAndAPrintingView) {
  Views v;
  v.parts.print = nullptr;
  auto provider = v.Make("provider");
  EXPECT_FALSE(provider->IsCommandEnabled(kCmdFilePrint));
  EXPECT_TRUE(provider->OnCommand(kCmdFilePrint));  // its command, doing nothing
  v.parts.print = &v.print;
  auto street = v.Make("street");
  EXPECT_FALSE(street->IsCommandEnabled(kCmdFilePrintPreview));
  EXPECT_FALSE(street->OnCommand(kCmdFilePrintPreview));
  EXPECT_TRUE(v.print.commands.empty());
}

}  // namespace
