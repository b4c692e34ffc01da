// The journal of events offscreen: the console's selection dialog over events in memory, the
// pages printed to PDF in both orientations and read back with pdftotext, the preview.
#include <QPushButton>
#include <QTest>
#include <QPrintPreviewWidget>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "console/app/dialogs/PrintLog.h"
#include "platform/testsupport/RunProgram.h"
#include "platform/testsupport/TempDir.h"
#include "console/model/JourRecord.h"
#include "console/model/LiftB.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "reports/app/tests/ReportPark.h"
#include "reports/app/widgets/JournalView.h"
#include "reports/app/widgets/StatePictures.h"

namespace {

using namespace vexo::tavrin;
namespace fs = std::filesystem;

// Hands out the prepared events one at a time and never goes back, so an object serves for a
// single reading.
struct Rows final : IRowSource<Journal::EventA> {
  std::vector<Journal::EventA> rows;
  std::size_t next = 0;
  bool Next(Journal::EventA& row) override {
    if (next >= rows.size()) return false;
    row = rows[next++];
    return true;
  }
};

// n events of lift 11, each set with a state (a "+" on paper); event 2 is an operator's.
std::vector<Journal::EventA> Events(int n) {
  std::vector<Journal::EventA> out;
  for (int i = 1; i <= n; ++i) {
    Journal::EventA e;
    e.CodEvent = 1000 + i;
    e.CodLift = 11;
    // The seconds wrap at 60, so event 61 has the same time as event 1. The key, 1001 for the
    // first event, is what tells events apart.
    e.DataEvent = vexo::OleDate::FromParts(2026, 3, 12, 9, 0, i % 60);
    e.Flags = i == 2 ? 1 : 2;
    e.Num = 128;
    e.Icon = 1;
    e.Name = vexo::Format(L"событие %d", i);
    out.push_back(e);
  }
  return out;
}

// Keeps the messages for the checks, since a real box would wait for an answer.
struct NoBoxes : vexo::DialogBoxes {
  std::vector<std::wstring> shown;
  void Message(const std::wstring& text, vexo::BoxIcon) override { shown.push_back(text); }
  vexo::BoxAnswer AskYesNoCancel(const std::wstring&) override { return vexo::BoxAnswer::Cancel; }
};

// Surroundings for a journal view without a database or a person at the screen: the park has one
// lift, the selection dialog accepts itself and the events come from memory. The view gets
// pointers into this object, so it must be declared after it.
struct Journal_ {
  explicit Journal_(int events, bool landscape = false) : count(events) {
    tavrin_test::LoadPark(root, {{L"Центр", L"Ленина", L"2", L"Л1", L"00123", 11, L"", L"", L""}});
    settings.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  }
  CJournalView::Env Env() {
    CJournalView::Env env;
    env.root = &root;
    env.pictures = &pictures;
    env.boxes = &boxes;
    env.printer = &settings;
    env.runDialog = [](CPrintLog& d) {
      d.accept();
      return d.result();
    };
    // Plays the part of the database query. The parameters are kept for the checks, the document
    // is refilled from nothing, and the count returned decides whether the view reports that
    // nothing was found.
    env.select = [this](const EventSelectParams& p, CJournalDoc& doc) {
      params = p;
      Rows rows;
      rows.rows = Events(count);
      doc.Clear();
      doc.Append(rows);
      return doc.Count();
    };
    return env;
  }
  // The pages printed to PDF: pdfinfo's page count and size, pdftotext's text.
  struct Pdf {
    std::string info, text;
  };
  Pdf Print(CJournalView& view, bool paper) {
    const fs::path file = dir.Path() / (paper ? "paper.pdf" : "screen.pdf");
    // No orientation is set on this printer. A landscape page in the PDF can therefore only come
    // from the settings printer, by way of the view.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file.string()));
    EXPECT_TRUE(view.PrintPages(printer, paper));
    const auto info = vexo::test::RunProgram("/usr/bin/pdfinfo", {file.string()});
    // With -layout the columns of a row stay on one line of text, which Line depends on; "-" sends
    // the text to the standard output.
    const auto text = vexo::test::RunProgram("/usr/bin/pdftotext", {"-layout", file.string(), "-"});
    EXPECT_EQ(text.exitCode, 0);
    return {info.out, text.out};
  }
  int count;
  tavrin_test::ReportRoot root;
  StatePictures pictures;
  NoBoxes boxes;
  QPrinter settings;
  EventSelectParams params;
  vexo::test::TempDir dir;
};

// The whole line around the first occurrence of part, or an empty string. In "a\nbcd\n" the part
// "c" is at 3 and the break before it at 1, so 3 characters from 2 are taken: "bcd". On the first
// line begin is npos, and begin + 1 wraps to 0, which is the right start.
std::string Line(const std::string& text, const std::string& part) {
  const auto at = text.find(part);
  if (at == std::string::npos) return {};
  const auto begin = text.rfind('\n', at);
  return text.substr(begin == std::string::npos ? 0 : begin + 1, text.find('\n', at) - (begin + 1));
}

TEST(JournalView, PagesOnPaperInBothOrientations) {
  // 63 events fill one upright page and the 64th opens a second. Turned sideways, a page holds
  // fewer lines, so event 44 is already on page 2.
  const struct {
    const char* name;
    int events;
    bool landscape;
    const char* pages;
    const char* lastOnPage2;
  } cases[] = {
      {"63 in portrait", 63, false, "Pages:           1", nullptr},
      {"64 in portrait", 64, false, "Pages:           2", "событие 64"},
      {"64 in landscape", 64, true, "Pages:           2", "событие 44"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Journal_ j(c.events, c.landscape);
    CJournalView view(j.Env());
    ASSERT_TRUE(view.SelectEvents());
    EXPECT_EQ(j.params.lift, 0) << "no lift chosen";
    const auto pdf = j.Print(view, true);
    EXPECT_NE(pdf.info.find(c.pages), std::string::npos) << pdf.info;
    // A4 in points, 595 by 842, with the sides swapped for landscape.
    EXPECT_NE(pdf.info.find(c.landscape ? "842 x 595 pts" : "595 x 842 pts"), std::string::npos) << pdf.info;
    EXPECT_NE(pdf.text.find("Идентификатор лифта: все"), std::string::npos) << pdf.text;
    if (c.lastOnPage2) {
      // The second page starts with the first event past the first page's lines.
      const std::string second = pdf.text.substr(pdf.text.find("Страница 2"));
      EXPECT_NE(second.find(c.lastOnPage2), std::string::npos);
      // The space after the number keeps events 10 to 19 from matching.
      EXPECT_EQ(second.find("событие 1 "), std::string::npos);
    }
  }
}

TEST(JournalView, OnlyPaperHasPrefixesAndAnOperatorsEventNeither) {
  // Three events are few enough that "событие 1" cannot also match a number such as 10.
  Journal_ j(3);
  CJournalView view(j.Env());
  ASSERT_TRUE(view.SelectEvents());
  const auto paper = j.Print(view, true);
  EXPECT_NE(Line(paper.text, "событие 1").find("+событие 1"), std::string::npos) << paper.text;
  EXPECT_NE(Line(paper.text, "событие 2").find("Оператор"), std::string::npos) << paper.text;
  EXPECT_EQ(Line(paper.text, "событие 2").find("+"), std::string::npos) << "an operator's event has no prefix";
  const auto screen = j.Print(view, false);
  EXPECT_EQ(Line(screen.text, "событие 1").find("+"), std::string::npos) << screen.text;
  EXPECT_EQ(Line(screen.text, "событие 2").find("+"), std::string::npos);
}

TEST(JournalView, NothingFoundIsSaidAndShowsNoWindow) {
  Journal_ j(0);
  CJournalView view(j.Env());
  // The selection gives a count of 0, so SelectEvents must return false and leave one message
  // behind.
  EXPECT_FALSE(view.SelectEvents());
  EXPECT_EQ(j.boxes.shown, std::vector<std::wstring>{L"Нет событий, удовлетворяющих указанным условиям"});
}

TEST(JournalView, TheDocumentsEventsByKeyAndOrder) {
  tavrin_test::ReportRoot root;
  tavrin_test::LoadPark(root, {{L"Центр", L"Ленина", L"2", L"Л1", L"00123", 11, L"", L"", L""}});
  CJournalDoc doc(root);
  const Journal::EventA& empty = doc.Event(77);  // a key not there: an empty event
  EXPECT_EQ(empty.CodEvent, 0);
  EXPECT_EQ(empty.CodLift, 0);
  EXPECT_TRUE(empty.DataEvent.IsNull());
  EXPECT_EQ(empty.Sost.m_count, 0);
  // Joined by OR, the fields give 0 only when each of them is 0, so one check covers them
  // together.
  EXPECT_EQ(empty.Flags | empty.Num | empty.Icon | empty.KeySrv | empty.Tbl, 0);
  EXPECT_TRUE(empty.Name.empty());
  EXPECT_EQ(empty.StateIndex + empty.StateA + empty.StateB, 0u);
  EXPECT_EQ(doc.Count(), 0u) << "looking up puts no row in the order";

  Rows rows;
  rows.rows = Events(2);
  // The rows are now 1001, 1002 and 1001 again, and the order must still have two entries.
  rows.rows.push_back(rows.rows[0]);  // seen again: keeps its place
  doc.Append(rows);
  EXPECT_EQ(doc.Order(), (std::vector<std::int64_t>{1001, 1002}));
  CJourRecord r;
  ASSERT_TRUE(doc.Read(1, r));
  // The event carries only the number 11; reading the record must find the park's lift with that
  // number.
  ASSERT_NE(r.Lift, nullptr);
  EXPECT_EQ(r.Lift->IdDB, 11);
  EXPECT_EQ(r.StateA, 0u);
  StatePictures pictures;
  const QImage picture = pictures.Picture(vexo::journal::PictureIcon(r), QSize(16, 16)).toImage();
  // Counts the pixels that are more than half opaque. A missing picture would be transparent and
  // give 0 out of the 256.
  int opaque = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) opaque += qAlpha(picture.pixel(x, y)) > 128;
  EXPECT_GT(opaque, 20) << "the record has a picture; icon " << vexo::journal::PictureIcon(r);
  EXPECT_FALSE(doc.Read(3, r));
}

TEST(JournalView, ThePreviewInItsWindow) {
  Journal_ j(64);
  CJournalView view(j.Env());
  ASSERT_TRUE(view.SelectEvents());
  // Comes after the selection and before the window is shown, so the preview has its events when
  // it first draws its pages.
  view.OnInitialUpdate();
  EXPECT_EQ(view.windowTitle(), QStringLiteral("Окно просмотра и печати журнала"));
  view.resize(800, 900);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // The same 64 events in portrait as in the printing test, so the preview must break them into
  // the same two pages.
  EXPECT_EQ(view.Preview()->pageCount(), 2);
  EXPECT_TRUE(view.grab().save(QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/tavrin_journal_view.png")));
}

}  // namespace
