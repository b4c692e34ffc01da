/*
 * Checks what Setrano and Flasmo share, with no window: command-line switches, keys, gateway
 * choice, logs, language library, connection settings and resend limits. Tests that need a running
 * tool use the Shell fixture, which starts a CToolApp inside a temporary folder with given
 * arguments and standard input. Rules with many cases are tables run in a loop, where SCOPED_TRACE
 * names the row that failed. The resource module and the error display belong to the whole
 * process, so a test that sets one has to take it back before the next test or row.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/crypto/Digest.h"
#include "common/link/errors/ErrorDisplay.h"
#include "common/link/v7/NetV7.h"
#include "platform/environment/Environment.h"
#include "platform/messages/tests/RecordingSink.h"
#include "platform/resources/LangLib.h"
#include "platform/resources/Resources.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "tools/common/ConnectSettings.h"
#include "tools/common/ToolApp.h"
#include "tools/common/UnitLink.h"

namespace {

std::vector<std::wstring> Args(std::initializer_list<const wchar_t*> list) { return {list.begin(), list.end()}; }

// Joins the files in whatever order the directory gives them, so callers may search the text but
// not rely on the order between files.
std::string ReadAll(const std::filesystem::path& folder) {
  std::string all;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(e.path());
    all += std::string(std::istreambuf_iterator<char>(in), {});
  }
  return all;
}

// A tool started in a folder of its own, its user hive there too.
class Shell : public ::testing::Test {
 protected:
  // Points the profile at the temporary folder: settings saved by a test stay out of the real
  // user's, and each test begins with none.
  void SetUp() override { vexo::SetEnvironmentValue("VEXO_HOME", m_dir.Path().string()); }
  // A language library taken by Start would otherwise go on supplying its strings to later tests.
  void TearDown() override { vexo::SetResourceModule(nullptr); }

  void Start(CToolApp& app, std::vector<std::wstring> args, const std::string& input = {}) {
    std::istringstream in(input);
    app.InitInstance({m_dir.Path(), m_dir.Path(), std::move(args), &in, {2, 5, 0, 1}});
  }
  std::string MainLog(CToolApp& app) {
    // Lines are written behind the caller's back; without the wait the file could still lack the
    // last ones.
    app.m_mainLog->WaitDrained(std::chrono::seconds(5));
    return ReadAll(m_dir.Path() / (app.Kind() == ToolKind::Setrano ? "BadCfg" : "BadProg"));
  }

  // Belongs to the fixture, so it outlives the tools declared in a test body, and their logs close
  // while the folder still exists.
  vexo::test::TempDir m_dir;
};

TEST(ToolLine, SwitchesOfBothTools) {
  struct Case {
    const char* name;
    std::vector<std::wstring> args;
    bool flasmo;
    ToolSwitches want;
  };
  // Starts from default switches and changes only the named ones, so each row also checks that
  // every other switch kept its default.
  auto sw = [](auto f) {
    ToolSwitches s;
    f(s);
    return s;
  };
  const Case cases[] = {
      {"console start", Args({L"-l10.0.0.5", L"-h46000", L"-i1234", L"-k"}), false, sw([](ToolSwitches& s) {
         // A bare -k sets hasKey and leaves the key empty, which is how the tool is told to read
         // the key from its input.
         s.hasAddress = true, s.address = L"10.0.0.5", s.port = 46000, s.ident = 1234, s.hasKey = true;
       })},
      {"upper case, cloud, plain arguments ignored", Args({L"-L1.2.3.4", L"-U", L"-cCloud.example", L"file", L"-x5"}),
       false, sw([](ToolSwitches& s) { s.hasAddress = true, s.address = L"1.2.3.4", s.cloudKey = true, s.cloudHost = L"Cloud.example"; })},
      {"key by hand", Args({L"-kABCDEF"}), false, sw([](ToolSwitches& s) { s.hasKey = true, s.key = L"ABCDEF"; })},
      {"Setrano has no device switch", Args({L"-d17", L"-r3"}), false, ToolSwitches{}},
      {"Flasmo's own", Args({L"-d17", L"-mfw.B02", L"-r3", L"-w3000", L"-i7"}), true,
       sw([](ToolSwitches& s) { s.device = 17, s.firmware = L"fw.B02", s.sends = 3, s.interval = 3000, s.ident = 7; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CConfigLineInfo setrano;
    CFlasmoLineInfo flasmo;
    CConfigLineInfo& p = c.flasmo ? flasmo : setrano;
    // Parsed through the base reference, as both tools' lines share it: -d17 has to reach Flasmo's
    // own handling here, yet be ignored for Setrano.
    for (const auto& a : c.args) p.ParseParam(a);
    EXPECT_EQ(p.m.hasAddress, c.want.hasAddress);
    EXPECT_EQ(p.m.address, c.want.address);
    EXPECT_EQ(p.m.port, c.want.port);
    EXPECT_EQ(p.m.ident, c.want.ident);
    EXPECT_EQ(p.m.hasKey, c.want.hasKey);
    EXPECT_EQ(p.m.key, c.want.key);
    EXPECT_EQ(p.m.cloudKey, c.want.cloudKey);
    EXPECT_EQ(p.m.cloudHost, c.want.cloudHost);
    EXPECT_EQ(p.m.device, c.want.device);
    EXPECT_EQ(p.m.firmware, c.want.firmware);
    EXPECT_EQ(p.m.sends, c.want.sends);
    EXPECT_EQ(p.m.interval, c.want.interval);
  }
}

TEST_F(Shell, KeyComesOnInputAndNoKeyReachesTheLog) {
  CToolApp app(ToolKind::Setrano);
  // The key is the first input line without its line end; "rest" must not become part of it.
  Start(app, Args({L"-l10.0.0.5", L"-h46000", L"-i1234", L"-k"}), "00112233445566778899AABBCCDDEEFF\r\nrest\n");
  EXPECT_EQ(app.m_line.key, L"00112233445566778899AABBCCDDEEFF");
  CToolApp byHand(ToolKind::Flasmo);
  Start(byHand, Args({L"-l10.0.0.5", L"-kFFEEDDCCBBAA99887766554433221100"}));
  EXPECT_EQ(byHand.m_line.key, L"FFEEDDCCBBAA99887766554433221100");
  const std::string setrano = MainLog(app), flasmo = MainLog(byHand);
  // Setrano's log may repeat its line as given, since a bare -k holds no key. Flasmo was given the
  // digits on the line, so its log has to show -k with them cut off.
  EXPECT_NE(setrano.find("Start v2.5.0.1 \"-l10.0.0.5 -h46000 -i1234 -k\""), std::string::npos) << setrano;
  EXPECT_NE(flasmo.find("Start v2.5.0.1\n"), std::string::npos) << flasmo;
  EXPECT_NE(flasmo.find(" -l10.0.0.5 -k\n"), std::string::npos) << flasmo;
  // "AABBCC" is a piece of the first key and "BBAA99" of the second. Both are sought in both logs,
  // so a key cut short or partly written is found too.
  for (const std::string& log : {setrano, flasmo}) {
    EXPECT_EQ(log.find("AABBCC"), std::string::npos);
    EXPECT_EQ(log.find("BBAA99"), std::string::npos);
  }
}

TEST_F(Shell, MissingKeyLineLeavesTheDefaultKeyAndSaysSo) {
  CToolApp app(ToolKind::Setrano);
  // The input line is no hexadecimal key, so it is dropped and the key stays empty. The warning
  // must already be in the log after the start, before any link is opened.
  Start(app, Args({L"-l10.0.0.5", L"-k"}), "not a key\n");
  EXPECT_TRUE(app.m_line.key.empty());
  EXPECT_NE(MainLog(app).find(vexo::ToUtf8(app.LoadStr(kStrDefaultKeyUsed))), std::string::npos);
  LinkTarget t;
  t.kind = kTypIp;
  t.commandLine = true;
  // The same empty key, carried into a command-line start of kind 1, has to select the default
  // key, in agreement with the warning.
  EXPECT_TRUE(ChooseLinkKey(t, std::nullopt).defaultKey);
}

TEST_F(Shell, MissingStringIsNamedAndLogged) {
  CToolApp app(ToolKind::Flasmo);
  Start(app, {});
  // An id without text gives a name made from its number, so the caller still has something to
  // show, and the log gets a line with the id.
  EXPECT_EQ(app.LoadStr(64999), L"String64999");
  // Flasmo's ids are Setrano's plus 1000: 2085 is kStrUnitNotFound (1085), and 2100 below is
  // kStrKeyRules (1100).
  EXPECT_EQ(app.LoadStr(2085), L"Не найден ЛБ");
  EXPECT_NE(app.LoadStr(2100).find(L"Недопустимый ключ."), std::wstring::npos);  // not the updater's text
  EXPECT_NE(MainLog(app).find("No find resource 64999"), std::string::npos);
}

TEST_F(Shell, LanguageLibraryEqualOrNewerIsTaken) {
  struct Case {
    const char* name;
    vexo::ModuleVersion version;
    bool taken;
    bool refused;
  };
  const Case cases[] = {{"older minor", {2, 4, 9, 9}, false, true},
                        {"same, other build", {2, 5, 7, 0}, true, false},
                        {"newer", {3, 0, 0, 0}, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = vexo::WriteLangLib(c.version, {{1085, L"Unit not found"}});
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the tool looks for it.
    std::ofstream(m_dir.Path() / "Quenmor", std::ios::binary) << bytes;
    std::vector<std::wstring> shown;
    // Collects the error boxes in place of showing them. The function refers to the local vector,
    // so it must be removed again before the vector goes.
    vexo::SetErrorDisplay([&](const std::wstring& t) { shown.push_back(t); });
    CToolApp app(ToolKind::Setrano);
    Start(app, {});
    vexo::SetErrorDisplay({});
    EXPECT_EQ(app.LoadStr(1085) == L"Unit not found", c.taken);
    // A refused library is reported once, and the tool still starts with its own strings; one that
    // is taken causes no box.
    EXPECT_EQ(shown, c.refused ? std::vector<std::wstring>{L"Version of Quenmor.dll is bad"} : std::vector<std::wstring>{});
    // Without this, the strings of one row's library could still answer in the next row.
    vexo::SetResourceModule(nullptr);
  }
  std::filesystem::remove(m_dir.Path() / "Quenmor");
  // A library that is not there is a result of its own, not a refusal.
  EXPECT_EQ(vexo::LoadLangLibAtLeast(m_dir.Path() / "Quenmor", {2, 5, 0, 0}), vexo::LangLibLoad::kNone);
}

TEST_F(Shell, SetranoEndsOnEveryLoggedErrorFlasmoGoesOn) {
  vexo::test::RecordingSink main;
  std::vector<std::wstring> shown;
  vexo::SetErrorDisplay([&](const std::wstring& t) { shown.push_back(t); });
  CToolApp setrano(ToolKind::Setrano), flasmo(ToolKind::Flasmo);
  Start(setrano, {});
  Start(flasmo, {});
  // No main window is set yet: the box is shown, but there is nowhere to post the quit message.
  setrano.LogError(L"before the window", 0, true);
  EXPECT_TRUE(main.Posted().empty());
  setrano.SetMainWindow(&main);
  flasmo.SetMainWindow(&main);
  // The show flags are crossed on purpose: Setrano has to quit after an error that was not shown,
  // and Flasmo has to go on after one that was. The reaction thus depends on the tool, not on the
  // box.
  setrano.LogError(L"socket", 0, false);
  flasmo.LogError(L"port", 0, true);
  vexo::SetErrorDisplay({});
  EXPECT_EQ(main.Posted(), (std::vector<vexo::test::PostedMessage>{{kMsgQuit, 0, 0}}));
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"before the window", L"port"}));
  setrano.SetMainWindow(nullptr);
  flasmo.SetMainWindow(nullptr);
}

TEST(ToolKeys, GuestKeyFoldsGuestThenThePassword) {
  LinkKeyBytes start{};
  // Sixteen different start bytes, 0x10 to 0x1F, so that a value folded onto the wrong position
  // changes the result.
  for (std::size_t i = 0; i < 16; ++i) start[i] = static_cast<std::uint8_t>(0x10 + i);
  const std::wstring md5 = Md5Hex(L"");
  ASSERT_EQ(md5, L"d41d8cd98f00b204e9800998ecf8427e");
  std::array<std::uint8_t, 16> got{};
  DeriveKey4(got, md5, start);
  LinkKeyBytes want = start;
  const char guest[] = "Guest";
  for (std::size_t i = 0; i < 5; ++i) want[i] ^= static_cast<std::uint8_t>(guest[i]);
  // The hash text has 32 characters, but only its first 16 are folded in, one for each key byte.
  // The first five bytes are thus changed twice, by "Guest" and by the password.
  for (std::size_t i = 0; i < 16; ++i) want[i] ^= static_cast<std::uint8_t>(md5[i]);
  EXPECT_EQ(got, want);
  // A short password lands on the back.
  DeriveKey4(got, L"ab", start);
  want = start;
  for (std::size_t i = 0; i < 5; ++i) want[i] ^= static_cast<std::uint8_t>(guest[i]);
  // Two characters end at the last byte, so they begin at 16 - 2 = 14. Byte 14 becomes 0x1E ^ 0x61
  // = 0x7F and byte 15 becomes 0x1F ^ 0x62 = 0x7D.
  want[14] ^= 'a';
  want[15] ^= 'b';
  EXPECT_EQ(got, want);
}

TEST(ToolKeys, CloudKeyRules) {
  struct Case {
    const wchar_t* key;
    std::uint32_t want;
  };
  // Each refused key breaks a single rule: "abc1" is only too short, "abcdefgh" only lacks a
  // digit, "12345678" only a letter, and "abbbcd12" only has three equal characters in a row.
  // "abbcdde1" shows that pairs are allowed, and the Cyrillic key that its letters count.
  const Case cases[] = {{L"", kStrNoKey},           {L"abc1", kStrKeyRules},     {L"abcdefgh", kStrKeyRules},
                        {L"12345678", kStrKeyRules}, {L"abbbcd12", kStrKeyRules}, {L"abbcdde1", 0},
                        {L"ключик12", 0},           {L"Lift2024", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(vexo::ToUtf8(c.key));
    EXPECT_EQ(CheckCloudKey(c.key), c.want);
  }
}

TEST(ToolKeys, LinkKeyByKindAndMode) {
  const CLinkKey guest = CLinkKey::FromHexDigits(L"0102030405060708090A0B0C0D0E0F10");
  const CLinkKey def{vexo::GetSystemKeys().defaultLinkKey};
  struct Case {
    const char* name;
    LinkTarget t;
    CLinkKey key;
    bool defaultKey;
  };
  auto target = [](int kind, const wchar_t* text, bool line) {
    LinkTarget t;
    t.kind = kind;
    t.keyText = text;
    t.commandLine = line;
    return t;
  };
  // The digits after -k are taken as hexadecimal, while text typed by hand goes through
  // FromPhrase, with the same result on kinds 1 and 3. Kind 2 has to return the guest key whatever
  // was typed.
  const Case cases[] = {
      {"kind 1, -k", target(kTypIp, L"00112233445566778899AABBCCDDEEFF", true),
       CLinkKey::FromHexDigits(L"00112233445566778899AABBCCDDEEFF"), false},
      {"kind 1, empty -k", target(kTypIp, L"", true), def, true},
      {"kind 1, typed", target(kTypIp, L"secret1x", false), CLinkKey::FromPhrase(L"secret1x"), false},
      {"kind 1, nothing typed", target(kTypIp, L"", false), def, true},
      {"kind 2", target(kTypCloudButtons, L"ignored", false), guest, false},
      {"kind 3, typed", target(kTypCloudKey, L"secret1x", false), CLinkKey::FromPhrase(L"secret1x"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LinkKeyChoice got = ChooseLinkKey(c.t, guest);
    EXPECT_EQ(got.key, c.key);
    EXPECT_EQ(got.defaultKey, c.defaultKey);
  }
  // Kind 2 has no default key to fall back on, so a missing guest key must stop the start.
  EXPECT_ANY_THROW(ChooseLinkKey(target(kTypCloudButtons, L"", false), std::nullopt));
  // The request's key on the command line is the digits themselves, zeros for none.
  EXPECT_TRUE(RequestKey(target(kTypCloudKey, L"", true)).IsZero());
}

TEST(ToolGateway, OnlyWithUsableAddresses) {
  struct Case {
    const char* name;
    ToolKind tool;
    int kind;
    std::uint32_t local, gateway;
    bool want;
  };
  const Case cases[] = {{"Setrano, any local address", ToolKind::Setrano, kTypIp, 0, 0x0A000001, false},
                        {"Setrano, both set", ToolKind::Setrano, kTypCloudKey, 0x0A000002, 0x0A000001, true},
                        {"Setrano, broadcast", ToolKind::Setrano, kTypIp, 0xFFFFFFFF, 0x0A000001, false},
                        {"Flasmo kind 1, broadcast counts", ToolKind::Flasmo, kTypIp, 0xFFFFFFFF, 0x0A000001, true},
                        {"Flasmo kind 2, broadcast", ToolKind::Flasmo, kTypCloudButtons, 0xFFFFFFFF, 0x0A000001, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UseGateway(c.tool, c.kind, c.local, c.gateway), c.want);
  }
}

TEST(ToolPacketLog, SecretsAreMasked) {
  vexo::test::TempDir dir;
  CPortLog log(dir.Path());
  CPackV7 f;
  std::array<std::uint8_t, 16> key{};
  // One repeated value makes a leak easy to see: a single key byte left unmasked would put "AB" in
  // the line.
  key.fill(0xAB);
  ASSERT_TRUE(f.SetServiceData(0, key));
  const auto bytes = std::span<const std::uint8_t>(f.m_frame.data(), static_cast<std::size_t>(f.m_len));
  const std::wstring line = log.Masked(bytes, bytes.size());
  EXPECT_EQ(line.find(L"AB"), std::wstring::npos) << vexo::ToUtf8(line);
  // The byte 80 before the data stays readable, so the log still tells which request it was; the
  // mask starts right after it.
  EXPECT_NE(line.find(L" 80 ** **"), std::wstring::npos) << vexo::ToUtf8(line);
  // A page's own span: a password at bytes 14 to 17 of a command-1 write.
  CPackV7 w;
  // Offset 1024 with the low byte first, then 4 and 1, then the four password characters. The data
  // starts at byte 14 of the frame, after the command byte at 13, so the password begins at byte
  // 18.
  const std::uint8_t data[] = {0x00, 0x04, 4, 1, 'p', 'a', 's', 's'};
  ASSERT_TRUE(w.SetServiceData(1, data));
  const auto wb = std::span<const std::uint8_t>(w.m_frame.data(), static_cast<std::size_t>(w.m_len));
  // Before a page adds its span, this write is logged in full: the built-in mask covers the
  // identification request and not other commands.
  EXPECT_NE(log.Masked(wb, wb.size()).find(L" 70 61 73 73"), std::wstring::npos);
  // Recognises the write by its command byte, 0x81, and hides everything from byte 18 to the
  // frame's end. The pair {0, 0} is the empty span, meaning nothing to hide.
  log.AddSecret([](std::span<const std::uint8_t> b, std::size_t n) {
    return n > 18 && b[13] == 0x81 ? std::pair<std::size_t, std::size_t>{18, n} : std::pair<std::size_t, std::size_t>{0, 0};
  });
  // The 01 at byte 17 is still shown, which proves that the mask does not begin too early.
  EXPECT_NE(log.Masked(wb, wb.size()).find(L" 01 ** ** ** **"), std::wstring::npos);
}

TEST_F(Shell, ConnectValuesChecksAndProfile) {
  struct Case {
    const char* name;
    ToolKind tool;
    ConnectValues v;
    std::optional<int> refused;
  };
  auto values = [](int kind, std::int32_t port, std::int32_t ident, std::wstring key = {}) {
    ConnectValues v;
    v.kind = kind;
    v.ipPort = port;
    v.ident = ident;
    v.key = std::move(key);
    return v;
  };
  // The refused value is the id of the control to blame, and Flasmo's are 1000 higher. Flasmo
  // wants a port of at least 5000, where Setrano takes even 1. Identifier 0 is refused on the
  // network kinds but not on a serial port, and 16711678 is the highest that passes.
  const Case cases[] = {
      {"Flasmo port 4999", ToolKind::Flasmo, values(kTypIp, 4999, 5), kCtlIpPort + 1000},
      {"Flasmo port 5000", ToolKind::Flasmo, values(kTypIp, 5000, 5), std::nullopt},
      {"Setrano port 1", ToolKind::Setrano, values(kTypIp, 1, 5), std::nullopt},
      {"identifier 0 on IP", ToolKind::Setrano, values(kTypIp, 46000, 0), kCtlIdent},
      {"identifier 0 on cloud", ToolKind::Setrano, values(kTypCloudButtons, 46000, 0), kCtlIdent},
      {"identifier 0 on a serial port", ToolKind::Setrano, values(kTypCom, 46000, 0), std::nullopt},
      {"identifier past a frame's", ToolKind::Setrano, values(kTypCloudKey, 46000, 16711679), kCtlIdent},
      {"highest identifier", ToolKind::Flasmo, values(kTypCloudKey, 46000, 16711678), std::nullopt},
      {"key of 17", ToolKind::Setrano, values(kTypIp, 46000, 5, L"12345678901234567"), kCtlKey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto e = ValidateConnect(c.tool, c.v);
    EXPECT_EQ(e ? std::optional<int>(e->control) : std::nullopt, c.refused);
  }
  // Nothing has been saved in this test's folder yet, so these are the defaults and not values
  // from a profile.
  const ConnectValues fresh = LoadConnectValues(ToolKind::Flasmo);
  EXPECT_EQ(fresh.port, L"COM1");
  EXPECT_EQ(fresh.kind, kTypCom);
  EXPECT_EQ(fresh.ipPort, 46000);
  EXPECT_EQ(fresh.ident, 2);
  EXPECT_EQ(fresh.device, 2);
  ConnectValues v = values(kTypCloudKey, 4005, 77);
  v.address = 0x0A000005;
  v.port = L"/dev/ttyUSB0";
  // Saving does not validate: the values are written as given and must come back the same.
  SaveConnectValues(ToolKind::Setrano, v);
  const ConnectValues back = LoadConnectValues(ToolKind::Setrano);
  EXPECT_EQ(back.port, v.port);
  EXPECT_EQ(back.address, v.address);
  EXPECT_EQ(back.ipPort, 4005);
  EXPECT_EQ(back.ident, 77);
  EXPECT_EQ(back.kind, kTypCloudKey);
  EXPECT_EQ(LoadConnectValues(ToolKind::Flasmo).ident, 2);  // each tool its own section

  ToolSwitches line;
  line.address = L"10.0.0.5", line.port = 46000, line.ident = 1234;
  // An address without the cloud switch means kind 1; the switch alone then turns the same line
  // into kind 3.
  EXPECT_EQ(CommandLineValues(line, {}).kind, kTypIp);
  EXPECT_EQ(CommandLineValues(line, {}).address, 0x0A000005u);
  line.cloudKey = true;
  EXPECT_EQ(CommandLineValues(line, {}).kind, kTypCloudKey);
}

TEST_F(Shell, FlasmoDeviceList) {
  CToolApp app(ToolKind::Flasmo);
  Start(app, {});
  const auto list = DeviceList(app);
  // Four fixed devices and 64 floors. Floor numbers run downwards from 251, so floor n has device
  // 252 - n: floor 1 is 251 and floor 64 is 188.
  ASSERT_EQ(list.size(), 4u + 64u);
  EXPECT_EQ(list[0], L"000 лифтовой блок");
  EXPECT_EQ(list[2], L"254 ПУ кабины");
  EXPECT_EQ(list[FindDevice(list, L"251")], L"251 ПУ этажа 1");
  EXPECT_EQ(list.back(), L"188 ПУ этажа 64");
  // 252 lies just above the first floor's number and belongs to no entry, so the search gives -1,
  // which must not be used as an index.
  EXPECT_EQ(FindDevice(list, L"252"), -1);
}

TEST_F(Shell, FlasmoResendSwitchesBothOrNeither) {
  struct Case {
    const char* name;
    std::vector<std::wstring> args;
    int sends, interval;
  };
  // 5 sends and 2000 ms are the sender's own values, which stay whenever either switch is missing
  // or out of range. The last row shows that both upper limits are included and that capital
  // letters work.
  const Case cases[] = {{"none", {}, 5, 2000},
                        {"-r alone", Args({L"-r5"}), 5, 2000},
                        {"-r out of range", Args({L"-r0", L"-w3000"}), 5, 2000},
                        {"-w out of range", Args({L"-r3", L"-w10001"}), 5, 2000},
                        {"both", Args({L"-r3", L"-w3000"}), 3, 3000},
                        {"the ends", Args({L"-R10", L"-W10000"}), 10, 10000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CToolApp app(ToolKind::Flasmo);
    Start(app, c.args);
    // The return value is left aside; what counts is what the sender holds afterwards.
    ApplyResendSwitches(app.m_line, app.m_sender);
    EXPECT_EQ(app.m_sender.SendLimit(), c.sends);
    EXPECT_EQ(app.m_sender.Interval(), c.interval);
  }
}

TEST(ToolControls, EachKindOpensItsFields) {
  struct Case {
    int kind;
    EnabledControls want;
  };
  // The rows fill EnabledControls in the order of its declaration, so moving its members changes
  // what every row expects. The serial kind opens one field and kind 1 the four others; the cloud
  // kinds open one and two of those four.
  const Case cases[] = {{kTypCom, {true, false, false, false, false}},
                        {kTypIp, {false, true, true, true, true}},
                        {kTypCloudButtons, {false, false, false, false, true}},
                        {kTypCloudKey, {false, false, false, true, true}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const EnabledControls e = EnableByType(c.kind);
    EXPECT_EQ(e.port, c.want.port);
    EXPECT_EQ(e.address, c.want.address);
    EXPECT_EQ(e.ipPort, c.want.ipPort);
    EXPECT_EQ(e.key, c.want.key);
    EXPECT_EQ(e.ident, c.want.ident);
  }
}

}  // namespace
