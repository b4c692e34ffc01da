// The profile save: the profile text made from the structure document, the name check, the
// type texts and what a success or a failure leaves.
#include "console/config/SaveProfileLogic.h"

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/model/tests/TestRoot.h"
#include "platform/text/Text.h"

namespace {

using vexo::testing::FakeBoxes;

// Holds what a profile keeps and what it drops side by side. The same lift stands once as an
// element under a house and twice as a reference inside groups, so dropping the streets must not
// take the references with them.
constexpr const wchar_t* kStructure =
    L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
    L"<PULT Name=\"Парк\" TimeAsk=\"1\" TreePos=\"0,1\" TypProfil=\"2\">"
    L"<TabState><State Number=\"10\" ShortName=\"Вызов\"/></TabState>"
    L"<TabOut><Out Number=\"1\" Name=\"Выход\"/></TabOut>"
    L"<TabKey><Key Number=\"1\" Name=\"Ключ\"/></TabKey>"
    L"<DISP Name=\"Диспетчерская 1\" IdDB=\"100\">"
    L"<STREET Name=\"Ленина\" IdDB=\"200\"><HOME Name=\"1\"><LIFT Name=\"п1\" "
    L"GUID=\"0000000100004000800000000000AAAA\" IdDB=\"1\"/></HOME></STREET>"
    L"<STREET Name=\"Мира\"><HOME Name=\"2\"/></STREET>"
    L"<GROUP Number=\"1\" Name=\"Все\" Rect=\"0,0,600,400\">"
    L"<LIFT GUID=\"0000000100004000800000000000AAAA\" Point=\"10,10\"/>"
    L"<GROUP Number=\"2\" Name=\"Двор\"><LIFT GUID=\"0000000100004000800000000000AAAA\" "
    L"Point=\"4,5\"/></GROUP>"
    L"</GROUP></DISP>"
    L"<DISP Name=\"Диспетчерская 2\"><STREET Name=\"Садовая\"/></DISP>"
    L"</PULT>";

class SaveProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The document has to exist before text is loaded into it. The text kept in m_before then
    // serves to show that making a profile changes nothing in it.
    m_root.XMLCreateDoc();
    m_root.XMLLoadText(kStructure);
    m_before = m_root.m_document.Text(vexo::XmlLayout::Raw);
  }
  TestRoot m_root;
  std::wstring m_before;
};

TEST_F(SaveProfileTest, TheTextKeepsPointsAndGroupsUnderTheProfileName) {
  const std::wstring text = vexo::MakeProfileText(m_root, L"Ночная смена");
  vexo::XmlDocument doc = vexo::XmlDocument::Create();
  // Loading the text again proves that it is well-formed XML, which the searches for substrings
  // below can't show.
  ASSERT_TRUE(doc.LoadText(text));
  const vexo::XmlNode root = doc.DocumentElement();
  ASSERT_TRUE(root.NameIs(L"PULT"));
  EXPECT_NE(text.find(L"Name=\"Ночная смена\""), std::wstring::npos);
  EXPECT_NE(text.find(L"TreePos=\"0,1\""), std::wstring::npos) << "the root's other attributes";
  struct Case {
    const char* name;
    const wchar_t* part;
    bool present;
  };
  // The lift element is looked for by its name attribute and not by "<LIFT", because the
  // references in the groups are LIFT elements too and must stay. Point "4,5" occurs only in the
  // nested group, so it shows that inner levels are kept as well.
  const Case cases[] = {
      {"first point", L"<DISP Name=\"Диспетчерская 1\"", true},
      {"second point", L"<DISP Name=\"Диспетчерская 2\"", true},
      {"group", L"<GROUP Number=\"1\" Name=\"Все\"", true},
      {"nested group", L"Name=\"Двор\"", true},
      {"lift reference", L"Point=\"4,5\"", true},
      {"street", L"<STREET", false},
      {"house", L"<HOME", false},
      {"lift element", L"Name=\"п1\"", false},
      {"state table", L"TabState", false},
      {"output table", L"TabOut", false},
      {"key table", L"TabKey", false},
      {"the park's name", L"\"Парк\"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text.find(c.part) != std::wstring::npos, c.present) << vexo::ToUtf8(text);
  }
  EXPECT_EQ(m_root.m_document.Text(vexo::XmlLayout::Raw), m_before) << "the console's structure is untouched";
  // The profile name goes into the copied text only; the root keeps its own.
  EXPECT_EQ(m_root.Name, L"Парк");
}

TEST_F(SaveProfileTest, WithoutADocumentTheTextRequestFails) {
  // Has no document, unlike m_root, which SetUp fills.
  TestRoot empty;
  try {
    vexo::MakeProfileText(empty, L"x");
    // Reached only when nothing was thrown; an exception of another type would not be caught below
    // and would fail the test as well.
    FAIL() << "no error";
  } catch (const ErrorXML& e) {
    EXPECT_EQ(e.Text(), L"Ошибка get_xml");
    EXPECT_EQ(e.Code(), vexo::xmlcode::kPointer);
  }
}

TEST_F(SaveProfileTest, OkChecksTheNameSendsTheTypeAndReports) {
  struct Call {
    std::wstring type, text;
  };
  std::vector<Call> calls;
  std::vector<std::wstring> logged;
  std::vector<std::tuple<std::wstring, bool, int>> infos;
  bool accept = true;
  vexo::SaveProfileEnv env;
  env.working = &m_root;
  // The callbacks hold references to the locals above, so each round sets the answer through
  // "accept" and reads what arrived in "calls" without building the environment again.
  env.save = [&](const std::wstring& type, const std::wstring& text) {
    calls.push_back({type, text});
    return accept;
  };
  env.log = [&](const std::wstring& t) { logged.push_back(t); };
  env.infoMsg = [&](const std::wstring& t, bool red, int s) { infos.emplace_back(t, red, s); };
  struct Case {
    const char* name;
    std::wstring profile;
    int type;
    bool accepted;
    bool closes;
    const wchar_t* sentType;  // null: nothing sent
  };
  // The type goes out as a text: "1" for personal, "4" for shared, and "1" for the plain 0 of the
  // last case. The name of 32 letters must arrive uncut.
  const Case cases[] = {
      {"empty name", L"", 0, true, false, nullptr},
      {"personal", L"Моя", vexo::kProfilePersonal, true, true, L"1"},
      {"shared", std::wstring(32, L'я'), vexo::kProfileShared, true, true, L"4"},
      {"refused", L"Моя", 0, false, false, L"1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The lists are shared by the rounds, so the counts below hold only if each round starts with
    // empty ones.
    calls.clear(), logged.clear(), infos.clear();
    accept = c.accepted;
    FakeBoxes boxes;
    EXPECT_EQ(vexo::SaveProfileOk(c.profile, c.type, env, boxes), c.closes);
    if (!c.sentType) {
      EXPECT_TRUE(calls.empty());
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, L"Не введено имя профиля");
      EXPECT_EQ(boxes.shown[0].icon, vexo::BoxIcon::Exclamation);
      // With an empty name the warning is the whole outcome: nothing was sent, so there is no call
      // to look at.
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].type, c.sentType);
    EXPECT_NE(calls[0].text.find(L"Name=\"" + c.profile + L"\""), std::wstring::npos);
    EXPECT_TRUE(boxes.shown.empty());
    // Log and notice depend on the answer of env.save. A refusal leaves both empty and shows no
    // box, and the false result keeps the dialog open.
    if (c.accepted) {
      EXPECT_EQ(logged, std::vector<std::wstring>{L"Запущено сохранение профиля"});
      ASSERT_EQ(infos.size(), 1u);
      EXPECT_EQ(infos[0], std::make_tuple(std::wstring(L"Запущено сохранение профиля"), false, 2));
    } else {
      EXPECT_TRUE(logged.empty());
      EXPECT_TRUE(infos.empty());
    }
  }
}

}  // namespace
