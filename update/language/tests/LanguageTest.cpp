/*
 * Checks the language clients from the inside out: reading the language document, choosing among
 * its items, turning service notices into stored entries, messages or printed lines, and finally
 * whole conversations with the service. The conversation tests run on a private session bus with a
 * machine hive in a temporary folder, so the stored language does not leak between tests. A
 * scripted fake answers the clients first and records what they asked, which lets the tests
 * compare the exact order of calls. The last test replaces the fake with the service's own bus
 * object and workers in this process, and judges it by exit codes, the file put in place and the
 * log.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/ipc/tests/SessionBus.h"
#include "platform/testsupport/RunProgram.h"
#include "platform/testsupport/TempDir.h"
#include "update/language/GlossanSession.h"
#include "update/language/Idiomset.h"
#include "update/language/LanguageList.h"
#include "update/language/tests/FakeRenovo.h"
#include "update/service/lib/ErrorUPD.h"
#include "update/service/lib/Language.h"
#include "update/service/RenovoBus.h"
#include "update/service/RenovoModule.h"
#include "update/service/Workers.h"
#include "update/service/lib/RenovoClient.h"

namespace vexo::glossan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using renovo::E_FAIL;
using renovo::S_OK;

// EXPECT is used because gtest's ASSERT macros need a function that returns void. Text that fails
// to load is therefore recorded as a failure, and the reading still goes on.
std::vector<CLanguageItem> Parse(const std::wstring& text) {
  XmlDocument d = XmlDocument::Create();
  EXPECT_TRUE(d.LoadText(text));
  return LanguageListXML(d);
}

// One document covers the shapes the tests need: a lower-case root after a comment, element names
// in mixed case, a foreign child element, DEU offered as a name without an item, and ukr as an
// item with nothing but its code.
const std::wstring kDocument =
    L"<?xml version=\"1.0\"?><!-- offered languages --><glossan>"
    L"<LANGUAGE Land=\"ENU\" Title=\"Language\" Label=\"Choose\" OK=\"Start\" Cancel=\"Close\">"
    L"<namelanguage Land=\"ENU\" Name=\"English\"/><NameLanguage Land=\"RUS\" Name=\"Russian\"/>"
    L"<NameLanguage Land=\"DEU\" Name=\"German\"/><Other Land=\"X\"/></LANGUAGE>"
    L"<Language Land=\"RUS\" Title=\"Язык\" Label=\"Выбор\" OK=\"Запуск\" Cancel=\"Отмена\">"
    L"<NameLanguage Land=\"ENU\" Name=\"Английский\"/><NameLanguage Land=\"RUS\" Name=\"Русский\"/></Language>"
    L"<Language Land=\"ukr\"/></glossan>";

TEST(LanguageList, ReadsElementsInAnyCaseAndLeavesMissingAttributesEmpty) {
  const auto items = Parse(kDocument);
  // The three items are ENU, RUS and ukr, in document order. A wrong count has to stop the test
  // here, since the lines below index into the vector.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].land, L"ENU");
  EXPECT_EQ(items[0].cancel, L"Close");
  ASSERT_EQ(items[0].names.size(), 3u) << "other elements are skipped";
  EXPECT_EQ(items[0].names[0].name, L"English");
  EXPECT_EQ(items[1].title, L"Язык");
  EXPECT_EQ(items[2].land, L"ukr");
  EXPECT_EQ(items[2].title, L"");
  EXPECT_TRUE(items[2].names.empty());
  EXPECT_TRUE(Parse(L"<Other><Language Land=\"ENU\"/></Other>").empty()) << "no Glossan root";

  test::TempDir temp;
  try {
    LoadLanguageList(temp / "Glossan.XML");
    // Reached only when the load returns normally, so a missing file has to end in an exception
    // and not in an empty list.
    ADD_FAILURE() << "a missing file was read";
  } catch (const renovo::ErrorXML& e) {
    EXPECT_EQ(e.Text(), L"Error m_XMLDOM->load");
    // The text is pinned exactly, but the code merely has to be nonzero.
    EXPECT_NE(e.Code(), 0);
  }
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the next line reads it.
  std::ofstream(temp / "Glossan.XML") << "<Glossan><Language Land=\"RUS\"/></Glossan>";
  EXPECT_EQ(LoadLanguageList(temp / "Glossan.XML").size(), 1u);
}

TEST(LanguageChoice, FindsCodesExactlyFallsBackToEnglishAndIgnoresNamesWithoutTheirItem) {
  struct Case {
    const char* name;
    std::wstring code;
    std::wstring shown;  // the current item's land; empty: none
    // An index into the names of the item shown, not into the items. For RUS the item's names are
    // ENU at 0 and RUS at 1, so 1 is expected. After the fall back from DEU it is the place of ENU
    // in the English names, 0. The ukr item has no names, so nothing can be selected.
    std::optional<std::size_t> selected;
  } const cases[] = {
      {"the code's own item", L"RUS", L"RUS", 1},
      {"a code without an item shows English", L"DEU", L"ENU", 0},
      {"codes match exactly, letter case too", L"rus", L"ENU", 0},
      {"an item found with a code in another case", L"ukr", L"ukr", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new choice for each case, so that no case starts from the item an earlier one left
    // current.
    CLanguageChoice choice(Parse(kDocument));
    ASSERT_TRUE(choice.Open(c.code));
    EXPECT_EQ(choice.Current()->land, c.shown);
    EXPECT_EQ(choice.Selected(), c.selected);
  }

  CLanguageChoice choice(Parse(kDocument));
  ASSERT_TRUE(choice.Open(L"ENU"));
  // Choose takes a displayed name, finds it among the current item's names and moves to the item
  // with that name's code. It fails when either of the two steps finds nothing.
  EXPECT_FALSE(choice.Choose(L"German")) << "DEU has no item of its own";
  EXPECT_FALSE(choice.Choose(L"Русский")) << "not a name of the current item";
  // Both refused choices must leave the item and the selection as Open set them.
  EXPECT_EQ(choice.Current()->land, L"ENU");
  EXPECT_EQ(choice.Selected(), 0u);
  // "Russian" stands in the English names with the code RUS, so the RUS item becomes current and
  // its own texts and names apply from here on.
  ASSERT_TRUE(choice.Choose(L"Russian"));
  EXPECT_EQ(choice.Current()->ok, L"Запуск");
  EXPECT_EQ(choice.Selected(), 1u) << "Русский, in the new item's names";

  CLanguageChoice none(Parse(L"<Glossan><Language Land=\"RUS\"/></Glossan>"));
  // Neither DEU nor the English fallback exists in this list. Open then fails and leaves no
  // current item, and a later Choose has no names to search.
  EXPECT_FALSE(none.Open(L"DEU"));
  EXPECT_EQ(none.Current(), nullptr);
  EXPECT_FALSE(none.Choose(L"Русский"));
}

// Records the message numbers in order and drops both parameters. The lock covers posts from
// another thread. The notice test reads the vector without it because it calls the sink on its own
// thread, so the post has finished by then.
struct Posts : IMessageSink {
  std::mutex lock;
  std::vector<std::uint32_t> messages;
  void Post(std::uint32_t message, std::uintptr_t, std::intptr_t) override {
    std::lock_guard g(lock);
    messages.push_back(message);
  }
};

TEST(GlossanNotices, AreAllKeptUpToTheNewest401AndShutdownAsksForNoRefill) {
  CNoticeList list;
  Posts posts;
  CReceive sink(list, posts);
  struct Case {
    std::uint32_t code;
    std::vector<std::uint32_t> posted;
  } const cases[] = {{renovo::nfCopyFile, {kMsgRefill}},
                     {renovo::nfShutdown, {}},
                     {renovo::nfErrorLanguage, {kMsgRefill}},
                     {renovo::nfComplete, {kMsgComplete}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Emptied before each notice so that the comparison sees the posts of this case alone.
    posts.messages.clear();
    EXPECT_EQ(sink.Notification(c.code, 7, L"text"), S_OK);
    EXPECT_EQ(posts.messages, c.posted);
    EXPECT_EQ(list.Copy().back().code, c.code) << "stored either way";
  }
  // With the four notices from above this makes 406 entries. The newest 401 remain, so the four
  // and the text "0" fall out, and the list runs from "1" to "401".
  for (int i = 0; i < 402; ++i) list.Append({3, 0, std::to_wstring(i), {}});
  const auto kept = list.Copy();
  ASSERT_EQ(kept.size(), 401u);
  EXPECT_EQ(kept.front().text, L"1");
  EXPECT_EQ(kept.back().text, L"401");

  // The tests run with TZ=UTC.
  EXPECT_EQ(NoticeTime(std::chrono::system_clock::from_time_t(1797548709)), L"17.12.2026 23:05.09");
}

// The two results are independent: a language error marks the sink as failed but does not end the
// wait, while completion and shutdown end it without marking a failure.
TEST(IdiomsetReceive, PrintsEveryNoticeAndEndsTheWaitOnCompletionOrShutdown) {
  struct Case {
    std::uint32_t code;
    bool ends, failed;
  } const cases[] = {{renovo::nfCopyFile, false, false},     {renovo::nfReplaceFile, false, false},
                     {renovo::nfErrorLanguage, false, true}, {renovo::nfShutdown, true, false},
                     {renovo::nfComplete, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    std::ostringstream out;
    CLinePrinter printer(out);
    Event done(Event::Mode::Auto);
    CIdiomsetReceive sink(printer, done);
    EXPECT_EQ(sink.Notification(c.code, 0, L"Копирование bin/a"), S_OK);
    EXPECT_EQ(out.str(), "Копирование bin/a\n");
    // A wait of zero only asks whether the event is already set, so the cases that must not end
    // cost no time.
    EXPECT_EQ(done.Wait(0ms), c.ends);
    EXPECT_EQ(sink.Failed(), c.failed);
  }
}

// The clients against the service's bus object played by the fake, on a test bus, with a machine
// hive of their own.
class AgainstTheService : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test talks to a bus or service
  // that did not start.
  void SetUp() override {
    ASSERT_TRUE(m_bus.Running());
    ASSERT_TRUE(m_service.Running());
    ::setenv("VEXO_MACHINE", (m_temp / "machine").c_str(), 1);
  }
  // The variable belongs to the whole process and would otherwise point later tests at a folder
  // that is already deleted.
  void TearDown() override { ::unsetenv("VEXO_MACHINE"); }
  Connector Connect() { return BusConnector(m_bus.Address()); }
  // The root path a client is expected to send: its program folder followed by a slash, two dots
  // and a backslash. The mixed separators are part of the expected text.
  std::string Root() const { return (m_temp / "Zarvo").string() + "/..\\"; }

  // The order of these members matters. The fake takes the address of the bus and so must come
  // after it, and destruction in reverse order ends the fake before its bus.
  test::TempDir m_temp;
  test::SessionBus m_bus;
  test::FakeRenovo m_service{m_bus.Address()};
};

TEST_F(AgainstTheService, IdiomsetAppliesTheStoredLanguageAndPrintsUntilTheEnd) {
  ASSERT_TRUE(renovo::WriteLanguage(L"RUS"));
  struct Case {
    const char* name;
    // What the fake answers to Application, what it answers to Glossan, and the notices it then
    // sends, each as a code and a text.
    test::FakeRenovo::Script script;
    std::string out;
    int exit;
  } const cases[] = {
      {"progress, then the end",
       {S_OK, S_OK, {{3, L"Копирование a"}, {4, L"Замена b"}, {1, L"Готово"}}},
       "Копирование a\nЗамена b\nГотово\n",
       0},
      {"a failed switch is an error",
       {S_OK, S_OK, {{6, L"Ошибка c"}, {1, L"Готово"}}},
       "Ошибка c\nГотово\n",
       1},
      {"the service's shutdown ends the wait", {S_OK, S_OK, {{2, L""}}}, "\n", 0},
      // What the service's language worker answers while it has none.
      {"a refused switch", {S_OK, E_FAIL, {}}, "pIRenovo->Glossan -2147467259\n", 1},
      {"a refused name", {E_FAIL, S_OK, {}}, "pIRenovo->Application -2147467259\n", 1},
  };
  // The fake keeps its record across the cases, so this counts the calls of earlier cases and
  // marks where those of the current one begin.
  std::size_t calls = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_service.SetScript(c.script);
    std::ostringstream out;
    // Without its end the wait would outlast the test's limit.
    EXPECT_EQ(IdiomsetMain(Connect(), m_temp / "Zarvo", out, 1h), c.exit);
    EXPECT_EQ(out.str(), c.out);
    // A refused Application stops the client before it asks for the switch. The record is then
    // create, Application and release, three calls instead of four.
    const bool asked = c.script.application >= 0;
    const std::size_t made = asked ? 4 : 3;
    // The calls are recorded on the service's side of the bus, so the test waits for the expected
    // number before it copies the record.
    ASSERT_TRUE(m_service.WaitForCalls(calls + made));
    const auto all = m_service.Calls();
    const std::vector<std::string> mine(all.begin() + static_cast<long>(calls), all.end());
    calls += made;
    // The first entry is "CreateInstance" and the path of the new instance. The later calls must
    // carry this same path.
    const std::string path = mine[0].substr(mine[0].find(' ') + 1);
    EXPECT_EQ(mine[1], "Application " + path + " Idiomset");
    if (asked) {
      EXPECT_EQ(mine[2], "Glossan " + path + " RUS " + Root());
    }
    // The instance is released after a refusal as well as after success.
    EXPECT_EQ(mine.back(), "Release " + path);
  }
}

TEST_F(AgainstTheService, IdiomsetWithoutTheServicePrintsOneLineAndEndsWithAnError) {
  const fs::path program = fs::path(VEXO_BINARY_DIR) / "update/language/Idiomset";
  // The address names a socket that does not exist, so the program fails while connecting and
  // leaves nothing in the fake's record.
  const auto lost = test::RunProgram(program.string(), {}, {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus"}});
  EXPECT_EQ(lost.exitCode, 1);
  EXPECT_EQ(lost.out, "CoCreateInstance -2147023174\n");

  // The program on the system bus the environment names, with the default language.
  m_service.SetScript({S_OK, S_OK, {{3, L"Копирование a"}, {1, L"Готово"}}});
  const auto done = test::RunProgram(program.string(), {}, {{"DBUS_SYSTEM_BUS_ADDRESS", m_bus.Address()}});
  EXPECT_EQ(done.exitCode, 0);
  EXPECT_EQ(done.out, "Копирование a\nГотово\n");
  // Create, Application, Glossan and release, which puts the switch at index 2.
  ASSERT_TRUE(m_service.WaitForCalls(4));
  EXPECT_EQ(m_service.Calls()[2].substr(0, 8), "Glossan ");
  // The program derives the root path from its own folder. The search starts at the language so
  // that the instance path in front of it need not be known.
  EXPECT_NE(m_service.Calls()[2].find(" ENU " + program.parent_path().string() + "/..\\"), std::string::npos)
      << m_service.Calls()[2];
}

TEST_F(AgainstTheService, GlossanStoresTheLanguageAndEachStartReplacesTheConnection) {
  Posts posts;
  CGlossanSession session(Connect(), posts, L"/opt/vexo/Zarvo/..\\");
  m_service.SetScript({S_OK, S_OK, {{3, L"Копирование a"}}});
  // Start returns the text of a failure, so an empty optional means success.
  EXPECT_EQ(session.Start(L"RUS"), std::nullopt);
  EXPECT_TRUE(session.Connected());
  std::wstring stored;
  ASSERT_TRUE(renovo::ReadLanguage(stored));
  EXPECT_EQ(stored, L"RUS");
  m_service.SetScript({S_OK, S_OK, {{1, L"Готово"}}});
  EXPECT_EQ(session.Start(L"ENU"), std::nullopt);
  // Four calls belong to the first connection, its release included, and three to the second,
  // which is still open. The comparison below also proves that the first was released before the
  // second was created.
  ASSERT_TRUE(m_service.WaitForCalls(7));
  const auto calls = m_service.Calls();
  const std::string first = std::string(renovo::bus::kInstancePathPrefix) + "1";
  const std::string second = std::string(renovo::bus::kInstancePathPrefix) + "2";
  EXPECT_EQ(calls, (std::vector<std::string>{"CreateInstance " + first, "Application " + first + " Glossan",
                                             "Glossan " + first + " RUS /opt/vexo/Zarvo/..\\", "Release " + first,
                                             "CreateInstance " + second, "Application " + second + " Glossan",
                                             "Glossan " + second + " ENU /opt/vexo/Zarvo/..\\"}));

  // A refused switch is reported with its step and leaves no connection; the next Start may work.
  m_service.SetScript({S_OK, E_FAIL, {}});
  const auto failed = session.Start(L"RUS");
  ASSERT_TRUE(failed);
  // A search backwards from position 0 can match only at the start, so this tests the prefix. The
  // system's wording after the dash is left open.
  EXPECT_EQ(failed->rfind(L"theApp.m_pIRenovo->Glossan: -2147467259 (0x80004005) - ", 0), 0u) << ToUtf8(*failed);
  EXPECT_FALSE(session.Connected());
}

}  // namespace
}  // namespace vexo::glossan

namespace vexo::glossan {
namespace {

// The service's own bus object with its workers, in this process: with no installed structure
// the switch reports its error and Idiomset ends with 1; with one, the stored language's variant
// is put in place and it ends with 0.
TEST(IdiomsetAgainstRenovo, TheRequestReachesTheServiceAndItsAnswerDecidesTheEnd) {
  test::TempDir temp;
  test::SessionBus bus;
  ASSERT_TRUE(bus.Running());
  ::setenv("VEXO_MACHINE", (temp / "machine").c_str(), 1);
  std::filesystem::create_directories(temp / "Zarvo");
  // The variant lies in the rus subfolder and Bin itself has no Lang.dll yet, so finding one there
  // later proves that the switch put it in place.
  std::filesystem::create_directories(temp / "Bin" / "rus");
  std::ofstream(temp / "Bin" / "rus" / "Lang.dll") << "x";  // CRC-32 of "x": 2363233923
  renovo::daemon::ModuleOptions o;
  o.rootFolder = temp / "Renovo";
  o.installRoot = temp.Path();
  renovo::daemon::CRenovoWorkers workers;
  renovo::daemon::CRenovoModule module(o, nullptr, &workers);
  renovo::daemon::CRenovoBus service(module, ipc::Bus::AtAddress(bus.Address(), renovo::bus::kName),
                                     ipc::Bus::AtAddress(bus.Address()), [](std::uint32_t) { return true; });
  ASSERT_TRUE(service.Start());
  // The loop needs its own thread because IdiomsetMain blocks this one until the service's answer
  // arrives.
  std::thread loop([&] { module.RunMessageLoop(); });
  ASSERT_TRUE(renovo::WriteLanguage(L"RUS"));
  // A client that stays keeps the service's loop going between the cases.
  struct Quiet : renovo::IRenovoReceive {
    HRESULT Notification(std::uint32_t, std::uint32_t, const std::wstring&) override { return S_OK; }
  } quiet;
  HRESULT hr = E_FAIL;
  // Being the first client, this one takes the first connection number, which is why the log is
  // later searched for Idiomset under ID=2.
  auto keeper = renovo::CRenovoClient::Create(bus.Address(), quiet, hr, 30s);
  ASSERT_TRUE(keeper);
  struct Case {
    const char* name;
    const char* structure;  // Renovo/Struct.xml; none leaves it absent
    int exit;
    const char* lastLine;
  };
  // The order counts: the structure written for the second case stays on disk, so the case without
  // one has to run first. Both end with the same last line, and the exit code tells them apart.
  const Case cases[] = {
      {"no update run yet", nullptr, 1, "Change language is completed"},
      {"an installed structure",
       "<SoftWare><File Name=\"Lang.dll\" Directory=\"Bin\" TypFile=\"4\">"
       "<Part Name=\"Lang.dll\" Directory=\"rus\" Locale=\"RUS\" Len=\"1\" CRC=\"2363233923\"/></File></SoftWare>",
       0, "Change language is completed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.structure) std::ofstream(temp / "Renovo" / "Struct.xml") << c.structure;
    std::ostringstream out;
    const int exit = IdiomsetMain(BusConnector(bus.Address()), temp / "Zarvo", out, 1h);
    EXPECT_EQ(exit, c.exit) << out.str();
    EXPECT_TRUE(out.str().ends_with(std::string(c.lastLine) + "\n")) << out.str();
    if (c.exit == 0) {
      std::ifstream in(temp / "Bin" / "Lang.dll");
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x");
    }
    // The workers must be idle before the next case writes the structure, or before the service is
    // taken down.
    workers.WaitAll();
  }
  // The client has to go before the join, since the loop ends when its last client leaves and the
  // join would otherwise wait forever.
  keeper.reset();
  loop.join();  // its last client left
  ::unsetenv("VEXO_MACHINE");
  module.Log().Stop();
  std::string log;
  // The name of the log file is not assumed; whatever the folder holds is joined into one text and
  // searched.
  for (const auto& e : std::filesystem::directory_iterator(temp / "Renovo" / "BadUpdate")) {
    std::ifstream in(e.path());
    log.append(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_NE(log.find("Connect ID=2 Idiomset"), std::string::npos) << log;
  EXPECT_NE(log.find("Glossan Language=RUS RootPath=" + (temp / "Zarvo").string() + "/..\\"), std::string::npos) << log;
}

}  // namespace
}  // namespace vexo::glossan
