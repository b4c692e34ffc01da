/*
 * Checks that a styled document survives the way into a QTextDocument and back, and that an object
 * always gets a picture. The first test reads coded text, fills the Qt document from it and
 * compares what ReadDocument returns with the start. The second calls ObjectPicture directly, once
 * with a real image file and once with a file that is none.
 */
#include "printforms/text/widgets/QtStyled.h"

#include <QImage>
#include <QTextDocument>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/testsupport/TempDir.h"
#include "printforms/text/CodedText.h"
#include "printforms/text/tests/StyledDump.h"

namespace {

TEST(QtStyled, TheViewKeepsEveryFormatItIsGiven) {
  // Finds no file for any name, so the chart stays an object known by name alone.
  const ObjectFinder none = [](const std::wstring&) { return std::nullopt; };
  const auto coded = ReadCodedText(
      {
          L"{{Arial;12;1}}Жирный {{;;2}}курсив {{;;4}}подчёркнутый {{;;8;ff}}зачёркнутый",
          L"{{Times New Roman;18;0;ff0000;;3}}по центру",
          L"{{;9;;0;1;2;567;100;-283;300}}перечисление справа{{+chart.xls}}",
          L"{{;;;;1}}второй пункт",
          L"",
          L"{{Wingdings;10;;;0;1;850;0;-283}}J\t\f",
      },
      PageLayout{}, none);
  QTextDocument doc;
  FillDocument(doc, coded.doc);
  const StyledDoc back = ReadDocument(doc);
  // The dumps come first because their difference can be read as text; the comparison after them
  // covers the whole structure.
  EXPECT_EQ(formex_test::Dump(back), formex_test::Dump(coded.doc));
  EXPECT_EQ(back, coded.doc);
  // Filling the view must not count as an edit by the user.
  EXPECT_FALSE(doc.isModified());
}

TEST(QtStyled, AnObjectIsItsFilesPictureOrItsName) {
  vexo::test::TempDir temp;
  // An unusual size, so that getting it back shows the file's own picture, unscaled.
  QImage picture(37, 21, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString((temp / "logo.png").string())));
  std::ofstream(temp / "chart.xls") << "not a picture";
  StyledRun object;
  object.object = L"logo.png";
  object.objectFile = temp / "logo.png";
  EXPECT_EQ(ObjectPicture(object).size(), QSize(37, 21));
  EXPECT_EQ(ObjectPicture(object).pixelColor(3, 3), QColor(Qt::red));
  object.object = L"chart.xls";
  object.objectFile = temp / "chart.xls";
  const QImage named = ObjectPicture(object);
  EXPECT_FALSE(named.isNull());
  EXPECT_NE(named.size(), QSize(37, 21));
  EXPECT_EQ(named.pixelColor(named.width() / 2, 1), QColor(Qt::white));
}

}  // namespace
