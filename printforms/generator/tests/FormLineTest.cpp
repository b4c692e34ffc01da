/*
 * Checks how the text lines of a page turn into output, slot by slot. Expand writes the page,
 * loads it, sets the field values and expands the lines in order against one KolumRun, so what one
 * slot takes from a field is gone for the next, even on a later line. The lines come straight from
 * the page and not from its walk, so jumps and repeats play no part.
 */
#include <gtest/gtest.h>

#include "platform/testsupport/TempDir.h"
#include "printforms/generator/FormPage.h"
#include "printforms/generator/tests/KolumTestSupport.h"

namespace {

// record picks the table: true for the '$' fields in rowTab, false for the '&' fields in docTab.
struct Field {
  bool record;
  int number;
  std::wstring value;
};

struct Lines : vexo::test::TempDirTest {
  // Every text line of the page expanded in turn, after the fields got their values.
  std::vector<std::wstring> Expand(const std::wstring& pageText, const std::vector<Field>& fields,
                                   int runningNumber = 0) {
    kolum_test::WriteText(temp / "f.1", pageText);
    KolumRun run;
    run.programDir = temp.Path();
    run.runTime = 1709622489;  // 2024-03-05 07:08:09 UTC
    run.runningNumber = runningNumber;
    FormPage page(run, L"f");
    // Loading comes before the values, because it can give document fields the text of their slots
    // and would overwrite them. EXPECT is used since ASSERT needs a function that returns nothing.
    EXPECT_TRUE(page.Load(1));
    for (const auto& f : fields) {
      FieldTab& tab = f.record ? run.rowTab : run.docTab;
      // A field the page has registered stays as it is; one the page does not name is added, so
      // that Select finds it.
      tab.Create(f.number);
      tab.Select(f.number);
      tab.SetValue(f.value);
    }
    std::vector<std::wstring> out;
    for (const auto& line : page.Lines())
      if (line.kind == FormLine::kText) out.push_back(line.Expand(run));
    return out;
  }
};

TEST_F(Lines, SlotsTakeTheirValues) {
  struct Case {
    const char* name;
    std::wstring page;
    std::vector<Field> fields;
    std::vector<std::wstring> want;
  };
  // A slot is as wide as its characters on the page: "*=       *" is 1 + 1 + 7 + 1 = 10, so "abc"
  // centred gets 3 blanks before and 4 after. In 10 positions "alpha beta gamma" breaks after
  // "alpha ", as the blank behind "beta" would be the 11th character; "beta gamma" then fills the
  // next slot exactly. The tab at column 3 runs to column 8. U+200B is put between two braces when
  // a value would otherwise form "{{".
  const Case cases[] = {
      {"a macro character centres in 10 positions",
       L">*=$3\n[*=       *]\n",
       {{true, 3, L"abc"}},
       {L"[   abc    ]"}},
      {"a macro character right-aligns", L">*=$3\n[*>       *]\n", {{true, 3, L"abc"}}, {L"[       abc]"}},
      {"a doubled macro character is 2 positions", L">*=$3\n[**]\n", {{true, 3, L"abcd"}}, {L"[ab]"}},
      {"a macro character before a letter is 1 position", L">*=&3\n[*x]\n", {{false, 3, L"abcd"}}, {L"[ax]"}},
      {"$3? is 3 positions", L"[$3?]\n", {{true, 3, L"abcdef"}}, {L"[abc]"}},
      {"with six blanks 9 positions", L"[$3      ?]\n", {{true, 3, L"ab"}}, {L"[ab       ]"}},
      {"a word in a record slot stays visible", L"[$3 Итого ?]\n", {{true, 3, L"ab"}}, {L"[ab Итого  ]"}},
      {"a document slot is blanked", L"[&3 Итого ?]\n", {{false, 3, L"ab"}}, {L"[ab        ]"}},
      {"centred and right",
       L"[$3=    ?][$4>    ?]\n",
       {{true, 3, L"ab"}, {true, 4, L"cd"}},
       {L"[   ab   ][      cd]"}},
      {"a slot ends before the next tag", L"$3  $4  \n", {{true, 3, L"abcd"}, {true, 4, L"xy"}}, {L"abcdxy"}},
      {"segments go to slots in turn",
       L"[$12  ?][$12  ?]\n",
       {{true, 12, L"abc\001def"}},
       {L"[abc   ][def   ]"}},
      {"a value flows on, breaking after a blank",
       L"[$3       ?][$3       ?]\n",
       {{true, 3, L"alpha beta gamma"}},
       {L"[alpha     ][beta gamma]"}},
      {"the rest flows into the next line",
       L"[$3       ?]\n[$3       ?]\n",
       {{true, 3, L"alpha beta gamma"}},
       {L"[alpha     ]", L"[beta gamma]"}},
      {"a broken value keeps its alignment",
       L"[$3>      ?]\n",
       {{true, 3, L"alpha beta gamma"}},
       {L"[     alpha]"}},
      {"it breaks at ',' too",
       L"[$3       ?][$3       ?]\n",
       {{true, 3, L"ул.Мира,1,Лифт"}},
       {L"[ул.Мира,1,][Лифт      ]"}},
      {"without a break character it is cut hard",
       L"[$3  ?][$3  ?]\n",
       {{true, 3, L"abcdefghijkl"}},
       {L"[abcde][fghij]"}},
      {"$$ drops what does not fit",
       L"[$$3   ?][$3   ?]\n",
       {{true, 3, L"alpha beta gamma"}},
       {L"[alpha b][      ]"}},
      {"&& starts again from the beginning",
       L"[&1   ?][&&1   ?][&1  ?]\n",
       {{false, 1, L"Title"}},
       {L"[Title ][Title  ][     ]"}},
      {"a run of # counts", L"[###]\n[###]\n[###]\n", {}, {L"[  1]", L"[  2]", L"[  3]"}},
      {"the 1000th number runs over", L"[###]x\n", {}, {L"[1000x"}},
      {"a tab at column 3 is 5 blanks", L"abc\tX   \n", {}, {L"abc     X"}},
      {"dates", L"@D|@T|@x|@@x\n", {}, {L"05.03.2024|05.03.2024 07:08|@x|@@x"}},
      {"@N shows a document field's first segment", L"[@1][@1]\n", {{false, 1, L"ab\001cd"}}, {L"[ab][ab]"}},
      {"@@N takes a record field's segment", L"[@@3][@@3][@@3]\n", {{true, 3, L"ab\001cd"}}, {L"[ab][cd][]"}},
      {"the form's own codes stay", L"{{Arial;12}}[$3  ?]\n", {{true, 3, L"x"}}, {L"{{Arial;12}}[x    ]"}},
      {"a value's {{ is no code",
       L"[$3         ?]{&1 ?\n",
       {{true, 3, L"a{{+/etc/x}}"}, {false, 1, L"{"}},
       {L"[a{\u200B{+/etc/x}}]{\u200B{   "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case with "1000" in its name starts with 999 numbers already given, so it must keep that
    // name. Its four digits run over three positions and take the place of the ']'.
    EXPECT_EQ(Expand(c.page, c.fields, std::string(c.name).find("1000") != std::string::npos ? 999 : 0),
              c.want);
  }
}

}  // namespace
