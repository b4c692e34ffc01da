/*
 * Starts and ends the application object inside a temporary folder and checks what a user would
 * notice: title, message boxes, texts and log. Start feeds the switches and the input text to
 * InitInstance, which reads keys and passwords from that text, and ExitInstance writes the closing
 * log line. The resource module is shared by the whole process, so it is reset between uses. The
 * last test covers DialogPost, which stands between the links and the main dialog.
 */
#include "nvram/MelvikApp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/resources/LangLib.h"
#include "platform/resources/Resources.h"
#include "platform/testsupport/TempDir.h"

namespace vexo::nvram {
namespace {

// The line ends in CR LF, and the key must still be read whole; the first test checks its last
// byte.
constexpr char kKeyLine[] = "00112233445566778899AABBCCDDEEFF\r\n";

class App : public ::testing::Test {
 public:
  // Without this reset a language file taken by one test would still supply the texts of the next.
  ~App() override { SetResourceModule(nullptr); }
  // The input stream lives only for this call, so InitInstance must read all it needs before it
  // returns.
  bool Start(std::vector<std::wstring> args, const std::string& input) {
    std::istringstream in(input);
    return app.InitInstance(args, in, setup);
  }
  std::string LogText() {
    std::ifstream in(dir / "logs" / "Melvik_0000001.Log", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before a start looks for it.
  void WritePelmora(std::uint16_t major, std::uint16_t minor, StringTable table) {
    std::ofstream(dir / "Pelmora", std::ios::binary) << WriteLangLib({major, minor, 0, 0}, table);
  }

  vexo::test::TempDir dir;
  std::vector<std::wstring> boxes, stops;
  // The initialiser uses dir, so dir must stay declared above it. The version 3.2 is the one
  // language files are compared with.
  CMelvikApp::Setup setup{dir.Path(),
                          dir / "logs",
                          {3, 2, 0, 0},
                          [this](const std::wstring& t) { boxes.push_back(t); },
                          [this](const std::wstring& t) { stops.push_back(t); }};
  CMelvikApp app;
};

TEST_F(App, TheConsolesStartReadsItsKeyFirst) {
  // The console start has no -h switch, yet it takes the key from the first input line.
  ASSERT_TRUE(Start({L"-i25", L"-k50123", L"-m1"}, kKeyLine));
  EXPECT_EQ(app.m_start.mode, MelvikMode::Console);
  EXPECT_EQ(app.m_access, 2);
  EXPECT_EQ(app.GetTitleText(), L"Zarvo:50123 LU:25");
  ASSERT_TRUE(app.m_toolKey);
  EXPECT_EQ((*app.m_toolKey)[15], 0xFF);
  EXPECT_TRUE(stops.empty());
  app.ExitInstance();
  EXPECT_TRUE(LogText().ends_with("Stop\r\n"));
}

TEST_F(App, StartsThatEndWithTheStopBox) {
  // The first start has a port but no key line, the second a key but no port, and the third an
  // identifier one past the highest allowed. All three add to stops, so their order is checked
  // too.
  EXPECT_FALSE(Start({L"-i25", L"-k50123"}, ""));
  EXPECT_FALSE(Start({L"-i25"}, kKeyLine));
  EXPECT_FALSE(Start({L"-d16711679"}, ""));
  EXPECT_EQ(stops,
            (std::vector<std::wstring>{L"Не получен ключ связи с консолью",
                                       L"Не задан порт консоли (ключ -k)", L"Неверный идентификатор ЛБ"}));
}

TEST_F(App, SecretsFromTheInputNeverReachTheLog) {
  // The key comes first on the input because -h stands before -p.
  ASSERT_TRUE(Start({L"-d77", L"-r10.0.0.5", L"-o4001", L"-h", L"-p"},
                    "A1B2C3D4E5F60718293A4B5C6D7E8F90\nhunter2\n"));
  EXPECT_EQ(app.GetTitleText(), L"77 10.0.0.5:4001");
  EXPECT_EQ(app.m_line.key, L"A1B2C3D4E5F60718293A4B5C6D7E8F90");
  EXPECT_EQ(app.m_line.password, L"hunter2");
  EXPECT_NE(app.m_guestKey, LinkKeyBytes{});
  // An unknown id yields a text made from its number, and the miss is logged. The id is above the
  // signed 32-bit range, so it must be handled as unsigned.
  EXPECT_EQ(app.GetResString(4000000123u), L"String4000000123");
  app.ExitInstance();
  const std::string log = LogText();
  EXPECT_NE(log.find("No find resource 4000000123"), std::string::npos);
  // Searching for the first four characters also catches a key that was logged only in part.
  EXPECT_EQ(log.find("A1B2"), std::string::npos);
  EXPECT_EQ(log.find("hunter2"), std::string::npos);
}

TEST_F(App, ALanguageFileNotOlderThanTheProgramIsTaken) {
  struct Case {
    const char* name;
    std::uint16_t major, minor;
    std::wstring text, box;
  };
  // The file's text has an exclamation mark that the built-in one lacks, which shows the source
  // used. 3.1 is below the program's 3.2, so that file is refused with a box.
  const Case cases[] = {
      {"same", 3, 2, L"Нет связи!", L""},
      {"newer", 4, 0, L"Нет связи!", L""},
      {"older", 3, 1, L"Нет связи", L"Version of Pelmora.dll is bad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's file must be dropped, or the older one would seem to be taken.
    SetResourceModule(nullptr);
    boxes.clear();
    WritePelmora(c.major, c.minor, {{41214, L"Нет связи!"}});
    CMelvikApp fresh;
    std::istringstream in;
    ASSERT_TRUE(fresh.InitInstance({L"-n1", L"-u2", L"-s3", L"-a4"}, in, setup));
    EXPECT_EQ(fresh.GetResString(41214), c.text);
    EXPECT_EQ(boxes, c.box.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.box});
  }
}

// The links post before the main dialog exists and may still post after it is gone.
TEST(DialogPost, HoldsWhatComesBeforeTheDialogAndDropsWhatComesAfter) {
  struct Sink : IMessageSink {
    void Post(std::uint32_t message, std::uintptr_t, std::intptr_t) override { got.push_back(message); }
    std::vector<std::uint32_t> got;
  } first, second;
  DialogPost post;
  post.Post(0x806F, 0, 0);
  post.Post(0x8072, 0, 0);
  post.SetTarget(&first);
  post.Post(0x8070, 0, 0);
  post.SetTarget(nullptr);
  // With the target taken away this message is dropped, not held: second gets 0x8071 alone.
  post.Post(0x12, 0, 0);
  post.SetTarget(&second);
  post.Post(0x8071, 0, 0);
  EXPECT_EQ(first.got, (std::vector<std::uint32_t>{0x806F, 0x8072, 0x8070}));
  EXPECT_EQ(second.got, (std::vector<std::uint32_t>{0x8071}));
}

}  // namespace
}  // namespace vexo::nvram
