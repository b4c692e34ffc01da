/*
 * Checks that WriteStructText puts the same bytes on disk as a slower reference route built in the
 * fixture, and that it refuses a document whose text could not be parsed back. Each test loads or
 * edits an XmlDocument, sends it through Written (the code under test) and WrittenTheWideWay (the
 * reference), and compares the two byte strings. The rows mix plain loaded texts with trees
 * changed through node calls, because some states cannot come from a parse. The files live in the
 * fixture's temporary directory under different names, so that one route does not overwrite the
 * output of the other.
 */
#include "console/model/StructFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/link/errors/ErrorXML.h"
#include "console/model/tests/ParkFixture.h"
#include "platform/files/AtomicFile.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"

namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so each gets a directory of its own. The
// reference dir is bound to temp's path, and members are initialised in the order of declaration,
// so temp has to stay above it.
struct StructFilesTest : ::testing::Test {
  vexo::test::TempDir temp;
  const fs::path& dir = temp.Path();

  std::string Written(const vexo::XmlDocument& doc, bool addDeclaration, const char* name) {
    const fs::path p = dir / name;
    WriteStructText(doc, p, 0, addDeclaration);
    // The bytes are read back from disk, so the comparison covers the file itself. If the read
    // gives nothing, a readable marker takes its place and shows up in the failure message.
    return vexo::ReadWholeFile(p).value_or("(unread)");
  }

  // The file as the wide-text path wrote it: the document's text as wide text, the line feeds
  // between the tags, a parse of that text, the UTF-8 declaration in front.
  std::string WrittenTheWideWay(const vexo::XmlDocument& doc, bool addDeclaration) {
    vexo::XmlDocument out = vexo::XmlDocument::Create();
    // Without this the parse could drop the breaks put in between the tags, and the raw save would
    // no longer show them.
    out.SetPreserveWhiteSpace(true);
    std::wstring text = doc.Text(vexo::XmlLayout::Raw);
    // The prefix test is case-sensitive: a text that starts with the instruction name in capitals
    // still gets a plain declaration in front. That is why the rows with a capital XML depend on
    // addDeclaration.
    if (addDeclaration && !text.starts_with(L"<?xml")) text = L"<?xml version=\"1.0\"?>\r\n" + text;
    text = BreakBetweenTags(std::wstring_view(text));
    EXPECT_TRUE(out.LoadText(text));
    vexo::XmlNode first = out.FirstChild();
    // When no declaration was asked for and the document has none, there is no node to replace
    // below. The text is then loaded again with one in front, followed by its own line feed, since
    // the breaks between tags were put in earlier.
    if (!(first.Type() == vexo::XmlNodeType::ProcessingInstruction && first.NameIs(L"xml"))) {
      EXPECT_TRUE(out.LoadText(L"<?xml version=\"1.0\"?>\n" + text));
      first = out.FirstChild();
    }
    // Whatever declaration the document had, with another encoding or with none, it ends up as
    // this one. ReplaceChild takes the new node first and the old one second.
    out.Node().ReplaceChild(out.CreateProcessingInstruction(L"xml", L"version=\"1.0\" encoding=\"utf-8\""),
                            first);
    const fs::path p = dir / "wide.XML";
    EXPECT_TRUE(out.Save(p, vexo::XmlLayout::Raw));
    return vexo::ReadWholeFile(p).value_or("(unread)");
  }
};

// The structure file goes out through UTF-8 alone now; its bytes must be those the wide-text path
// wrote, and a file written, loaded and written again must come out the same.
TEST_F(StructFilesTest, WrittenFileIsByteForByteWhatTheWideTextPathWrote) {
  struct Row {
    const char* name;
    std::string fileBytes;  // loaded from a file when not empty
    std::wstring text;      // else loaded from this text
    bool addDeclaration;
    void (*touch)(vexo::XmlDocument&);
  };
  const auto none = [](vexo::XmlDocument&) {};
  const Row rows[] = {
      {"generated park in Windows-1251", vexo::testing::ParkFileBytes(1, 2, 2, 3), L"", false, none},
      {"small park", "", vexo::testing::kSmallPark, false, none},
      {"no declaration, one added", "", L"<PULT Name=\"п\"><DISP/></PULT>", true, none},
      {"no declaration, none asked", "", L"<PULT Name=\"п\"><DISP/></PULT>", false, none},
      {"tags inside a value and text", "", L"<?xml version=\"1.0\"?><A v=\"x&gt;&lt;y\">t<B/>&amp;</A>",
       false, none},
      {"a character beyond the basic plane", "", L"<?xml version=\"1.0\"?><A v=\"\U0001F600ё\"/>", false,
       none},
      {"bytes that are no character", "", L"<?xml version=\"1.0\"?><A/>", false,
       [](vexo::XmlDocument& d) {
         // C3 opens a two-byte sequence but is followed by a plain bracket, and ED A0 80 is the
         // encoded form of a surrogate, which UTF-8 does not allow. Both routes have to treat such
         // bytes alike.
         EXPECT_TRUE(d.DocumentElement().SetAttributeUtf8(L"bad", "a\xC3(\xED\xA0\x80z"));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    vexo::XmlDocument doc = vexo::XmlDocument::Create();
    if (!row.fileBytes.empty()) {
      const fs::path in = dir / "in.XML";
      vexo::WriteFileAtomically(in, row.fileBytes);
      ASSERT_TRUE(doc.LoadFile(in));
    } else {
      ASSERT_TRUE(doc.LoadText(row.text));
    }
    row.touch(doc);
    // out.XML is loaded again below, so the reference and the second write use other file names.
    const std::string written = Written(doc, row.addDeclaration, "out.XML");
    EXPECT_EQ(written, WrittenTheWideWay(doc, row.addDeclaration));
    vexo::XmlDocument again = vexo::XmlDocument::Create();
    // With white space kept, the breaks of the first write come in as nodes, and the second write
    // must neither lose nor double them. It asks for no declaration, as the file already has one.
    again.SetPreserveWhiteSpace(true);
    ASSERT_TRUE(again.LoadFile(dir / "out.XML"));
    EXPECT_EQ(Written(again, false, "again.XML"), written);
  }
}

// The forms the direct text vouches for and those it leaves to a load come out alike.
TEST_F(StructFilesTest, EveryKindOfNodeIsWrittenAsThroughALoad) {
  // A row that leaves out the last member gets true, because the default member initialiser fills
  // what the braces omit.
  struct Row {
    const char* name;
    std::wstring text;
    void (*touch)(vexo::XmlDocument&);
    bool alsoAddingDeclaration = true;  // else refused then, as the next test shows
  };
  const auto none = [](vexo::XmlDocument&) {};
  const Row rows[] = {
      {"declaration of another encoding", L"<?xml version=\"1.0\" encoding=\"windows-1251\"?><A/>", none},
      {"comments, inside and at the top", L"<!--a><b--><A><!--c><d--><B/></A><!--e-->", none},
      {"CDATA with tags in it", L"<A><![CDATA[x><y]]></A>", none},
      {"tags inside values and text", L"<A v=\"&gt;&lt;\">&gt;&lt;<B/></A>", none},
      {"carriage returns in a value and in text", L"<A v=\"a&#13;b\">c&#13;&#10;d</A>", none},
      {"instructions inside", L"<A><?p  x><y?><B/></A>", none},
      {"instruction at the top", L"<?xml version=\"1.0\"?><?p x?><A/>", none},
      {"instruction made with leading blanks", L"<A/>",
       [](vexo::XmlDocument& d) {
         // A parser takes the blanks after an instruction's target as a separator, so data that
         // begins with blanks can only be made through the tree.
         EXPECT_TRUE(d.DocumentElement().AppendChild(d.CreateProcessingInstruction(L"p", L"  x")));
       }},
      {"declaration in capitals", L"<A/>",
       [](vexo::XmlDocument& d) {
         // The instruction takes the place of the root element and B is appended after it, so the
         // document still has an element and the capital declaration stands first.
         EXPECT_TRUE(d.Node().ReplaceChild(d.CreateProcessingInstruction(L"XML", L"version=\"1.0\""),
                                           d.DocumentElement()));
         EXPECT_TRUE(d.AppendChild(d.CreateElement(L"B")));
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const bool addDeclaration : {false, true}) {
      if (addDeclaration && !row.alsoAddingDeclaration) continue;
      SCOPED_TRACE(addDeclaration ? "declaration asked" : "none asked");
      // A new document for each setting, since touch changes the tree and would otherwise be
      // applied twice.
      vexo::XmlDocument doc = vexo::XmlDocument::Create();
      ASSERT_TRUE(doc.LoadText(row.text));
      row.touch(doc);
      const std::string written = Written(doc, addDeclaration, "out.XML");
      EXPECT_EQ(written, WrittenTheWideWay(doc, addDeclaration));
      // StructFileText gives the bytes without a file; they have to agree with what the write put
      // on disk.
      EXPECT_EQ(StructFileText(doc, addDeclaration), written);
    }
  }
}

// What a load of the text would refuse is refused before the file is touched, as the load
// refused it.
TEST_F(StructFilesTest, ASaveThatWouldNotLoadFailsAndLeavesTheOldFile) {
  struct Row {
    const char* name;
    std::wstring text;  // empty: a new document with nothing in it
    void (*touch)(vexo::XmlDocument&);
    bool addDeclaration = false;
  };
  const auto none = [](vexo::XmlDocument&) {};
  // The node calls accept these edits, hence the EXPECT_TRUE around them, although the resulting
  // text is not well-formed. The refusal therefore has to come from the write and not from the
  // tree.
  const Row rows[] = {
      {"empty document", L"", none},
      {"two elements", L"<A/>",
       [](vexo::XmlDocument& d) { EXPECT_TRUE(d.AppendChild(d.CreateElement(L"B"))); }},
      {"declaration past the start", L"<!--c--><A/>",
       [](vexo::XmlDocument& d) {
         EXPECT_TRUE(d.AppendChild(d.CreateProcessingInstruction(L"xml", L"version=\"1.0\"")));
       }},
      {"declaration inside an element", L"<A/>",
       [](vexo::XmlDocument& d) {
         // The target is in capitals here, so the check inside an element may not depend on the
         // letter case of the name.
         EXPECT_TRUE(d.DocumentElement().AppendChild(d.CreateProcessingInstruction(L"XML", L"v=\"1\"")));
       }},
      {"declaration the parser does not take", L"<?xml version=\"1.0\"?><A/>",
       [](vexo::XmlDocument& d) {
         EXPECT_TRUE(
             d.Node().ReplaceChild(d.CreateProcessingInstruction(L"xml", L"version"), d.FirstChild()));
       }},
      {"declaration in capitals with a plain one asked in front", L"<A/>",
       [](vexo::XmlDocument& d) {
         // The same tree is accepted in the test above when no declaration is asked for. With one
         // put in front, the capital declaration moves to second place, where it is no longer
         // allowed.
         EXPECT_TRUE(d.Node().ReplaceChild(d.CreateProcessingInstruction(L"XML", L"version=\"1.0\""),
                                           d.DocumentElement()));
         EXPECT_TRUE(d.AppendChild(d.CreateElement(L"B")));
       },
       true},
  };
  const ErrorXML refused = ErrorXML::FromRes(41083, vexo::xmlcode::kFail);
  const fs::path p = dir / "kept.XML";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The old content is written again for each row, so a row that spoils the file does not make
    // the next one fail too.
    ASSERT_TRUE(vexo::WriteFileAtomically(p, "old"));
    vexo::XmlDocument doc = vexo::XmlDocument::Create();
    if (!row.text.empty()) {
      ASSERT_TRUE(doc.LoadText(row.text));
    }
    row.touch(doc);
    try {
      WriteStructText(doc, p, 0, row.addDeclaration);
      // Reached only when the write did not throw, which would otherwise pass unnoticed.
      ADD_FAILURE() << "written";
    } catch (const ErrorXML& e) {
      EXPECT_EQ(e.Code(), refused.Code());
      EXPECT_EQ(e.Text(), refused.Text());
    }
    EXPECT_EQ(vexo::ReadWholeFile(p), "old");
  }
}

}  // namespace
