/*
 * Checks how a lift's intercom table is copied as text, read back and pasted, and how its entries
 * are changed. IntercomCopyText writes one line per device, ParseIntercomText turns such text into
 * rows or refuses it, and PasteIntercoms makes entries from the rows. The remaining functions
 * clear, delete or refile entries. Each entry has an XML element beside it, so the tests look at
 * both the table, which is ordered by address, and the elements, which keep their order in the
 * document.
 */
#include "console/config/IntercomText.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/model/TabTermDevB.h"
#include "console/model/tests/TestRoot.h"
#include "platform/text/Text.h"

namespace {

using Rows = std::vector<IntercomRow>;

// A lift's table in a structure document, loaded from the "TabDev" text.
struct Lift {
  // An argument without "TabDev" leaves the table with no element at all, which the paste test
  // uses. The root must be declared before the table that points to it.
  explicit Lift(std::wstring_view tabDev = L"<TabDev/>") : table(&root) {
    root.Load(L"<PULT>" + std::wstring(tabDev) + L"</PULT>");
    if (const vexo::XmlNode tab = TestRoot::Child(root.m_element, L"TabDev")) table.XMLLoad(tab);
  }
  // The devices' elements as the saved structure holds them.
  std::vector<std::wstring> Elements() const {
    std::vector<std::wstring> out;
    // Follows document order, which can differ from the order of the addresses. An attribute that
    // is missing reads as an empty field.
    for (vexo::XmlNode c = table.m_element.FirstChild(); c; c = c.NextSibling()) {
      if (!c.IsElement()) continue;
      out.push_back(c.GetAttribute(L"Address").value_or(L"") + L"|" + c.GetAttribute(L"Short").value_or(L"") +
                    L"|" + c.GetAttribute(L"Full").value_or(L"") + L"|" +
                    c.GetAttribute(L"Typ").value_or(L""));
    }
    return out;
  }
  Rows Table() const {
    Rows out;
    for (const auto& [key, e] : table) {
      // Catches an entry whose address was changed without being refiled under its new key.
      EXPECT_EQ(key, e->Address);
      out.push_back({e->Address, e->Short, e->Name});
    }
    return out;
  }
  TestRoot root;
  CTabTermDevB table;
};

// The order is numeric, so 3 comes before 12 although 12 stands first in the document. Type and
// version are not part of the text, and an empty full name still leaves its caret, as in "12^S2^".
TEST(IntercomCopyText, OneCaretJoinedLinePerDeviceInAddressOrder) {
  Lift lift(
      L"<TabDev><Dev Address=\"12\" Short=\"S2\"/><Dev Address=\"3\" Short=\"S\" Full=\"F\" Typ=\"7\" "
      L"Vers=\"1303\"/></TabDev>");
  EXPECT_EQ(IntercomCopyText(lift.table), L"3^S^F\r\n12^S2^\r\n");
  Lift empty;
  EXPECT_EQ(IntercomCopyText(empty.table), L"");
  Lift odd(L"<TabDev><Dev Address=\"-4\" Short=\"a^b\" Full=\"Подъезд 1\"/></TabDev>");
  EXPECT_EQ(IntercomCopyText(odd.table), L"-4^a^b^Подъезд 1\r\n");  // nothing escaped
}

// An empty list and nullopt mean different things: text without any lines is valid and gives no
// rows, while a single line without exactly three fields refuses everything, including the good
// lines before it.
TEST(ParseIntercomText, ReadsThreeFieldLinesOrRefusesTheWholeText) {
  struct Case {
    const char* name;
    std::wstring text;
    std::optional<Rows> want;
  };
  // Two carets make three fields, so "^^" is valid and its empty address reads as 0. A name that
  // contains a caret gives a fourth field, so a table holding such a name cannot be read back.
  const Case cases[] = {
      {"empty", L"", Rows{}},
      {"the copied text", L"3^S^F\r\n12^S2^\r\n", Rows{{3, L"S", L"F"}, {12, L"S2", L""}}},
      {"LF alone", L"3^S^F\n12^S2^\n", Rows{{3, L"S", L"F"}, {12, L"S2", L""}}},
      {"last line without a line end", L"7^a^b", Rows{{7, L"a", L"b"}}},
      {"blank lines skipped", L"\r\n1^a^b\r\n\r\n\n2^^\r\n\r\n", Rows{{1, L"a", L"b"}, {2, L"", L""}}},
      {"only carets", L"^^", Rows{{0, L"", L""}}},
      {"two fields first", L"1^a\r\n2^b^c\r\n", std::nullopt},
      {"two fields last", L"1^a^b\r\n2^b", std::nullopt},
      {"four fields in the middle", L"1^a^b\r\n2^b^c^d\r\n3^x^y\r\n", std::nullopt},
      {"a caret copied in a name", L"1^a^b^c\r\n", std::nullopt},
      {"one field", L"hello", std::nullopt},
      {"a lone CR stays in the line", L"1^a^b\rc\r\n", Rows{{1, L"a", L"b\rc"}}},
      {"names kept as they are", L" 12x^ Д ^Полное ^\r\n", std::nullopt},
      {"names with blanks", L" 12x^ Д ^Полное \r\n", Rows{{12, L" Д ", L"Полное "}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseIntercomText(c.text), c.want);
  }
}

TEST(ReadIntercomAddress, DigitsAfterBlanksAndASignUpToTheFirstOther) {
  struct Case {
    const wchar_t* field;
    std::int32_t want;
  };
  // Reading stops at the first character that does not fit: "0x1F" gives 0, and in "- 5" the blank
  // after the sign leaves no digits. Values too large for 32 bits stop at the limit instead of
  // wrapping. The lowest value is written as a subtraction because 2147483648 does not fit an int.
  const Case cases[] = {
      {L"12", 12},
      {L" 12x", 12},
      {L"abc", 0},
      {L"", 0},
      {L"\t-5", -5},
      {L"+7", 7},
      {L"- 5", 0},
      {L"1 2", 1},
      {L"0x1F", 0},
      {L"2147483647", 2147483647},
      {L"99999999999", 2147483647},
      {L"-2147483648", -2147483647 - 1},
      {L"-99999999999", -2147483647 - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vexo::ToUtf8(c.field));
    EXPECT_EQ(ReadIntercomAddress(c.field), c.want);
  }
}

// Address 5 occurs twice and the later row wins, so three rows give two entries.
TEST(PasteIntercoms, NewEntriesWithTheirElementsAndTheLastOfAnAddress) {
  Lift lift;
  const auto rows = ParseIntercomText(L"5^first^one\r\n3^S^F\r\n5^second^two\r\n");
  ASSERT_TRUE(rows);
  PasteIntercoms(lift.table, *rows);
  EXPECT_EQ(lift.Table(), (Rows{{3, L"S", L"F"}, {5, L"second", L"two"}}));
  for (const auto& [key, e] : lift.table) {
    // The text carries neither type nor version, so pasted entries get these fixed values.
    EXPECT_EQ(e->Typ, -1);
    EXPECT_EQ(e->Vers, 0);
    EXPECT_TRUE(e->m_modified);
    EXPECT_EQ(e->m_parent, &lift.table);
  }
  // The replaced row's element went with it.
  EXPECT_EQ(lift.Elements(), (std::vector<std::wstring>{L"3|S|F|-1", L"5|second|two|-1"}));
  EXPECT_TRUE(lift.table.IsModified());
}

TEST(PasteIntercoms, CopyThenPasteIntoAnotherLiftGivesTheSameRows) {
  Lift from(
      L"<TabDev><Dev Address=\"3\" Short=\"S\" Full=\"F\" Typ=\"7\" Vers=\"1303\"/>"
      L"<Dev Address=\"12\" Short=\"S2\"/></TabDev>");
  // PasteIntercoms has to create the "TabDev" element here before it can add devices.
  Lift to(L"");  // a lift without a table element yet
  const auto rows = ParseIntercomText(IntercomCopyText(from.table));
  ASSERT_TRUE(rows);
  PasteIntercoms(to.table, *rows);
  EXPECT_EQ(to.Table(), from.Table());
  // The source had type 7 and version 1303; both are lost on the way through the text.
  EXPECT_EQ(to.table.Find(3)->Typ, -1);
  EXPECT_EQ(to.table.Find(3)->Vers, 0);
  // The second device has no "Full" attribute because its full name is empty, and a version of 0
  // is not written either.
  EXPECT_EQ(to.root.m_document.Text(),
            L"<PULT>\n\t<TabDev>\n\t\t<Dev Address=\"3\" Short=\"S\" Full=\"F\" Typ=\"-1\" />\n"
            L"\t\t<Dev Address=\"12\" Short=\"S2\" Typ=\"-1\" />\n\t</TabDev>\n</PULT>\n");
}

TEST(ClearIntercoms, RemovesEveryEntryAndElementAndKeepsTheTable) {
  Lift lift(L"<TabDev><Dev Address=\"1\"/><Dev Address=\"2\"/></TabDev>");
  ClearIntercoms(lift.table);
  EXPECT_TRUE(lift.table.empty());
  EXPECT_TRUE(lift.table.m_modified);
  // The empty "TabDev" element remains, so the lift still has a table.
  EXPECT_EQ(lift.root.m_document.Text(), L"<PULT>\n\t<TabDev />\n</PULT>\n");
}

TEST(DeleteIntercom, RemovesTheEntryAndItsElementOnly) {
  Lift lift(L"<TabDev><Dev Address=\"1\" Short=\"a\"/><Dev Address=\"2\" Short=\"b\"/></TabDev>");
  DeleteIntercom(lift.table, *lift.table.Find(1));
  EXPECT_EQ(lift.Table(), (Rows{{2, L"b", L""}}));
  EXPECT_EQ(lift.Elements(), (std::vector<std::wstring>{L"2|b||"}));
  EXPECT_TRUE(lift.table.m_modified);
}

// An address changed in place moves the entry to its new key; an entry it lands on goes, element
// and all.
TEST(RefileIntercom, MovesAChangedAddressAndDropsTheEntryItLandsOn) {
  Lift lift(
      L"<TabDev><Dev Address=\"1\" Short=\"a\"/><Dev Address=\"2\" Short=\"b\"/>"
      L"<Dev Address=\"3\" Short=\"c\"/></TabDev>");
  CTermDevB* moved = lift.table.Find(1);
  // The entry is still filed under key 1 at this point. XMLSave brings its element up to date, and
  // RefileIntercom then moves the entry to key 9.
  moved->Address = 9;
  moved->XMLSave();
  RefileIntercom(lift.table, *moved);
  EXPECT_EQ(lift.Table(), (Rows{{2, L"b", L""}, {3, L"c", L""}, {9, L"a", L""}}));
  // Address 3 belongs to "c", which has to give way. The pointer is still used after the first
  // move, so refiling must keep the same object.
  moved->Address = 3;
  moved->XMLSave();
  RefileIntercom(lift.table, *moved);
  EXPECT_EQ(lift.Table(), (Rows{{2, L"b", L""}, {3, L"a", L""}}));
  // The moved element keeps its first place in the document, so 3 stands before 2 here while the
  // table lists 2 first.
  EXPECT_EQ(lift.Elements(), (std::vector<std::wstring>{L"3|a||", L"2|b||"}));
}

}  // namespace
