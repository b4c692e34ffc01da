/*
 * Checks how attributes are read from and written to XML, how nodes load, save, sort and search,
 * and how the node array behaves. The tests on kept texts make the same write twice, once straight
 * on a node and once through an XmlAttrWriter, and take the node's result as the expected one: a
 * writer may leave a text standing but may not change the outcome. Node tests build small trees by
 * hand from Named and the root's CreatePunct. The array test repeats each change on a std::vector
 * and compares the two.
 */
#include "console/model/NodeB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/model/XmlAttr.h"
#include "console/model/tests/TestRoot.h"
#include "platform/text/Text.h"

using namespace std::string_literals;

namespace {

// Returns the root's own document element, so a write through the result changes the document that
// root holds. Callers keep root in scope while they use it.
vexo::XmlNode Element(TestRoot& root, std::wstring_view text) {
  root.Load(text);
  return root.m_element;
}

// The smallest concrete tree node: it takes its name at construction and reports the street type,
// so tree tests need no real street. The parent may be null for a node at the top.
class Named : public CNodeTreeB {
 public:
  Named(CNodeB* parent, std::wstring name) : CNodeTreeB(parent) { Name = std::move(name); }
  std::int32_t GetType() const override { return kTypeStreet; }
};

// Each name is followed by a space, the last one too, so expected strings end in a space.
std::wstring Names(const CNodeTreeB& n) {
  std::wstring out;
  for (const CNodeB* c : n.m_children) out += c->Name + L" ";
  return out;
}

}  // namespace

TEST(XmlAttr, EmptyZeroAndTinyValuesRemoveTheAttribute) {
  struct Case {
    const char* name;
    void (*write)(const vexo::XmlNode&);
    bool present;
  };
  // Closeness to zero decides, not the sign: -3 and -1e-6 are written, while 5e-10 of either sign
  // counts as zero. The cutoff lies below the 2e-9 that the test of fifteen digits expects to find
  // written.
  const Case cases[] = {
      {"empty text", [](const vexo::XmlNode& e) { XmlSetText(e, L"", L"LIFT", L"A"); }, false},
      {"text", [](const vexo::XmlNode& e) { XmlSetText(e, L"x", L"LIFT", L"A"); }, true},
      {"zero int", [](const vexo::XmlNode& e) { XmlSetInt(e, 0, L"LIFT", L"A"); }, false},
      {"negative int", [](const vexo::XmlNode& e) { XmlSetInt(e, -3, L"LIFT", L"A"); }, true},
      {"real 5e-10", [](const vexo::XmlNode& e) { XmlSetReal(e, L"LIFT", L"A", 0.0000000005); }, false},
      {"real -5e-10", [](const vexo::XmlNode& e) { XmlSetReal(e, L"LIFT", L"A", -0.0000000005); }, false},
      {"real -1e-6", [](const vexo::XmlNode& e) { XmlSetReal(e, L"LIFT", L"A", -0.000001); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRoot root;
    // The attribute already stands with another value, so its absence afterwards shows that the
    // setter removed it and did not merely skip the write.
    const vexo::XmlNode e = Element(root, L"<LIFT A=\"old\"/>");
    c.write(e);
    EXPECT_EQ(e.GetAttribute(L"A").has_value(), c.present);
  }
}

TEST(XmlAttr, ReadsGiveDefaultsTrimmedTextsAndNumbers) {
  TestRoot root;
  const vexo::XmlNode e =
      Element(root, L"<HOME T=\" abc \" I=\" -42 \" R=\"55.75x\" N=\"north\" H=\"2.5\" Z=\"\"/>");
  EXPECT_EQ(XmlGetText(e, L"HOME", L"T"), L"abc");
  EXPECT_EQ(XmlGetText(e, L"HOME", L"Absent"), L"");
  // The blanks around -42 do not disturb the number, and the default 7 is not used because the
  // attribute is there.
  EXPECT_EQ(XmlGetInt(e, L"HOME", L"I", 7), -42);
  EXPECT_EQ(XmlGetInt(e, L"HOME", L"Absent", 7), 7);
  EXPECT_EQ(XmlGetInt(e, L"HOME", L"H", 0), 2);  // half to even, as the variant conversion rounds
  // The default 1.5 serves only an absent attribute. A text with a numeric start gives that
  // number, so "55.75x" reads as 55.75, and a text without one gives 0.
  EXPECT_DOUBLE_EQ(XmlGetReal(e, L"HOME", L"R", 1.5), 55.75);
  EXPECT_DOUBLE_EQ(XmlGetReal(e, L"HOME", L"N", 1.5), 0.0);
  EXPECT_DOUBLE_EQ(XmlGetReal(e, L"HOME", L"Absent", 1.5), 1.5);
  XmlSetReal(e, L"HOME", L"Lat", 55.7558);
  EXPECT_EQ(e.GetAttribute(L"Lat"), L"55.7558");
  EXPECT_DOUBLE_EQ(XmlGetReal(e, L"HOME", L"Lat", 0), 55.7558);
}

// Reals are written as "%.15g" writes them, whichever way the digits are found.
TEST(XmlAttr, RealsAreWrittenAsFifteenDigitsOfG) {
  struct Case {
    const char* name;
    double value;
  };
  // The values sit around the places where the form changes. 0.1 + 0.2 shortens to "0.3" at
  // fifteen digits; 1e-4 is still "0.0001" but 9.99999e-5 needs an exponent; 999999999999999.9
  // rounds up to sixteen digits before the point and so becomes "1e+15".
  const Case cases[] = {
      {"short", 55.75},
      {"a tenth", 0.1},
      {"sum that is no tenth", 0.1 + 0.2},
      {"a third", 1.0 / 3.0},
      {"negative", -2.5},
      {"integer with zeros", 100000.0},
      {"fifteen digits", 123456789.012345},
      {"sixteen digits", 1234567.891234567},
      {"lowest fixed", 1e-4},
      {"just below the lowest fixed", 9.99999e-5},
      {"tiny but kept", 2e-9},
      {"highest fixed exponent", 99999999999999.9},
      {"rounds up to the next exponent", 999999999999999.9},
      {"past the fixed form", 1e15},
      {"large", 6.02e23},
      {"coordinate", 37.617633},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRoot root;
    const vexo::XmlNode e = Element(root, L"<HOME/>");
    XmlSetReal(e, L"HOME", L"Lat", c.value);
    char want[64];
    std::snprintf(want, sizeof want, "%.15g", c.value);
    // An absent attribute shows up as the text "(absent)" in the failure message, so the optional
    // is not read while empty.
    EXPECT_EQ(e.GetAttributeUtf8(L"Lat").value_or("(absent)"), std::string_view(want));
  }
}

// A saver's writer leaves a real's text standing when it is the one the write would give, and
// writes it anew otherwise: whatever text stood, the element ends as a plain write leaves it.
TEST(XmlAttr, ARealsTextIsKeptOnlyWhereAWriteWouldGiveTheSame) {
  // The fixed seed repeats the same values on each run, so a failure can be reproduced.
  std::mt19937_64 random(20261217);
  // The neighbours of 1e-4 and 1e14 lie one step of a double below those powers of ten, where
  // rounding to fifteen digits can carry into the next exponent.
  std::vector<double> values = {
      1e-4,     std::nextafter(1e-4, 0.0), std::nextafter(1e14, 0.0), 1e14,       0.1 + 0.2, 1.0 / 3.0,
      100000.0, 123456789.012345,          1234567.891234567,         -37.617633, 55.75};
  for (int i = 0; i < 1500; ++i) {
    // Coordinates of a few decimals, as a park holds them, and any double of a wide range.
    const double scale = std::pow(10.0, static_cast<int>(random() % 11));
    // The scale runs from 1 to 10^10, which gives coordinates of zero to ten decimals.
    values.push_back(std::round(std::uniform_real_distribution<double>(-180, 180)(random) * scale) / scale);
    // Drawing the exponent rather than the value spreads the sizes evenly from 1e-5 to 1e15; the
    // last random bit picks the sign.
    values.push_back(std::pow(10.0, std::uniform_real_distribution<double>(-5, 15)(random)) *
                     (random() % 2 ? 1 : -1));
  }
  const vexo::XmlAttrNames names{L"Lat"};
  int kept = 0, cases = 0;
  for (const double value : values) {
    std::vector<std::string> texts;
    for (const int digits : {12, 14, 15, 16, 17}) {
      char text[64];
      std::snprintf(text, sizeof text, "%.*g", digits, value);
      texts.push_back(text);
      // Stepping towards twice the value moves away from zero for either sign. The neighbour often
      // prints the same text at 12 digits and another one at 17, so both near misses and equal
      // texts arise.
      std::snprintf(text, sizeof text, "%.*g", digits, std::nextafter(value, 2 * value));
      texts.push_back(text);
    }
    // Each digit count adds two texts, the value's and its neighbour's, so index 4 is the value
    // itself at fifteen digits. A change to the list of digit counts must keep this index right.
    const std::string plain = texts[4];
    // None of these has the bytes of the plain text. From 55.75 come "55.750", "55.75.0",
    // "055.75", "+55.75" and "55.75 "; a writer that compared numbers instead of bytes would
    // wrongly keep the first.
    for (const std::string& more : {plain + "0", plain + ".0", "0" + plain, "+" + plain, plain + " "})
      texts.push_back(more);
    for (const std::string& text : texts) {
      SCOPED_TRACE(text + " for " + std::to_string(value));
      const std::wstring element = L"<HOME Lat=\"" + vexo::FromUtf8(text) + L"\"/>";
      // Both documents start from the same text. The one written through its node supplies the
      // expected value for the one written through the writer.
      vexo::XmlDocument byNode = vexo::XmlDocument::Create(), byWriter = vexo::XmlDocument::Create();
      ASSERT_TRUE(byNode.LoadText(element));
      ASSERT_TRUE(byWriter.LoadText(element));
      XmlSetReal(byNode.DocumentElement(), L"HOME", L"Lat", value);
      {
        // The inner block ends the writer's life before the element is read, so the comparison
        // sees what the writer finally leaves.
        vexo::XmlAttrWriter writer(byWriter.DocumentElement(), names);
        XmlSetReal(writer, L"HOME", L"Lat", value);
      }
      const auto want = byNode.DocumentElement().GetAttributeUtf8(L"Lat");
      EXPECT_EQ(byWriter.DocumentElement().GetAttributeUtf8(L"Lat"), want);
      // An absent attribute equals no text, so a removal does not count as kept.
      kept += want == text;
      ++cases;
    }
  }
  // The texts that stand include the writer's own for most values.
  EXPECT_GT(kept, cases / 20);
}

// The same for a text written with its line breaks spelt out: left standing only where the write
// would give those very bytes.
TEST(XmlAttr, AReplacedTextIsKeptOnlyWhereAWriteWouldGiveTheSame) {
  // The second replacement leaves nothing of a text of line breaks alone: removed, not kept.
  const std::pair<std::string_view, std::string_view> replacements[] = {{"\r\n", "\\r\\n"}, {"\r\n", ""}};
  // The last text holds a zero byte in its middle, so it needs the s suffix: a plain literal would
  // end at that byte.
  const std::string texts[] = {"a\r\nb", "\r\n", "a\r\nb\r\n", "\r\n\r\nтри", "a\r\n\0b"s};
  const std::string olds[] = {"a\\r\\nb", "a\\r\\nbc",       "a\\r\\n",        "a\r\nb",  "",   "x",
                              "\\r\\n",   "\\r\\n\\r\\nтри", "a\\r\\nb\\r\\n", "a\\r\\n", "ab", "три"};
  const vexo::XmlAttrNames names{L"Comment"};
  int kept = 0;
  for (const auto& [what, with] : replacements) {
    for (const std::string& text : texts) {
      for (const std::string& old : olds) {
        SCOPED_TRACE(text + " over " + old + " with " + std::string(with));
        vexo::XmlDocument byNode = vexo::XmlDocument::Create(), byWriter = vexo::XmlDocument::Create();
        for (vexo::XmlDocument* doc : {&byNode, &byWriter}) {
          ASSERT_TRUE(doc->LoadText(L"<LIFT/>"));
          // The old text is set on the node and not put into the parsed text, because an XML
          // parser turns raw line breaks in an attribute value into spaces, and "a\r\nb" would be
          // lost.
          ASSERT_TRUE(doc->DocumentElement().SetAttributeUtf8(L"Comment", old));
        }
        vexo::Utf8Text field;
        field.AssignUtf8(text);
        vexo::XmlSetTextReplacing(byNode.DocumentElement(), L"LIFT", L"Comment", field, what, with);
        {
          vexo::XmlAttrWriter writer(byWriter.DocumentElement(), names);
          vexo::XmlSetTextReplacing(writer, L"LIFT", L"Comment", field, what, with);
        }
        const auto want = byNode.DocumentElement().GetAttributeUtf8(L"Comment");
        EXPECT_EQ(byWriter.DocumentElement().GetAttributeUtf8(L"Comment"), want);
        kept += want == old;
      }
    }
  }
  // The first replacement turns four of the texts into one of the olds and the second turns three,
  // "ab" twice and "три" once. The lower bound shows that the keeping path was met, not only the
  // rewriting one.
  EXPECT_GE(kept, 6);
}

// A number's text is left standing only where the write would give those very bytes.
TEST(XmlAttr, ANumbersTextIsKeptOnlyWhereAWriteWouldGiveTheSame) {
  // The lowest value is spelt as a difference because 2147483648 does not fit an int.
  const std::int32_t signedValues[] = {0, 1, -1, 7, 10, 42, -42, 2147483647, -2147483647 - 1, 1000000000};
  const std::uint32_t unsignedValues[] = {0, 1, 9, 10, 4000000000u, 4294967295u};
  // Besides the exact texts there are other spellings of the same number, such as "01" and "+1",
  // and texts that match only after wrapping: 4294967296 is 2^32 and wraps to 0,
  // 18446744073709551617 is 2^64 + 1 and wraps to 1. A reader that ignored overflow would keep
  // them.
  const std::string olds[] = {"0",
                              "00",
                              "-0",
                              "1",
                              "01",
                              "+1",
                              "1 ",
                              " 1",
                              "",
                              "-",
                              "-1",
                              "7",
                              "9",
                              "10",
                              "010",
                              "42",
                              "-42",
                              "42x",
                              "2147483647",
                              "2147483648",
                              "-2147483648",
                              "-2147483649",
                              "1000000000",
                              "4000000000",
                              "4294967295",
                              "4294967296",
                              "14294967295",
                              "18446744073709551617",
                              "1.0",
                              "1e3"};
  const vexo::XmlAttrNames names{L"UM"};
  int kept = 0;
  // Runs one write over each old text on both kinds of target. XmlWriteTarget can be made from a
  // node or from a writer, so the same callable serves both.
  const auto check = [&](auto write) {
    for (const std::string& old : olds) {
      SCOPED_TRACE("over \"" + old + "\"");
      vexo::XmlDocument byNode = vexo::XmlDocument::Create(), byWriter = vexo::XmlDocument::Create();
      for (vexo::XmlDocument* doc : {&byNode, &byWriter}) {
        ASSERT_TRUE(doc->LoadText(L"<LIFT/>"));
        ASSERT_TRUE(doc->DocumentElement().SetAttributeUtf8(L"UM", old));
      }
      write(vexo::XmlWriteTarget(byNode.DocumentElement()));
      {
        vexo::XmlAttrWriter writer(byWriter.DocumentElement(), names);
        write(vexo::XmlWriteTarget(writer));
      }
      const auto want = byNode.DocumentElement().GetAttributeUtf8(L"UM");
      EXPECT_EQ(byWriter.DocumentElement().GetAttributeUtf8(L"UM"), want);
      kept += want == old;
    }
  };
  for (const std::int32_t value : signedValues) {
    SCOPED_TRACE(value);
    // Unlike XmlSetInt, this write keeps a zero as "0". The final count depends on it: ten signed
    // and six unsigned values, each with its own text once among the olds, give 16.
    check([value](const vexo::XmlWriteTarget& e) { vexo::XmlSetAlways(e, L"LIFT", L"UM", value); });
  }
  for (const std::uint32_t value : unsignedValues) {
    SCOPED_TRACE(value);
    check([value](const vexo::XmlWriteTarget& e) { vexo::XmlSetAlwaysUnsigned(e, L"LIFT", L"UM", value); });
  }
  // Each value's own text, once.
  EXPECT_EQ(kept, std::size(signedValues) + std::size(unsignedValues));
}

TEST(XmlAttr, FailuresNameTheAttributeAndTheElement) {
  struct Case {
    const char* name;
    void (*call)(const vexo::XmlNode&);
    std::wstring text;
    std::uint32_t code;
  };
  // The element name in the message is the one the caller passes, not the name of the element at
  // hand: the bad attribute name is tried on "Out" and still reported for "LIFT". The wording also
  // tells a failed read from a failed write.
  const Case cases[] = {
      {"12x as integer", [](const vexo::XmlNode& e) { XmlGetInt(e, L"Out", L"Number", 0); },
       L"Ошибка при чтении параметра Number элемента Out", kDispTypeMismatch},
      {"empty as integer", [](const vexo::XmlNode& e) { XmlGetInt(e, L"Out", L"Empty", 0); },
       L"Ошибка при чтении параметра Empty элемента Out", kDispTypeMismatch},
      {"too large", [](const vexo::XmlNode& e) { XmlGetInt(e, L"Out", L"Big", 0); },
       L"Ошибка при чтении параметра Big элемента Out", kDispOverflow},
      {"read of no element", [](const vexo::XmlNode&) { XmlGetText(vexo::XmlNode(), L"LIFT", L"Name"); },
       L"Ошибка при чтении параметра Name элемента LIFT", vexo::xmlcode::kPointer},
      {"write of no element", [](const vexo::XmlNode&) { XmlSetInt({}, 5, L"LIFT", L"UM"); },
       L"Ошибка при добавлении параметра UM элемента LIFT", vexo::xmlcode::kPointer},
      {"bad attribute name", [](const vexo::XmlNode& e) { XmlSetText(e, L"x", L"LIFT", L"a b"); },
       L"Ошибка при добавлении параметра a b элемента LIFT", vexo::xmlcode::kInvalidArg},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRoot root;
    // "Empty" is present with no text, which is an error for an integer read and not a case for
    // the default; 3000000000 lies above the largest 32-bit signed value, 2147483647.
    const vexo::XmlNode e = Element(root, L"<Out Number=\"12x\" Empty=\"\" Big=\"3000000000\"/>");
    try {
      c.call(e);
      // Reached when the call returns normally. An exception of another type passes the handler
      // and fails the test in the framework.
      ADD_FAILURE() << "no exception";
    } catch (const ErrorXML& err) {
      EXPECT_EQ(err.Text(), c.text);
      EXPECT_EQ(err.Code(), c.code);
    }
  }
}

TEST(NodeB, IdDBIsReadWrittenAndOmittedWhenZero) {
  TestRoot root;
  const vexo::XmlNode e = Element(root, L"<PULT/>");
  Named node(nullptr, L"n");
  // A number set beforehand shows that loading an element without IdDB resets the field to 0 and
  // does not leave the old value.
  node.IdDB = 9;
  node.XMLLoad(e);
  EXPECT_EQ(node.IdDB, 0);
  // XMLSave takes no element and writes to m_element, so that must be set before the first save.
  node.m_element = e;
  node.XMLSave();
  EXPECT_FALSE(e.GetAttribute(L"IdDB"));
  node.IdDB = 31;
  node.XMLSave();
  EXPECT_EQ(e.GetAttribute(L"IdDB"), L"31");
  // Loading from a null element throws; it is not treated like an element without attributes.
  EXPECT_THROW(node.XMLLoad({}), ErrorXML);
}

TEST(NodeB, SortsByUtf16CodeUnits) {
  Named root(nullptr, L"");
  // U+1F600 is stored as D83D DE00 in UTF-16, and D83D is less than FF21, so it sorts before
  // U+FF21. Comparing whole code points would swap the two.
  for (const wchar_t* n : {L"Б", L"А", L"a", L"A", L"Ab", L"\U0001F600", L"\uFF21"}) {
    // Each child gets three children of its own, in an order that needs sorting, to show that the
    // sort reaches below the first level.
    auto* child = static_cast<Named*>(root.AddChild(new Named(&root, n)));
    for (const wchar_t* m : {L"ул. Ленина", L"ул. Гагарина", L"пр. Мира"})
      child->AddChild(new Named(child, m));
  }
  root.SortRecursive();
  // A supplementary character is a surrogate pair, below U+E000..U+FFFF in code-unit order.
  EXPECT_EQ(Names(root), L"A Ab a А Б \U0001F600 \uFF21 ");
  EXPECT_EQ(Names(*static_cast<Named*>(root.m_children[0])), L"пр. Мира ул. Гагарина ул. Ленина ");
}

TEST(NodeB, TreeSearchAndDeletion) {
  TestRoot root;
  CNodeB* p1 = root.AddChild(root.CreatePunct().release());
  auto* p2 = static_cast<CPunctB*>(root.AddChild(root.CreatePunct().release()));
  p2->IdDB = 77;
  auto* street = static_cast<Named*>(p2->AddChild(new Named(p2, L"s")));
  // The search for the point goes upwards and includes the node it starts from: the street finds
  // its parent, the point finds itself and the root finds none.
  EXPECT_EQ(street->GetPunct(), p2);
  EXPECT_EQ(p2->GetPunct(), p2);
  EXPECT_EQ(root.GetPunct(), nullptr);
  EXPECT_EQ(street->GetRoot(), &root);
  // The first point's number was left at 0, and a search for 0 finds it: zero is compared like
  // other numbers.
  EXPECT_EQ(root.FindById(0), p1);
  EXPECT_EQ(root.FindById(77), p2);
  EXPECT_EQ(root.FindById(5), nullptr);
  EXPECT_EQ(p2->m_children.FindByName(L"s"), street);
  EXPECT_EQ(p2->m_children.FindByName(L"S"), nullptr);

  root.Name = L"r";
  root.IdDB = 4;
  // Besides emptying the list this clears the root's own name and number, which is why both are
  // set just before.
  root.DeleteChildren();
  EXPECT_TRUE(root.m_children.empty());
  EXPECT_EQ(root.Name, L"");
  EXPECT_EQ(root.IdDB, 0);
}

TEST(NodeB, XMLRemoveTakesTheElementOutOnlyWithAParent) {
  TestRoot root;
  root.Load(L"<PULT><DISP/></PULT>");
  auto* punct = static_cast<CPunctB*>(root.AddChild(root.CreatePunct().release()));
  // Ties the node to the existing element by hand, since it was created apart from the loaded
  // document.
  punct->m_element = root.m_element.FirstChild();
  root.XMLRemove();  // no parent: nothing happens
  EXPECT_FALSE(root.m_element.IsNull());
  // The element leaves the document and the node's link to it becomes null, but the node object
  // itself stays and can still be read.
  punct->XMLRemove();
  EXPECT_TRUE(punct->m_element.IsNull());
  EXPECT_TRUE(root.m_element.FirstChild().IsNull());
}

// The node array against std::vector, step by step through growth, inserts and erases at every
// end, resizing, copies and moves: the contents must agree after each step.
TEST(NodeVector, AgreesWithAStandardVectorThroughEveryChange) {
  std::vector<CNodeB*> nodes;
  // The pointers are made from the numbers 16 to 640 and point at nothing. They serve only for
  // comparison, so the array must move them without looking at the nodes.
  for (std::uintptr_t i = 1; i <= 40; ++i) nodes.push_back(reinterpret_cast<CNodeB*>(i * 16));
  CNodeVector v;
  std::vector<CNodeB*> ref;
  // Compares size, contents, both ends and the range check of at. The size is asserted first, and
  // a mismatch leaves this call at once, before front, back and at are asked.
  const auto agree = [&](const char* step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(v.size(), ref.size());
    EXPECT_EQ(v.empty(), ref.empty());
    EXPECT_TRUE(std::equal(v.begin(), v.end(), ref.begin(), ref.end()));
    if (!ref.empty()) {
      EXPECT_EQ(v.front(), ref.front());
      EXPECT_EQ(v.back(), ref.back());
      EXPECT_EQ(v.at(ref.size() - 1), ref.back());
    }
    EXPECT_THROW((void)v.at(ref.size()), std::out_of_range);
  };
  agree("empty");
  for (int i = 0; i < 9; ++i) {
    v.push_back(nodes[i]);
    ref.push_back(nodes[i]);
  }
  agree("pushed past two growths");
  // The position -1 stands for the end, whose index is known only when the step runs.
  const struct {
    const char* name;
    std::ptrdiff_t at;
  } inserts[] = {{"insert at the front", 0}, {"insert in the middle", 4}, {"insert at the end", -1}};
  std::size_t next = 9;
  for (const auto& c : inserts) {
    const std::ptrdiff_t at = c.at < 0 ? static_cast<std::ptrdiff_t>(ref.size()) : c.at;
    // Insert returns an iterator to the new element. The three steps use nodes 9, 10 and 11, which
    // no earlier step has stored.
    EXPECT_EQ(*v.insert(v.begin() + at, nodes[next]), nodes[next]);
    ref.insert(ref.begin() + at, nodes[next++]);
    agree(c.name);
  }
  v.insert(v.begin() + 2, nodes.begin() + 20, nodes.begin() + 27);
  ref.insert(ref.begin() + 2, nodes.begin() + 20, nodes.begin() + 27);
  agree("a range inserted across a growth");
  // Erase returns the position after the removed element, so the result is compared with the
  // second entry of the reference, which is not erased until the next line.
  EXPECT_EQ(*v.erase(v.begin()), ref[1]);
  ref.erase(ref.begin());
  agree("erase the first");
  v.erase(v.begin() + 3, v.begin() + 8);
  ref.erase(ref.begin() + 3, ref.begin() + 8);
  agree("erase a range");
  const auto afterLast = v.erase(v.end() - 1);
  EXPECT_EQ(afterLast, v.end());
  ref.pop_back();
  agree("erase the last");
  v.pop_back();
  ref.pop_back();
  agree("pop");
  v.resize(20);
  ref.resize(20);
  agree("resize up fills with null");
  v.resize(5);
  ref.resize(5);
  agree("resize down");
  // From here the reference stays behind on purpose. It still has the five entries of the copy
  // while v gets a sixth, so a block shared between copy and v would show.
  CNodeVector copy = v;
  v.push_back(nodes[39]);
  copy = copy;
  // A copy has a block of its own, and keeps it through its own assignment.
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), ref.begin(), ref.end()));
  CNodeVector moved = std::move(v);
  // A moved-from array must be empty, not merely valid, and usable again as the target of the next
  // move.
  EXPECT_TRUE(v.empty());
  v = std::move(moved);
  // Brings the reference level with the push made on v before the moves.
  ref.push_back(nodes[39]);
  agree("copied and moved");
  v.clear();
  ref.clear();
  agree("cleared");
}
