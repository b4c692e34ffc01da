/*
 * Checks the RTF writer and reader through their results in Dump form. FromCodes makes the source
 * document out of coded text, so the round trip relies on ReadCodedText as well. The other test
 * reads a fixed text with groups and tables that the model has no place for.
 */
#include "printforms/text/RtfText.h"

#include <gtest/gtest.h>

#include "printforms/text/tests/StyledDump.h"

namespace {

using formex_test::Dump;

CodedDocument FromCodes(const std::vector<std::wstring>& lines) { return ReadCodedText(lines, PageLayout{}, {}); }

TEST(Rtf, WhatItWritesReadsBackTheSame) {
  const auto doc = FromCodes({
      L"{{Arial;12;1}}Жирный {{;;2}}курсив {{;;4}}подчёркнутый {{;;8;ff}}зачёркнутый",
      L"{{Times New Roman;18;0;ff0000;;3}}по центру {\\фигурные}",
      L"{{;9;;0;1;2;567;100;-283;300}}справа, с отступами €Ωλ",
      L"",
      L"{{Wingdings;10;;;0;1}}J\t",
  }).doc;
  const StyledDoc back = ReadRtf(WriteRtf(doc), {});
  EXPECT_EQ(Dump(back), Dump(doc));
  EXPECT_EQ(back, doc);
}

// Left 1134 with first line -567 gives the start indent 1134 - 567 = 567 and the offset 567; fs24
// counts half points, hence 240 twips. Tables, info and starred groups leave no text.
TEST(Rtf, ReadsTheSubsetOfAnotherEditorsFile) {
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}{\\f1\\fnil Courier New;}}\n"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\n"
      "{\\stylesheet{\\s0 Normal;}}{\\info{\\title Отчёт}}{\\*\\generator Other 1.0;}\n"
      "\\viewkind4\\uc1\\pard\\qc\\li1134\\fi-567\\sl360\\slmult1\\f0\\fs24\\b \\'cf\\'f0\\b0\\cf1 red\\cf0\\par\n"
      "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\ri567\\f1\\fs20\\i \\u1044?a\\{b\\}"
      "{\\ul u}{\\*\\unknown skipped}\\strike s\\strike0\\par\n"
      "\\pard\\qr\\cf2 end}";
  EXPECT_EQ(Dump(ReadRtf(rtf, {})),
            "[3,567,0,567,360]<Arial/240/e1>Пр<Arial/240/c255>red|"
            "[*1,0,567,0,0]<Courier New/200/e2>Дa{b}<Courier New/200/e6>u<Courier New/200/e10>s|"
            "[2,0,0,0,0]<Courier New/200/e2/c8388608>end");
}

}  // namespace
