#include "printforms/editor/widgets/QtStyled.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include "printforms/editor/CodedText.h"
#include "printforms/editor/tests/StyledDump.h"

namespace {

TEST(QtStyled, TheViewKeepsEveryFormatItIsGiven) {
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
  EXPECT_EQ(formex_test::Dump(back), formex_test::Dump(coded.doc));
  EXPECT_EQ(back, coded.doc);
  EXPECT_FALSE(doc.isModified());
}

}  // namespace
