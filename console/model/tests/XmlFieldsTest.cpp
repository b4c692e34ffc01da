/*
 * Checks a table that ties XML attributes to the members of a struct, through its four operations:
 * read, write, remove and copy. The fixture parses a short text into one element, the table works
 * on that element and a Sample, and the result is compared member by member or as one string of
 * all attributes. Sample's starting values are chosen so that a member left alone, a member set to
 * its row's default and a member read from the element can be told apart. The last test parses its
 * own document and looks at which attribute an error names.
 */
#include "console/model/XmlFields.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// One field of every kind and type the tables use.
struct Sample {
  std::int32_t keep = 5;
  std::wstring text = L"old";
  std::wstring raw = L"old";
  // Starts at 9 while its row in kSample gives 2, just as fixed starts at 3 against 1. After a
  // read the value therefore shows whether the row's default or the member's own value won.
  std::int32_t optional = 9;
  bool flag = true;
  bool optionalFlag = true;
  std::uint32_t crc = 7;
  std::int32_t fixed = 3;
  bool readOnly = false;
  std::int32_t absentWhenZero = 4;
  std::wstring custom = L"old";
};

void ReadCustom(const vexo::XmlReadSource& e, std::wstring_view tag, const wchar_t* name, Sample& s) {
  // The brackets prove that this function ran, even for an absent attribute, where the text is
  // empty and the result is "[]".
  s.custom = L"[" + XmlGetText(e, tag, name) + L"]";
}
void WriteCustom(const vexo::XmlWriteTarget& e, std::wstring_view tag, const wchar_t* name, const Sample& s) {
  // Writes even an empty value, which gives "<>". The angle brackets differ from the reader's
  // square ones, so the two functions cannot be mistaken for each other.
  vexo::XmlSetAlways(e, tag, name, L"<" + s.custom + L">");
}

using vexo::XmlKind;
// The order of the rows is the order in which new attributes are appended on write. Where a row
// has a fourth value, it is the default that the Optional and Fixed kinds use on read.
const vexo::XmlFieldTable<Sample, 11> kSample{{{
    {L"Keep", &Sample::keep},
    {L"Text", &Sample::text},
    {L"Raw", &Sample::raw, XmlKind::KeepRaw},
    {L"Optional", &Sample::optional, XmlKind::Optional, 2},
    {L"Flag", &Sample::flag},
    {L"OptionalFlag", &Sample::optionalFlag, XmlKind::Optional},
    {L"CRC", &Sample::crc},
    {L"Fixed", &Sample::fixed, XmlKind::Fixed, 1},
    {L"ReadOnly", &Sample::readOnly, XmlKind::ReadOnly},
    {L"AbsentWhenZero", &Sample::absentWhenZero, XmlKind::WriteAbsent},
    {L"Custom", vexo::XmlCustom<Sample>{&ReadCustom, &WriteCustom}},
}}};

// "name=value " of each attribute, in document order.
std::string Attributes(const vexo::XmlNode& e) {
  // An attribute with an empty value still shows as "Text= ", which tells it from one that is
  // absent. Each entry ends in a space, so the expected strings do too.
  std::string out;
  for (const auto& [name, value] : e.AttributesUtf8()) out.append(name).append("=").append(value).append(" ");
  return out;
}

class Fields : public ::testing::Test {
 protected:
  vexo::XmlNode Element(std::wstring_view text) {
    // Each call replaces the fixture's document, so a test finishes with one element before it
    // asks for the next.
    m_doc = vexo::XmlDocument::Create();
    // A fatal assertion cannot be used in a function that returns a value, so a text that fails to
    // parse is recorded and the test goes on.
    EXPECT_TRUE(m_doc.LoadText(text));
    return m_doc.DocumentElement();
  }
  vexo::XmlDocument m_doc;
};

TEST_F(Fields, EachKindReadsPresentAndAbsentAttributesByItsRule) {
  const vexo::XmlNode full = Element(
      L"<E Keep=\"11\" Text=\"  t  \" Raw=\"  r  \" Optional=\"12\" Flag=\"0\" OptionalFlag=\"0\" "
      L"CRC=\"4294967295\""
      L" Fixed=\"8\" ReadOnly=\"1\" AbsentWhenZero=\"6\" Custom=\" c \"/>");
  Sample s;
  kSample.Read(full, L"E", s);
  EXPECT_EQ(s.keep, 11);
  // A plain text row drops the blanks around the value; the KeepRaw row below keeps them.
  EXPECT_EQ(s.text, L"t");
  EXPECT_EQ(s.raw, L"  r  ");
  EXPECT_EQ(s.optional, 12);
  EXPECT_FALSE(s.flag);
  EXPECT_FALSE(s.optionalFlag);
  // The largest 32-bit unsigned value, which a read through a signed 32-bit type could not hold.
  EXPECT_EQ(s.crc, 4294967295u);
  EXPECT_EQ(s.fixed, 1);  // read, then the default stands
  EXPECT_TRUE(s.readOnly);
  EXPECT_EQ(s.absentWhenZero, 6);
  EXPECT_EQ(s.custom, L"[c]");

  Sample e;
  kSample.Read(Element(L"<E/>"), L"E", e);
  EXPECT_EQ(e.keep, 5);
  EXPECT_EQ(e.text, L"old");
  EXPECT_EQ(e.raw, L"old");
  EXPECT_EQ(e.optional, 2);  // the row's default, not the member's
  EXPECT_TRUE(e.flag);
  // The row names no default, so the absent flag turns false although the member began as true.
  // The plain Flag row leaves its member as it was.
  EXPECT_FALSE(e.optionalFlag);
  EXPECT_EQ(e.crc, 7u);
  EXPECT_EQ(e.fixed, 1);
  EXPECT_FALSE(e.readOnly);
  EXPECT_EQ(e.absentWhenZero, 4);
  EXPECT_EQ(e.custom, L"[]");  // a custom row sees the absence itself
}

TEST_F(Fields, SaveWritesInTableOrderAndDropsOnlyWhatItsKindDrops) {
  struct Case {
    const char* name;
    Sample values;
    const char* want;
  };
  // Every member is zero, false or empty here. Optional is then dropped although its row's default
  // is 2: the value zero decides, not equality with the default.
  Sample zero;
  zero.keep = 0;
  zero.text.clear();
  zero.raw.clear();
  zero.optional = 0;
  zero.flag = false;
  zero.optionalFlag = false;
  zero.crc = 0;
  zero.fixed = 0;
  zero.absentWhenZero = 0;
  zero.custom.clear();
  const Case cases[] = {
      {"set", Sample{},
       "Optional=9 Other=x OptionalFlag=1 AbsentWhenZero=4 Keep=5 Text=old Raw=old Flag=1 CRC=7 Fixed=3 "
       "Custom=<old> "},
      {"zero", zero, "Other=x Keep=0 Text= Raw= Flag=0 CRC=0 Fixed=0 Custom=<> "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Attributes the table drops go; an attribute it does not own stays where it was.
    const vexo::XmlNode e =
        Element(L"<E Optional=\"1\" Other=\"x\" OptionalFlag=\"1\" AbsentWhenZero=\"1\"/>");
    // Attributes already present keep their places and take new values; the missing ones follow in
    // table order. ReadOnly appears in neither result, while Flag, equally false in the second
    // case, is written as 0.
    kSample.Write(e, L"E", c.values);
    EXPECT_EQ(Attributes(e), c.want);
  }
}

// Removing and copying a set touch its rows of every type, and only them; a custom row is copied by
// its own function.
TEST_F(Fields, RemoveAndCopyTakeOnlyTheRowsOfTheSetsNamed) {
  constexpr std::uint8_t kA = 1, kB = 2;
  // The added "!" shows that the value came through this function and not through a plain
  // assignment.
  const auto copyCustom = [](Sample& to, const Sample& from) { to.custom = from.custom + L"!"; };
  // The last value of a row is a bit mask of its sets. Text has kA | kB = 3 and so answers to
  // either set; Fixed names no set and is never touched.
  const vexo::XmlFieldTable<Sample, 7> table{{{
      {L"Keep", &Sample::keep, XmlKind::Keep, 0, -1, kA},
      {L"Text", &Sample::text, XmlKind::Keep, 0, -1, kA | kB},
      {L"Flag", &Sample::flag, XmlKind::Keep, 0, -1, kB},
      {L"CRC", &Sample::crc, XmlKind::Keep, 0, -1, kA},
      {L"Fixed", &Sample::fixed},
      {L"Custom", vexo::XmlCustom<Sample>{&ReadCustom, &WriteCustom, copyCustom}, XmlKind::Keep, 0, -1, kA},
      {L"Raw", vexo::XmlCustom<Sample>{nullptr, nullptr}, XmlKind::Keep, 0, -1, kA},
  }}};
  struct Case {
    const char* name;
    std::uint8_t sets;
    const char* left;
    std::int32_t keep;
    const wchar_t* text;
    bool flag;
    std::uint32_t crc;
    const wchar_t* custom;
  };
  // For B the mask is 2: Text (3 & 2) and Flag (2 & 2) match, so those two attributes go and those
  // two members are copied. Raw has no functions at all, yet its attribute still goes with set A.
  const Case cases[] = {
      {"A", kA, "Flag=0 Fixed=8 Other=x ", 11, L"t", true, 12, L"c!"},
      {"B", kB, "Keep=1 CRC=2 Fixed=8 Custom=3 Raw=4 Other=x ", 5, L"t", false, 7, L"old"},
      {"both", kA | kB, "Fixed=8 Other=x ", 11, L"t", false, 12, L"c!"},
      {"none", 0, "Keep=1 Text=2 Flag=0 CRC=2 Fixed=8 Custom=3 Raw=4 Other=x ", 5, L"old", true, 7, L"old"},
  };
  // Each value differs from the one a new Sample starts with, so a member copied by mistake would
  // show.
  Sample from;
  from.keep = 11;
  from.text = L"t";
  from.flag = false;
  from.crc = 12;
  from.fixed = 13;
  from.custom = L"c";
  from.raw = L"r";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vexo::XmlNode e = Element(
        L"<E Keep=\"1\" Text=\"2\" Flag=\"0\" CRC=\"2\" Fixed=\"8\" Custom=\"3\" Raw=\"4\" Other=\"x\"/>");
    table.Remove(e, c.sets);
    EXPECT_EQ(Attributes(e), c.left);
    Sample to;
    table.Copy(to, from, c.sets);
    EXPECT_EQ(to.keep, c.keep);
    EXPECT_EQ(to.text, c.text);
    EXPECT_EQ(to.flag, c.flag);
    EXPECT_EQ(to.crc, c.crc);
    EXPECT_EQ(to.fixed, 3);     // in no set
    EXPECT_EQ(to.raw, L"old");  // a custom row without a copy is not copied
    EXPECT_EQ(to.custom, c.custom);
  }
}

TEST(FieldsOrder, ABadAttributeIsNamedInReadOrderNotWriteOrder) {
  // Written first, read second.
  const vexo::XmlFieldTable<Sample, 2> table{{{
      {L"A", &Sample::keep, XmlKind::Keep, 0, 1},
      {L"B", &Sample::optional, XmlKind::Keep, 0, 0},
  }}};
  // Neither x nor y is a number, so whichever attribute is read first raises the error. B has read
  // position 0 and A has 1, so B must be named although it stands second in the table.
  auto doc = vexo::XmlDocument::Create();
  ASSERT_TRUE(doc.LoadText(L"<E A=\"x\" B=\"y\"/>"));
  Sample t;
  try {
    table.Read(doc.DocumentElement(), L"E", t);
    FAIL() << "no error";
  } catch (const ErrorXML& e) {
    // The expected text is built from the caught error's own code, so the test fixes the element
    // and attribute named and leaves the code open.
    EXPECT_EQ(e.Text(), ErrorXML::FromResParam(kStrXmlRead, e.Code(), L"E", L"B").Text());
  }
}

}  // namespace
