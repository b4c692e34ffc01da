/*
 * Runs the console's connection list against real files in a temporary folder: reading, saving,
 * damaged or unreadable files, the text form of each kind of setting, and the lookup of a server
 * address. A CListDisp owns CPult records, whose CParPultC holds the parameters of one connection.
 * Settings travel in two steps: XMLSave puts the fields into the elements, then Save writes the
 * document, and SaveAll keeps that order. AddConnection and RememberUser save by themselves. Tests
 * check the file text, reopen the folder with a second list, or read what FakeShell recorded.
 */
#include "console/model/ListDisp.h"

#include <netdb.h>

#include <functional>
#include <optional>
#include <tuple>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "console/model/IdeaSettingsCipher.h"
#include "console/model/ParPultC.h"
#include "platform/errors/SystemError.h"
#include "platform/files/AtomicFile.h"
#include "platform/testsupport/FileSizeLimit.h"
#include "platform/testsupport/MeetFilePermissions.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"

namespace fs = std::filesystem;

namespace {

// Keeps the reports in lists so that tests can count them. The lists only grow, so a test with
// several cases clears them or makes a shell for each case. The server address is optional to tell
// "never set" from 0.0.0.0.
class FakeShell : public vexo::ConsoleShell {
 public:
  struct Err {
    std::wstring text;
    std::uint32_t code;
    bool show;
  };
  struct Info {
    std::wstring text;
    bool red;
    int seconds;
  };
  void PutErr(const std::wstring& text, std::uint32_t code, bool show) override {
    errors.push_back({text, code, show});
  }
  void Put(const std::wstring& text) override { lines.push_back(text); }
  void InfoMsg(const std::wstring& text, bool red, int seconds) override {
    infos.push_back({text, red, seconds});
  }
  // ResolveServer has to ask for this name when UseCloud is set, whatever AddrServ holds.
  std::wstring CloudHost() const override { return L"cloud.example"; }
  void SetServerAddress(const IPv4Bytes& address) override { server = address; }
  void StopBox(const std::wstring&) override {}
  void RedrawLift(CLift&) override {}
  void DropAlarm(CLift&) override {}
  std::wstring DataFolder() const override { return {}; }
  bool NoShowEventFromDisable() const override { return false; }

  std::vector<Err> errors;
  std::vector<std::wstring> lines;
  std::vector<Info> infos;
  std::optional<IPv4Bytes> server;
};

// Stands in for the block cipher under the installation's settings key: a keyed bijection.
class TestCipher : public vexo::SettingsCipher {
 public:
  // The addition wraps at 256, and the position enters it so that equal bytes come out
  // differently. For "ключ" the second byte is 0xEB: XOR 0x13 gives 0xF8, plus 17 gives 0x109,
  // stored as 0x09. Bytes after the text are zeros and are enciphered too, so the result always
  // fills the block.
  void Encipher(Block& b) const override {
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>((b[i] ^ kKey[i]) + 17 * i);
  }
  // Takes the steps back in reverse order. The cast must come before the XOR to wrap a negative
  // difference: 0x09 - 17 is -8, which becomes 0xF8, and XOR 0x13 gives 0xEB again.
  void Decipher(Block& b) const override {
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(b[i] - 17 * i) ^ kKey[i];
  }
  static constexpr Block kKey = {0x5A, 0x13, 0xC7, 0x00, 0x9E, 0x21, 0x44, 0xF0};
};

class ListFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    m_env.shell = &m_shell;
    m_env.cipher = &m_cipher;
  }

  // With a text, the file is written first; with none, whatever is on the disk is opened, which is
  // how tests read back their own saves. EXPECT is used because ASSERT cannot return from a
  // function that has a result.
  std::unique_ptr<CListDisp> Open(const std::optional<std::string>& file) {
    if (file) {
      EXPECT_TRUE(vexo::WriteFileAtomically(m_dir / CListDisp::kFileName, *file));
    }
    auto list = std::make_unique<CListDisp>(m_dir, m_env);
    list->Open();
    return list;
  }
  // Every element rewritten from the settings in memory, then the file.
  static void SaveAll(CListDisp& list) {
    list.XMLSave();
    for (const auto& p : list.Pults) p->XMLSave();
    list.Save();
  }
  // An absent file gives a marker text, so a comparison can expect absence and a failure shows it
  // plainly.
  std::string File() { return vexo::ReadWholeFile(m_dir / CListDisp::kFileName).value_or("<missing>"); }
  // The cast to a reference throws std::bad_cast if the record holds another kind of parameters.
  static CParPultC& Par(const CPult& p) { return dynamic_cast<CParPultC&>(*p.Param); }

  // Must stay before m_dir, which is initialised from it. As the first member it is also destroyed
  // last, after the objects that the environment points to.
  vexo::test::TempDir m_temp;
  fs::path m_dir = m_temp.Path();
  FakeShell m_shell;
  TestCipher m_cipher;
  vexo::SettingsEnv m_env;
};

// Attributes in the order a new list writes them, since files are compared to the byte. The text
// stops before the end of the tag so that a test can close it at once or add connections.
const std::string kDefaultsDisp =
    "<Disp Name=\"Connections\" Number=\"0\" NumWavIn=\"-1\" NumWavOut=\"-1\" Remote=\"0\" OneForUser=\"1\" "
    "AvtoLoadNew=\"0\" LastName=\"\" LastProfil=\"\" TypVoiceCnv=\"0\" Port=\"COM1\" VolumInH=\"7\" "
    "VolumOutH=\"7\" VolumInS=\"7\" VolumOutS=\"7\" Panora=\"\" ListName=\"\" UserCMD1=\"\" UserCMD2=\"\" "
    "UserCMD3=\"\" UserCMD4=\"\" UserCMD5=\"\" UserCMD6=\"\" UserCMD7=\"\" UserCMD8=\"\" UserCMD9=\"\" "
    "BGDynamics=\"0,0,0\" BGDynamicsShaft=\"0,0,0\" ShortDial=\"0\" UseVAD=\"0\" Reconnect=\"0\" "
    "RestoreDefer=\"0\" DisableCallOnly=\"0\" UseYandexMap=\"0\" ReLoad=\"0\"";

}  // namespace

// A missing file is a normal first start: nothing is reported, and opening does not create it.
TEST_F(ListFiles, AMissingFileOpensEmptyAndTheFirstSaveWritesTheDefaults) {
  auto list = Open(std::nullopt);
  EXPECT_TRUE(list->Pults.empty());
  EXPECT_EQ(list->FindDefault(), nullptr);
  EXPECT_TRUE(m_shell.errors.empty());
  EXPECT_EQ(File(), "<missing>");
  SaveAll(*list);
  EXPECT_EQ(File(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + kDefaultsDisp + "/>");
}

// A damaged list opens empty, the user is told, and the file is kept aside at once. Saves of the
// empty list (a connect with no entry, the remembered names) leave the file as it was; the first
// save once the user made a connection writes the new list.
TEST_F(ListFiles, AMalformedFileIsReportedKeptAsideAndNotOverwrittenUntilTheListChanges) {
  // The Pult element is never closed, so the parser fails at the closing Disp tag.
  const std::string bad =
      "<?xml version=\"1.0\"?>\n<Disp Name=\"Connections\"><Pult Number=\"1\" Name=\"x\"></Disp>";
  auto list = Open(bad);
  EXPECT_TRUE(list->Pults.empty());
  EXPECT_EQ(list->Name, L"Connections");
  ASSERT_EQ(m_shell.errors.size(), 1u);
  EXPECT_TRUE(m_shell.errors[0].show);
  const std::wstring& told = m_shell.errors[0].text;
  EXPECT_NE(told.find((m_dir / "ListConnect.XML").wstring()), std::wstring::npos) << vexo::ToUtf8(told);
  EXPECT_NE(told.find((m_dir / "ListConnect.XML.bad").wstring()), std::wstring::npos) << vexo::ToUtf8(told);
  EXPECT_EQ(vexo::ReadWholeFile(m_dir / "ListConnect.XML.bad"), bad);
  EXPECT_EQ(File(), bad);

  // Saves without a change of the list: nothing is written over it.
  list->LastName = L"oper";
  // RememberUser normally saves by itself, so this covers its own way to the file as well as the
  // one through SaveAll.
  list->RememberUser(L"Main", L"oper");
  SaveAll(*list);
  EXPECT_EQ(File(), bad);
  EXPECT_EQ(m_shell.errors.size(), 1u);

  // A start over the same damage tells again and makes no second copy.
  auto again = Open(bad);
  EXPECT_EQ(m_shell.errors.size(), 2u);
  EXPECT_FALSE(fs::exists(m_dir / "ListConnect.XML.bad1"));

  // The user makes a connection: the new list is written, the copy stays.
  auto record = again->NewConnection();
  record->Name = L"Main";
  // Adding a record saves at once, so no SaveAll is needed. It is also the change that ends the
  // hold on the damaged file.
  again->AddConnection(std::move(record));
  EXPECT_NE(File(), bad);
  EXPECT_NE(File().find("Name=\"Main\""), std::string::npos) << File();
  EXPECT_EQ(vexo::ReadWholeFile(m_dir / "ListConnect.XML.bad"), bad);

  // Another damage: another copy beside the first.
  auto third = Open(bad + "<");
  // The content differs from the first copy, so it gets the next name, .bad1. The same damage met
  // twice needed no second copy.
  EXPECT_EQ(vexo::ReadWholeFile(m_dir / "ListConnect.XML.bad"), bad);
  EXPECT_EQ(vexo::ReadWholeFile(m_dir / "ListConnect.XML.bad1"), bad + "<");
}

TEST_F(ListFiles, AFileThatCannotBeReadIsReportedAndNeverOverwritten) {
  const fs::path path = m_dir / CListDisp::kFileName;
  struct Case {
    const char* name;
    std::function<void()> make;
    std::uint32_t code;
  };
  const std::string kept = "<Disp><Pult Number=\"1\" Name=\"a\"/></Disp>";
  // Three ways for a file to exist and yet be unreadable, each with its own error code. None may
  // be taken for a missing file, because then the next save would replace it.
  const Case cases[] = {
      {"folder", [&] { fs::create_directories(path / "inside"); }, vexo::kSystemErrorIsFolder},
      {"no access",
       [&] {
         ASSERT_TRUE(vexo::WriteFileAtomically(path, kept));
         fs::permissions(path, fs::perms::none);
       },
       vexo::kSystemErrorAccessDenied},
      {"a loop of links",
       [&] {
         // Each link names the other by its bare file name, which is resolved within the same
         // folder, so following them never ends.
         const fs::path loop = m_dir / (std::wstring(CListDisp::kFileName) + L".loop");
         fs::create_symlink(loop.filename(), path);
         fs::create_symlink(path.filename(), loop);
       },
       vexo::kSystemErrorLinkLoop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vexo::test::MeetFilePermissions asAnyUser;  // root too: the tests run as root
    ASSERT_TRUE(asAnyUser.Active());
    // Clears what the previous case left at the path. A symbolic link is removed itself and not
    // followed.
    fs::remove_all(path);
    m_shell.errors.clear();
    c.make();
    auto list = Open(std::nullopt);
    EXPECT_TRUE(list->Pults.empty());
    ASSERT_EQ(m_shell.errors.size(), 1u);
    EXPECT_EQ(m_shell.errors[0].code, c.code);
    EXPECT_NE(m_shell.errors[0].text.find(L"Ошибка при чтении " + path.wstring()), std::wstring::npos);
    EXPECT_TRUE(m_shell.errors[0].show);
    // The save must fail as well and add a second report after the one from reading. What stood at
    // the path is then checked to be still there.
    list->AddConnection(list->NewConnection());  // saves
    ASSERT_EQ(m_shell.errors.size(), 2u);
    EXPECT_TRUE(m_shell.errors[1].text.starts_with(L"Ошибка при сохранении параметров подключения "));
    if (c.code == vexo::kSystemErrorIsFolder) {
      EXPECT_TRUE(fs::is_directory(path / "inside"));
    } else if (c.code == vexo::kSystemErrorLinkLoop) {
      EXPECT_TRUE(fs::is_symlink(path));
    } else {
      // Reading is allowed again only now, after the failed save, so that the content can be
      // compared.
      fs::permissions(path, fs::perms::owner_read);
      EXPECT_EQ(File(), kept);
    }
  }
}

TEST_F(ListFiles, SavesNarrowTheFileToItsOwner) {
  const fs::path path = m_dir / CListDisp::kFileName;
  ASSERT_TRUE(vexo::WriteFileAtomically(path, "<Disp/>"));
  // Opened to group and others by hand, so the narrow mode expected below must come from the save
  // and not from the helper that created the file.
  fs::permissions(
      path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  auto list = Open(std::nullopt);
  SaveAll(*list);
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ListFiles, SavesRewriteOnlyOwnedAttributesAndAnUnchangedListStaysByteForByte) {
  // A file as a person might leave it: foreign attributes and elements, stray spaces, an element
  // name in lower case, and a name in windows-1251 bytes that is read by the declared encoding.
  const std::string hand =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
      "<Disp Name=\"Connections\" Number=\"0\" Mine=\"1\" EnableReasonLTC=\"1\" ReasonLTC=\" a ; ;b\" "
      "TypBGDynamics=\"0\" LastName=\"old\">"
      "<ListReasonsServing><ReasonsServing Name=\" r1 \"/><Other/><reasonsserving "
      "Name=\"r2\"/></ListReasonsServing>"
      "<Pult Number=\"3\" Name=\"\xCE\xF4\xE8\xF1\" Default=\"1\" Hand=\"y\" User=\" ivan \" "
      "PortServ=\"70000\" "
      "IP1=\"10.0.300\"><Um Number=\"1\"/></Pult></Disp>";
  auto list = Open(hand);
  ASSERT_TRUE(m_shell.errors.empty()) << vexo::ToUtf8(m_shell.errors[0].text);
  EXPECT_TRUE(list->EnableReasonLTC);
  EXPECT_EQ(list->ReasonLTC, (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(list->ListReasonsServing, (std::vector<std::wstring>{L"r1", L"r2"}));
  ASSERT_EQ(list->Pults.size(), 1u);
  CParPultC& par = Par(*list->Pults[0]);
  EXPECT_EQ(list->Pults[0]->Name, L"Офис");
  EXPECT_EQ(par.User, L"ivan");
  // The low 16 bits of 70000: 70000 - 65536 = 4464.
  EXPECT_EQ(par.PortServ, 4464);
  // Each part keeps its low 8 bits, 300 - 256 = 44, and the missing fourth part becomes 0.
  EXPECT_EQ(par.IP[1], (IPv4Bytes{10, 0, 44, 0}));
  EXPECT_EQ(list->FindDefault(), list->Pults[0].get());

  list->LastName = L"new";
  par.SystemKey = L"ключ";
  SaveAll(*list);
  const std::string once = File();
  // What the save does not own stays as typed, down to the spaces in ReasonLTC. What it owns is
  // written from the fields, so User loses its spaces and PortServ becomes 4464.
  for (const char* kept :
       {"Mine=\"1\"", "EnableReasonLTC=\"1\"", "ReasonLTC=\" a ; ;b\"", "Hand=\"y\"",
        "<ListReasonsServing>\n<ReasonsServing Name=\" r1 \"/>\n<Other/>", "<Um Number=\"1\"/>",
        "LastName=\"new\"", "User=\"ivan\"", "PortServ=\"4464\"", "IP1=\"10.0.44.0\""})
    EXPECT_NE(once.find(kept), std::string::npos) << kept;
  EXPECT_EQ(once.find("TypBGDynamics"), std::string::npos);  // 0 is written by leaving it out
  EXPECT_EQ(once.find("ключ"), std::string::npos);

  // The first save may tidy a hand-edited file, but from then on loading and saving must reproduce
  // it exactly, the enciphered key included.
  auto again = Open(std::nullopt);
  EXPECT_EQ(Par(*again->Pults[0]).SystemKey, L"ключ");
  SaveAll(*again);
  EXPECT_EQ(File(), once);
}

TEST_F(ListFiles, TheAutomaticLogOnSwitchNeverWritesTheFile) {
  auto list = Open(std::nullopt);
  SaveAll(*list);
  const std::string before = File();
  // Set after the first save, so that there is a file to compare. It has to block each way to the
  // disk used below: the saves inside AddConnection and RememberUser, and the explicit one.
  list->AutoLogon = true;
  list->LastName = L"other";
  list->AddConnection(list->NewConnection());
  list->RememberUser(L"Main", L"u1");
  SaveAll(*list);
  EXPECT_EQ(File(), before);
}

TEST_F(ListFiles, AFailedSaveIsReportedAndTheListKept) {
  // The folder does not exist. Opening treats that like a missing file and reports nothing, so the
  // single error counted below belongs to the save.
  auto list = std::make_unique<CListDisp>(m_dir / "gone", m_env);
  list->Open();
  list->LastName = L"kept";
  SaveAll(*list);
  ASSERT_EQ(m_shell.errors.size(), 1u);
  EXPECT_EQ(m_shell.errors[0].text,
            L"Ошибка при сохранении параметров подключения Error save XML configuration");
  EXPECT_NE(m_shell.errors[0].code, 0u);
  EXPECT_TRUE(m_shell.errors[0].show);
  EXPECT_EQ(list->LastName, L"kept");
}

// The disk refuses the new file half-way (a file-size limit in a child process): the old list
// stays on disk byte for byte, and the failure is reported.
TEST_F(ListFiles, ASaveFailingHalfWayKeepsTheOldFile) {
  auto list = Open(std::nullopt);
  SaveAll(*list);
  const std::string before = File();
  list->LastName = L"new";
  // The lambda runs in the child, so what it does to the list and the shell is lost to this
  // process. Its verdict comes back as the returned bool, while the file is checked here. Half the
  // old size lets the write begin and then fail.
  const auto reported = vexo::test::RunWithFileSizeLimit(before.size() / 2, [&] {
    SaveAll(*list);
    return m_shell.errors.size() == 1 && m_shell.errors[0].code != 0;
  });
  ASSERT_TRUE(reported.has_value());
  EXPECT_TRUE(*reported);
  EXPECT_EQ(File(), before);
  // One entry means that the unfinished new file was removed as well.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(ListFiles, ConsoleSettingsTextForms) {
  struct Case {
    const char* name;
    std::wstring attribute;
    std::wstring in;
    std::wstring saved;  // the attribute after load and save
  };
  // User lists are split at semicolons and then at colons, with the first non-empty name as the
  // title, so ":x" is a list called x. Commands keep an empty piece in the middle but lose empty
  // ones at the end. Colours keep the low 8 bits of a number (300 becomes 44) and take a missing
  // one as 0, but a first piece that is no number gives 0,0,0.
  const Case cases[] = {
      {"user lists", L"ListName", L"A:u1:u2;;B:", L"A:u1:u2;B"},
      {"list without a name first", L"ListName", L":x", L"x"},
      {"blank pieces", L"ListName", L" A : u1 ; : ; ", L"A:u1;"},
      {"command with picture", L"UserCMD1", L"calc.exe;;c.bmp", L"calc.exe;;c.bmp"},
      {"command alone", L"UserCMD2", L" calc.exe ; ", L"calc.exe"},
      {"fourth piece dropped", L"UserCMD3", L"a;b;c;d", L"a;b;c"},
      {"colour above 255", L"BGDynamics", L"300,20", L"44,20,0"},
      {"colour not a number", L"BGDynamicsShaft", L"x,1,2", L"0,0,0"},
      {"port untrimmed", L"Port", L" COM3 ", L" COM3 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = std::make_unique<CListDisp>(m_dir, m_env);
    // The document is filled from text without a file, so that CMParDispC alone turns the
    // attribute into fields and back.
    list->XMLCreateDoc();
    ASSERT_TRUE(list->m_XMLDOM.LoadText(L"<Disp " + c.attribute + L"=\"" + c.in + L"\"/>"));
    list->XMLLoadDoc();
    CMParDispC par(list.get());
    par.Load();
    par.Save();
    EXPECT_EQ(list->Element.GetAttribute(c.attribute), c.saved);
  }

  // The fields themselves, for the forms the texts stand for.
  EXPECT_EQ(vexo::UserListsFromText(L"A:u1:u2;;B:"),
            (std::vector<vexo::UserList>{{L"A", {L"u1", L"u2"}}, {L"B", {}}}));
  // The first number goes into the lowest byte and the second into the next: 44 + 20 * 256 = 5164.
  EXPECT_EQ(vexo::ColourFromText(L"300,20"), 44u | (20u << 8));
  EXPECT_EQ(vexo::UserCmdFromText(L"a;b;c;d"), (vexo::UserCommand{L"a", L"b", L"c"}));
}

TEST_F(ListFiles, APictureBackgroundAndABadNumber) {
  // TypBGDynamics decides how BGDynamics is read: with 2 it is the name of a picture, trimmed, and
  // not three colour numbers.
  auto list = Open("<Disp TypBGDynamics=\"2\" BGDynamics=\" fon.bmp \" ReasonLTC=\"x\"/>");
  EXPECT_EQ(list->TypBGDynamics, 2);
  EXPECT_EQ(list->BGDynamicsFile, L"fon.bmp");
  list->XMLSave();
  EXPECT_EQ(list->Element.GetAttribute(L"TypBGDynamics"), L"2");
  EXPECT_EQ(list->Element.GetAttribute(L"BGDynamics"), L"fon.bmp");

  // The load stops at the bad number: the reasons were emptied first, the rest keeps its value.
  auto bad = Open("<Disp NumWavIn=\"two\" NumWavOut=\"3\" ReasonLTC=\"x\"/>");
  ASSERT_EQ(m_shell.errors.size(), 1u);
  EXPECT_EQ(m_shell.errors[0].text, L"Ошибка при чтении параметра NumWavIn элемента Disp");
  EXPECT_TRUE(m_shell.errors[0].show);
  EXPECT_EQ(bad->NumWavOut, -1);
  EXPECT_TRUE(bad->ReasonLTC.empty());
}

TEST_F(ListFiles, ConnectionParametersDefaultsKeysPortsAndAddresses) {
  auto list = Open(
      "<Disp><Pult Number=\"0\" Name=\"a\" Default=\"0\"/>"
      "<Pult Number=\"1\" PortServ=\"65536\" PortData=\"-1\" IP=\" 1.2.3.4 \" TotalAddr=\"3\" Remote=\"0\" "
      "UseCloud=\"5\"/></Disp>");
  ASSERT_EQ(list->Pults.size(), 2u);
  const CParPultC& plain = Par(*list->Pults[0]);
  EXPECT_EQ(plain.TotalAddr, 1);
  EXPECT_EQ(plain.PortServ, 0);
  // Remote is the switch that is on when its attribute is absent, so a file has to say "0" to turn
  // it off.
  EXPECT_TRUE(plain.Remote);
  EXPECT_FALSE(plain.UseCloud);
  EXPECT_TRUE(plain.SystemKey.empty());
  const CParPultC& set = Par(*list->Pults[1]);
  EXPECT_EQ(set.PortServ, 0);      // 65536: low 16 bits
  EXPECT_EQ(set.PortData, 65535);  // -1: low 16 bits
  EXPECT_EQ(set.IP[0], (IPv4Bytes{1, 2, 3, 4}));
  EXPECT_EQ(set.TotalAddr, 3);
  EXPECT_FALSE(set.Remote);
  // Any number other than 0 switches a flag on, here 5.
  EXPECT_TRUE(set.UseCloud);

  // A new connection: IP texts always written, no system key.
  CPult& added = list->AddConnection(list->NewConnection());
  // The lowest unused number, after 0 and 1.
  EXPECT_EQ(added.Number, 2);
  // The connection added last becomes the default.
  EXPECT_EQ(list->FindDefault(), &added);
  EXPECT_EQ(added.Element.GetAttribute(L"IP"), L"0.0.0.0");
  EXPECT_EQ(added.Element.GetAttribute(L"IP2"), L"0.0.0.0");
  EXPECT_FALSE(added.Element.GetAttribute(L"SystemKey"));
  EXPECT_EQ(list->Pults[0]->Element.GetAttribute(L"Default"), L"0");
}

TEST_F(ListFiles, TheReportClientsDatabaseSettingsAreReadAndNeverWritten) {
  struct Case {
    const char* name;
    const char* attributes;
    std::wstring server, user, password;
    std::int32_t trust;
    bool via, postgres;
  } cases[] = {
      {"absent: the defaults", "", L"", L"", L"", 1, false, false},
      {"every one, PassWD before PassWDSQL",
       " MSQL=\"db:5432\" Trust=\"0\" UserSQL=\"rep\" PassWDSQL=\"old\" PassWD=\"new\" ViaServer=\"1\" "
       "UsePostgreSQL=\"1\"",
       L"db:5432", L"rep", L"new", 0, true, true},
      {"PassWDSQL alone", " PassWDSQL=\"only\"", L"", L"", L"only", 1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = Open(std::string("<Disp><Pult Number=\"0\" Name=\"a\"") + c.attributes + "/></Disp>");
    ASSERT_EQ(list->Pults.size(), 1u);
    CParPultC& par = Par(*list->Pults[0]);
    EXPECT_EQ(std::tie(par.MSQL, par.UserSQL, par.PasswordSQL, par.Trust, par.ViaServer, par.UsePostgreSQL),
              std::tie(c.server, c.user, c.password, c.trust, c.via, c.postgres));
    // A save by the console writes none of them, and leaves those there as they were.
    par.MSQL = L"changed";
    // Flipped so that a save writing it would either create the attribute or, where one exists,
    // change what was read.
    par.ViaServer = !c.via;
    par.Save();
    const auto msql = list->Pults[0]->Element.GetAttribute(L"MSQL");
    // "-" stands for an absent attribute, which tells it from one that is present but empty.
    EXPECT_EQ(msql.value_or(L"-"), c.server.empty() ? std::wstring(L"-") : c.server);
    EXPECT_EQ(list->Pults[0]->Element.GetAttribute(L"ViaServer").has_value(), c.via);
  }
}

namespace {

// Every setting of a connection away from its default and from every other one, so that a setting
// written under another's name, left out, or read into another member shows.
void SetEverySetting(CParPultC& par) {
  par.AddrServ = {L"srv.example", L"alt1.example", L"alt2.example"};
  par.IP = {IPv4Bytes{1, 2, 3, 4}, IPv4Bytes{5, 6, 7, 8}, IPv4Bytes{9, 10, 11, 12}};
  par.TotalAddr = 3;
  par.PortServ = 4464;
  par.PortLUZovrin = 4465;
  par.PortData = 4466;
  par.Panora = L"панорама";
  par.UseCloud = true;
  par.UseDomain = true;
  par.Team = L"бригада";
  par.User = L"ivan";
  par.Profil = L"профиль";
  // False, because true is the default and would not show a setting that got lost.
  par.Remote = false;
  par.SystemKey = L"ключ";
  par.EnableService = true;
  par.URLService = L"http://svc.example/req";
  for (bool CParPultC::*flag :
       {&CParPultC::DirectGGSButton, &CParPultC::BigPanelLift, &CParPultC::NoShowEventFromDisable,
        &CParPultC::FullWindowsDinamics, &CParPultC::NewDinamics, &CParPultC::NewOnlyCall,
        &CParPultC::AvtoOpenVideo, &CParPultC::EnableProfil})
    par.*flag = true;
}

// Lists the same members as SetEverySetting. A new setting has to be added to both, and to the
// expected texts, or its loss goes unnoticed.
auto Settings(const CParPultC& p) {
  return std::make_tuple(p.AddrServ, p.IP, p.TotalAddr, p.PortServ, p.PortLUZovrin, p.PortData, p.Panora,
                         p.UseCloud, p.UseDomain, p.Team, p.User, p.Profil, p.Remote, p.SystemKey,
                         p.EnableService, p.URLService, p.DirectGGSButton, p.BigPanelLift,
                         p.NoShowEventFromDisable, p.FullWindowsDinamics, p.NewDinamics, p.NewOnlyCall,
                         p.AvtoOpenVideo, p.EnableProfil);
}

}  // namespace

// The file a save writes, to the byte: a new connection's element takes the settings in their
// order, a hand-edited one keeps its own order and foreign attributes. Both load back whole.
TEST_F(ListFiles, EveryConnectionSettingIsSavedToTheByteAndLoadsBack) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  // Cut after Name and Number because their order differs between the cases: a new list writes
  // Name first, while an element that had neither gets Number first.
  const std::string disp = kDefaultsDisp.substr(kDefaultsDisp.find(" NumWavIn")) + ">\n";
  // "ключ" enciphered by the test cipher.
  const std::string key = "SystemKey=\"B0095B2AE276AA67\"";
  const std::string flags =
      "DirectGGSButton=\"1\" BigPanelLift=\"1\" NoShowEventFromDisable=\"1\" FullWindowsDinamics=\"1\" "
      "NewDinamics=\"1\" NewOnlyCall=\"1\" AvtoOpenVideo=\"1\" EnableProfil=\"1\"";
  const std::string names =
      "UseCloud=\"1\" UseDomain=\"1\" Team=\"бригада\" User=\"ivan\" Profil=\"профиль\" "
      "Remote=\"0\" ";
  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: a new connection in an empty list
    std::string want;
  };
  // An attribute already in the element keeps its place and gets the new value; missing ones are
  // appended in the order of the settings. So the hand-edited record still begins with URLService,
  // Hand, PortData, SystemKey and IP2 after its default mark.
  const Case cases[] = {
      // Made without a key: the key comes last.
      {"new connection", std::nullopt,
       decl + "<Disp Name=\"Connections\" Number=\"0\"" + disp +
           "<Pult Number=\"0\" Name=\"\" Default=\"1\" AddrServ=\"srv.example\" AlterAddr1=\"alt1.example\" "
           "AlterAddr2=\"alt2.example\" IP=\"1.2.3.4\" IP1=\"5.6.7.8\" IP2=\"9.10.11.12\" TotalAddr=\"3\" "
           "PortServ=\"4464\" PortLUZovrin=\"4465\" PortData=\"4466\" Panora=\"панорама\" " +
           names + "EnableService=\"1\" URLService=\"http://svc.example/req\" " + flags + " " + key +
           "/>\n</Disp>"},
      {"hand-edited",
       "<Disp><Pult Number=\"0\" Name=\"x\" Default=\"1\" URLService=\" old \" Hand=\"y\" PortData=\"1\" "
       "SystemKey=\"00\" IP2=\"1.1.1.1\"/></Disp>",
       decl + "<Disp Number=\"0\" Name=\"Connections\"" + disp +
           "<Pult Number=\"0\" Name=\"x\" Default=\"1\" URLService=\"http://svc.example/req\" Hand=\"y\" "
           "PortData=\"4466\" " +
           key +
           " IP2=\"9.10.11.12\" AddrServ=\"srv.example\" AlterAddr1=\"alt1.example\" "
           "AlterAddr2=\"alt2.example\" IP=\"1.2.3.4\" IP1=\"5.6.7.8\" TotalAddr=\"3\" PortServ=\"4464\" "
           "PortLUZovrin=\"4465\" Panora=\"панорама\" " +
           names + "EnableService=\"1\" " + flags + "/>\n</Disp>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = Open(c.file);
    CPult& rec = c.file ? *list->Pults.at(0) : list->AddConnection(list->NewConnection());
    CParPultC& par = Par(rec);
    SetEverySetting(par);
    SaveAll(*list);
    EXPECT_EQ(File(), c.want);
    EXPECT_TRUE(m_shell.errors.empty());

    auto again = Open(std::nullopt);
    ASSERT_EQ(again->Pults.size(), 1u);
    EXPECT_EQ(Settings(Par(*again->Pults[0])), Settings(par));
    // Saving what was just loaded must give the same bytes, so that repeated starts do not
    // reshuffle the file.
    SaveAll(*again);
    EXPECT_EQ(File(), c.want);
  }
}

TEST_F(ListFiles, SystemKeyIsStoredAsSixteenHexDigitsOfItsCipher) {
  struct Case {
    const char* name;
    std::wstring key;
    std::wstring back;
  };
  const Case cases[] = {
      {"eight", L"Abc12345", L"Abc12345"},
      {"ten keep eight", L"0123456789", L"01234567"},
      {"cyrillic", L"ключ", L"ключ"},
      {"one", L"z", L"z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = Open(std::nullopt);
    CPult& rec = list->AddConnection(list->NewConnection());
    Par(rec).SystemKey = c.key;
    rec.XMLSave();
    const auto stored = rec.Element.GetAttribute(L"SystemKey");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 16u);
    EXPECT_EQ(*stored, vexo::ToUpperAscii(*stored));
    // The stored form is the cipher of the key's first 8 ANSI bytes, never the key itself.
    vexo::SettingsCipher::Block block{};
    // Built from the shortened key: ten characters would run past the 8 bytes of the block.
    // Shorter keys leave zeros at the end, as the stored form does.
    const std::string ansi = vexo::ToAnsi(c.back);
    std::copy(ansi.begin(), ansi.end(), block.begin());
    m_cipher.Encipher(block);
    for (std::size_t i = 0; i < 8; ++i)
      EXPECT_EQ(std::stoi(vexo::ToUtf8(stored->substr(2 * i, 2)), nullptr, 16), block[i]) << i;
    // Emptied so that the value checked next can only come from the element.
    Par(rec).SystemKey.clear();
    Par(rec).Load();
    EXPECT_EQ(Par(rec).SystemKey, c.back);
    list->Save();
    auto reread = Open(std::nullopt);
    // The file also holds the connections added by earlier cases. The newest is the default, so
    // FindDefault finds the one of this case.
    EXPECT_EQ(Par(*reread->FindDefault()).SystemKey, c.back);
  }

  // Fifteen digits: seven pairs and the last digit alone; a pair starting with no digit gives 0.
  vexo::SettingsCipher::Block block = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0x0F};
  EXPECT_EQ(CParPultC::DecodeSystemKey(L"123456789abcdeF", m_cipher), [&] {
    m_cipher.Decipher(block);
    std::string s;
    for (auto b : block) {
      // Zero bytes are padding, so the first one ends the text.
      if (b == 0) break;
      s += static_cast<char>(b);
    }
    return vexo::FromAnsi(s);
  }());
  EXPECT_EQ(CParPultC::DecodeSystemKey(L"G1", m_cipher), CParPultC::DecodeSystemKey(L"00", m_cipher));

  // An empty key removes the attribute.
  auto list = Open(std::nullopt);
  CPult& rec = *list->Pults[0];
  Par(rec).SystemKey.clear();
  rec.XMLSave();
  EXPECT_FALSE(rec.Element.GetAttribute(L"SystemKey"));
}

TEST_F(ListFiles, WithoutTheSettingsKeyASystemKeyIsNeverWrittenInTheClear) {
  // Must be cleared before the list is opened with this environment. Adding a connection still
  // works, since there is no key to store yet.
  m_env.cipher = nullptr;
  auto list = Open(std::nullopt);
  CPult& rec = list->AddConnection(list->NewConnection());
  Par(rec).SystemKey = L"secret";
  try {
    rec.XMLSave();
    // ADD_FAILURE does not leave the test as FAIL would, so the attribute is checked in either
    // case.
    ADD_FAILURE() << "saved";
  } catch (const ErrorXML& e) {
    EXPECT_EQ(e.Text(), L"Ошибка при добавлении параметра SystemKey элемента Pult");
  }
  EXPECT_FALSE(rec.Element.GetAttribute(L"SystemKey"));
}

TEST_F(ListFiles, ConnectionNumbersDefaultsAndUserNames) {
  auto list = Open(
      "<Disp><Pult Number=\"0\" Default=\"1\"/><Pult Number=\"1\" Default=\"1\"/><Pult "
      "Number=\"3\"/></Disp>");
  EXPECT_EQ(list->FindDefault(), list->Pults[0].get());  // the first of a hand-edited pair
  // The numbers 0, 1 and 3 are taken, so the gap at 2 is used before 4.
  EXPECT_EQ(list->FreeNumber(), 2);

  list->RememberUser(L"Main", L"u1");
  list->RememberUser(L"Main", L"u2");
  list->RememberUser(L"Main", L"u3");
  // A new name ends up first and the former first moves to the end. Plain insertion at the front
  // would have given u3, u2, u1.
  EXPECT_EQ(list->ListName[0].Users, (std::vector<std::wstring>{L"u3", L"u1", L"u2"}));
  list->RememberUser(L"Main", L"u2");  // a later one changes places with the first
  EXPECT_EQ(list->ListName[0].Users, (std::vector<std::wstring>{L"u2", L"u1", L"u3"}));
  list->RememberUser(L"Main", L"u2");
  // An empty user name still creates the list, but with no users in it.
  list->RememberUser(L"Other", L"");
  EXPECT_EQ(list->ListName, (std::vector<vexo::UserList>{{L"Main", {L"u2", L"u1", L"u3"}}, {L"Other", {}}}));
  // Nothing was saved explicitly here; RememberUser wrote the file itself.
  EXPECT_NE(File().find("ListName=\"Main:u2:u1:u3;Other\""), std::string::npos);
}

TEST_F(ListFiles, ResolveServerUsesTheNameOrFallsBackToTheLastAddress) {
  // Taken from the library, so the expected messages do not depend on how the system words the
  // failure.
  const std::wstring noName = vexo::NetError::FromResolver(EAI_NONAME, 0).Text();
  struct Case {
    const char* name;
    bool cloud;
    int index;
    IPv4Bytes earlier;
    std::optional<IPv4Bytes> answer;  // none: the name does not resolve
    std::string wantHost, wantService;
    std::optional<IPv4Bytes> want;  // none: ErrorXML
    std::wstring wantText;          // the error, or the logged notice
  };
  // The index picks the name, the address and the attribute together. When a name does not
  // resolve, the address kept in that slot is used with a notice, and if the slot is still all
  // zeros the call fails. The cloud case ignores both AddrServ and PortServ, asking for the
  // shell's host and port 4996.
  const Case cases[] = {
      {"resolves",
       false,
       0,
       {9, 9, 9, 9},
       IPv4Bytes{10, 1, 2, 3},
       "srv.example",
       "5001",
       IPv4Bytes{10, 1, 2, 3},
       L""},
      {"second extra address",
       false,
       2,
       {},
       IPv4Bytes{10, 7, 7, 7},
       "alt2.example",
       "5001",
       IPv4Bytes{10, 7, 7, 7},
       L""},
      {"falls back",
       false,
       0,
       {192, 168, 0, 5},
       std::nullopt,
       "srv.example",
       "5001",
       IPv4Bytes{192, 168, 0, 5},
       L"srv.example - " + noName + L" Используется IP 192.168.0.5"},
      {"nothing earlier",
       false,
       1,
       {},
       std::nullopt,
       "alt1.example",
       "5001",
       std::nullopt,
       L"alt1.example - " + noName},
      {"cloud", true, 0, {}, IPv4Bytes{5, 6, 7, 8}, "cloud.example", "4996", IPv4Bytes{5, 6, 7, 8}, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeShell shell;
    std::string askedHost, askedService;
    vexo::SettingsEnv env;
    env.shell = &shell;
    env.cipher = &m_cipher;
    // Replaces the name service, notes what was asked and gives the answer of the case. It refers
    // to locals of this loop pass, so it must not be called after the pass ends.
    env.resolve = [&](const std::string& host,
                      const std::string& service) -> vexo::NetResult<vexo::SockAddrV4> {
      askedHost = host;
      askedService = service;
      if (!c.answer) return vexo::NetError::FromResolver(EAI_NONAME, 0);
      const auto& a = *c.answer;
      return vexo::SockAddrV4::FromOctets(a[0], a[1], a[2], a[3], 5001);
    };
    CListDisp list(m_dir, env);
    list.Open();
    CPult& rec = list.AddConnection(list.NewConnection());
    CParPultC& par = Par(rec);
    par.AddrServ = {L"srv.example", L"alt1.example", L"alt2.example"};
    par.PortServ = 5001;
    par.UseCloud = c.cloud;
    par.IP[c.index] = c.earlier;
    try {
      const IPv4Bytes got = par.ResolveServer(c.index);
      ASSERT_TRUE(c.want) << "resolved";
      EXPECT_EQ(got, *c.want);
      EXPECT_EQ(shell.server, *c.want);
      EXPECT_EQ(par.IP[c.index], *c.want);
      // A resolved address goes into the element; a fallback leaves the settings as they were.
      static const wchar_t* kAttr[] = {L"IP", L"IP1", L"IP2"};
      EXPECT_EQ(rec.Element.GetAttribute(kAttr[c.index]), IPv4ToText(c.answer ? *c.answer : IPv4Bytes{}));
    } catch (const ErrorXML& e) {
      ASSERT_FALSE(c.want) << vexo::ToUtf8(e.Text());
      EXPECT_EQ(e.Text(), c.wantText);
      // The code is 0 because the failure comes from the resolver; its reason is in the text
      // alone.
      EXPECT_EQ(e.Code(), 0u);
      EXPECT_FALSE(shell.server);
    }
    EXPECT_EQ(askedHost, c.wantHost);
    EXPECT_EQ(askedService, c.wantService);
    const bool notice = c.want && !c.answer;
    ASSERT_EQ(shell.lines.size(), notice ? 1u : 0u);
    ASSERT_EQ(shell.infos.size(), notice ? 1u : 0u);
    if (notice) {
      EXPECT_EQ(shell.lines[0], c.wantText);
      EXPECT_EQ(shell.infos[0].text, c.wantText);
      EXPECT_FALSE(shell.infos[0].red);
      EXPECT_EQ(shell.infos[0].seconds, 5);
    }
  }
}

TEST_F(ListFiles, ResolveServerTakesAnAddressTextWithoutTheNameService) {
  // No resolver is put into the environment here, so the list's own lookup runs, and a dotted
  // address passes through it unchanged.
  auto list = Open(std::nullopt);
  CPult& rec = list->AddConnection(list->NewConnection());
  Par(rec).AddrServ[0] = L"127.0.0.1";
  Par(rec).PortServ = 5000;
  EXPECT_EQ(Par(rec).ResolveServer(0), (IPv4Bytes{127, 0, 0, 1}));
  EXPECT_EQ(m_shell.server, (IPv4Bytes{127, 0, 0, 1}));
}

TEST(IdeaSettingsCipher, StoresTheSystemKeyAsTheIdeaBlockOfItsBytes) {
  // A published IDEA answer: key 0001 0002 ... 0008 takes 0102030405060708 to 540E5FEA18C2F8B1.
  const LinkKeyBytes key = {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8};
  const vexo::IdeaSettingsCipher cipher(key);
  const std::wstring bytes = L"\x01\x02\x03\x04\x05\x06\x07\x08";
  EXPECT_EQ(CParPultC::EncodeSystemKey(bytes, cipher), L"540E5FEA18C2F8B1");
  // Small hex digits are accepted on reading, although capitals are written.
  EXPECT_EQ(CParPultC::DecodeSystemKey(L"540e5fea18c2f8b1", cipher), bytes);
  // Seven ANSI bytes, so the block has one zero of padding, which must not come back as a
  // character.
  EXPECT_EQ(CParPultC::DecodeSystemKey(CParPultC::EncodeSystemKey(L"Пароль1", cipher), cipher), L"Пароль1");
}
