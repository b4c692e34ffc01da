/*
 * Checks how EditorClose settles the closing of an editor. Close asks if something was changed or
 * if the caller wants the question anyway; a yes runs the store callback, whose result decides
 * between closing and staying.
 */
#include "console/shell/EditorClose.h"

#include <gtest/gtest.h>

using vexo::EditorClose;
using Outcome = EditorClose::Outcome;

TEST(EditorClose, FillIsNoChangeAndTheAnswerDecides) {
  struct Case {
    const char* name;
    bool operatorEdit;
    bool askUnchanged;
    CloseAnswer answer;
    bool storeOk;
    Outcome want;
    int asked;
    int stored;
  };
  const Case cases[] = {
      {"filled only: closes unasked", false, false, CloseAnswer::kYes, true, Outcome::kDiscarded, 0, 0},
      {"new record asks even unchanged", false, true, CloseAnswer::kNo, true, Outcome::kDiscarded, 1, 0},
      {"edited, yes stores", true, false, CloseAnswer::kYes, true, Outcome::kStored, 1, 1},
      {"edited, yes but refused stays", true, false, CloseAnswer::kYes, false, Outcome::kStay, 1, 1},
      {"edited, no discards", true, false, CloseAnswer::kNo, true, Outcome::kDiscarded, 1, 0},
      {"edited, cancel stays", true, false, CloseAnswer::kCancel, true, Outcome::kStay, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorClose close;
    {
      // The inner block ends the filling before the checks. A change reported while it lives does
      // not count, and the operator's edit below must come after it.
      EditorClose::Filling fill(close);
      close.Changed();
    }
    EXPECT_FALSE(close.IsChanged());
    // The question depends on this change or on askUnchanged; with neither, the prepared answer is
    // not used.
    if (c.operatorEdit) close.Changed();
    int asked = 0;
    int stored = 0;
    std::wstring question;
    const Outcome got = close.Close(
        [&](const std::wstring& text) {
          ++asked;
          question = text;
          return c.answer;
        },
        [&] {
          ++stored;
          return c.storeOk;
        },
        c.askUnchanged);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(stored, c.stored);
    if (asked) {
      EXPECT_EQ(question, L"Сохранить ?");
    }
  }
}
