/*
 * Drives the download client and the diagnostic post against a real local server, over plain HTTP
 * and TLS. The usual path is Serve, then Loader, then GetDefineXML, which fetches the description
 * and verifies its signed manifest, then CreateUpdateUrl, which fetches one file, compares it with
 * the order and the manifest and puts it in place. Tests spoil one step through the server's modes
 * and look at three results: the files on disk, the requests the server received, and the errors
 * collected in m_heard. The server has to run before addresses are built, because they contain its
 * port.
 */
#include "update/service/Download.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/link/http/TlsClientContext.h"
#include "platform/environment/Environment.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "update/service/BackupFiles.h"
#include "update/service/UpdatePost.h"
#include "update/service/tests/UpdateServerSupport.h"
#include "update/service/lib/ErrorUPD.h"
#include "update/service/lib/RenovoContract.h"

namespace vexo::renovo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace servertest;

// The Cyrillic name makes the conversion from UTF-16 matter; with ASCII alone a wrong one could go
// unnoticed.
constexpr wchar_t kDescription[] = L"<SoftWare Name=\"Лифты\"><File Name=\"Zarvo.exe\"/></SoftWare>";
constexpr wchar_t kInstallId[] = L"00112233445566778899AABBCCDDEEFF";

// Server, log and loader are optionals because a test creates them late and may replace them
// several times. Loader, Order and Url take port and scheme from the latest Serve, so objects made
// before another Serve keep the old address.
class Downloads : public ::testing::Test {
 protected:
  // The keys are made once and shared by all tests through g_keys, since running the openssl
  // program for each test would be slow.
  static void SetUpTestSuite() {
    if (!g_keys) g_keys = new Keys;
  }
  void SetUp() override {
    ASSERT_TRUE(g_keys->made) << "the openssl program is needed (scripts/install-deps.sh)";
    m_server = m_temp / "server";
    m_install = m_temp / "install";
    WriteAll(m_server / "Soft.xml", Utf16(kDescription, true));
    // Not a multiple of 8, so the last block is filled.
    WriteAll(m_server / "Bin" / "Zarvo.exe", "new program, 29 bytes long!!");
    WriteAll(m_server / "Bin" / "one.txt", "1");
    WriteAll(m_server / "Bin" / "readme.txt", "read me now");
    WriteAll(m_install / "Renovo" / "Struct.xml", "<SoftWare/>");
    fs::create_directories(m_temp / "log" / "BadUpdate");
    m_log.emplace(m_temp / "log");
    HexToGuid(kInstallId, m_guid);
  }
  void TearDown() override {
    // The loader goes first, while the server, the log and the TLS context it was given still
    // exist.
    m_loader.reset();
    m_peer.reset();
  }

  void Serve(std::vector<std::string> extra = {}, const char* key = "maker.pem", bool tls = false) {
    // Extra arguments come last. The manifest is signed with the given key, whereas Loader expects
    // maker.pem by default, so another key here yields a signature that must fail.
    std::vector<std::string> args{"--root", m_server.string(), "--description", "/Soft.xml", "--key",
                                  (*g_keys / key).string()};
    if (tls) args.insert(args.end(), {"--tls", (*g_keys / "server.pem").string(), (*g_keys / "server.key").string()});
    args.insert(args.end(), extra.begin(), extra.end());
    m_peer.emplace(args);
    m_port = m_peer->Port();
    // This assertion leaves only Serve, not the calling test, which would then go on with port 0.
    ASSERT_NE(m_port, 0);
    // From here on Url builds https addresses and Loader stops allowing plain HTTP by itself.
    m_tlsServer = tls;
  }
  std::wstring Url(const std::string& path) const {
    return FromUtf8((m_tlsServer ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port) + path);
  }
  // Takes the options by copy and fills in just what the test left unset. The returned reference
  // is valid until the next call, which replaces the loader.
  CRenovoDownload& Loader(DownloadOptions o = {}) {
    // Against a plain server this overrides even an explicit false. A test of the refusal
    // therefore has to raise m_tlsServer around the call.
    o.allowPlainHttp = o.allowPlainHttp || !m_tlsServer;
    if (o.makerKey.empty()) o.makerKey = PublicKeyOf(*g_keys / "maker.pem");
    if (!o.tls) {
      // The options hold only a raw pointer, so the context is kept in m_tls, declared before
      // m_loader and thus destroyed after it.
      m_tls = TlsClientContext::Make(*g_keys / "ca.pem");
      o.tls = m_tls.get();
    }
    // Messages from all loaders of a test pile up in m_heard; tests that count errors in a loop
    // clear it themselves.
    m_loader.emplace(std::move(o), *m_log, [this](std::uint32_t cod, std::uint32_t, const std::wstring& text) {
      m_heard.emplace_back(cod, text);
    });
    // The fixed start time names the run's backup folder, Update_2024_03_05_07_08_09. The query is
    // there to show that it is not sent.
    m_loader->SetIdentity(m_guid, L"v3.2.0.0 ", FromUtf8(m_install.string()) + L"/", OleDate::FromParts(2024, 3, 5, 7, 8, 9),
                          Url("/Soft.xml?beta=1"));
    return *m_loader;
  }
  // An order for a file of the server's tree, with its true length and CRC-32.
  DownloadOrder Order(const std::string& relative) {
    DownloadOrder o;
    o.address = Url("/" + relative);
    o.target = m_install / relative;
    // The update run makes the file's folder first.
    fs::create_directories(o.target.parent_path());
    std::error_code ec;
    // Existence is recorded at this moment, so an order has to be built after the test has written
    // or removed the installed file.
    o.exists = fs::exists(o.target, ec);
    // Together with the date on the next line, this gives the saved old file the suffix
    // _01_02_03_04_2023_11_02.
    if (o.exists) o.version = std::array<std::uint16_t, 4>{1, 2, 3, 4};
    o.installedDate = o.exists ? OleDate::FromParts(2023, 11, 2) : OleDate::Now();
    ErrorRecord error;
    // Length and CRC are read from the server's tree, so an order agrees with the true file and a
    // refusal comes from what the server did to it.
    GetFileLenCRC(m_server / relative, o.Len, o.CRC, error, *m_log);
    o.backupSubfolder = FromUtf8(fs::path(relative).parent_path().string());
    o.keepBackup = true;
    o.entryDate = OleDate::FromParts(2024, 2, 1, 10, 0, 0);
    return o;
  }
  // The description must come first, for without a verified manifest no file is accepted. If it is
  // refused, ErrorUPD passes through to the test.
  bool Fetch(CRenovoDownload& loader, const std::string& relative, DownloadOrder* order = nullptr) {
    std::wstring text;
    loader.GetDefineXML(text);
    DownloadOrder o = Order(relative);
    if (order) *order = o;
    return loader.CreateUpdateUrl(o);
  }
  std::vector<std::wstring> Errors() const {
    // Keeps the order of arrival and drops progress and completion messages.
    std::vector<std::wstring> out;
    for (const auto& [cod, text] : m_heard)
      if (cod == nfErrorUpdate) out.push_back(text);
    return out;
  }
  std::wstring Last() const { return Errors().empty() ? L"" : Errors().back(); }
  bool Exists(const fs::path& p) const {
    std::error_code ec;
    return fs::exists(p, ec);
  }

  test::TempDir m_temp;
  fs::path m_server, m_install;
  std::optional<CBadLog> m_log;
  Guid m_guid;
  std::optional<UpdateServer> m_peer;
  int m_port = 0;
  bool m_tlsServer = false;
  std::unique_ptr<TlsClientContext> m_tls;
  std::optional<CRenovoDownload> m_loader;
  std::vector<std::pair<std::uint32_t, std::wstring>> m_heard;
};

TEST_F(Downloads, DescriptionIsAskedWithItsHeadsAndVerifiedWithOrWithoutMark) {
  for (const bool bom : {true, false}) {
    SCOPED_TRACE(bom ? "with BOM" : "without BOM");
    WriteAll(m_server / "Soft.xml", Utf16(kDescription, bom));
    Serve();
    // The text in front shows that the description is appended to the caller's string and does not
    // replace it.
    std::wstring text = L"before:";
    Loader().GetDefineXML(text);
    EXPECT_EQ(text, std::wstring(L"before:") + kDescription);
    ASSERT_TRUE(m_loader->VerifiedManifest());
    const auto requests = m_peer->Requests(3);
    ASSERT_EQ(requests.size(), 3u);
    // The query is not sent; the manifest and its signature come from beside the description.
    EXPECT_TRUE(requests[0].starts_with("GET /Soft.xml HTTP/1.1\r\nInstallID: 00112233445566778899AABBCCDDEEFF\r\n"
                                        "CliDate: "))
        << requests[0];
    EXPECT_TRUE(requests[1].starts_with("GET /Soft.xml.manifest HTTP/1.1\r\n"));
    EXPECT_TRUE(requests[2].starts_with("GET /Soft.xml.sig HTTP/1.1\r\n"));
    // Each search starts where the previous line was found, so the heads must be present in
    // exactly this order, not merely somewhere in the request.
    const std::string& head = requests[0];
    std::size_t at = 0;
    for (const char* line : {"\r\nBias: ", "\r\nWindows: ", "\r\nRootPath: ", "\r\nUser-Agent: Renovo v3.2.0.0 \r\n",
                             "\r\nHost: 127.0.0.1:"}) {
      SCOPED_TRACE(line);
      const std::size_t found = head.find(line, at);
      ASSERT_NE(found, std::string::npos) << head;
      at = found;
    }
    // The port is part of Host, which is the last head before the blank line.
    EXPECT_TRUE(head.ends_with(":" + std::to_string(m_port) + "\r\n\r\n"));
    m_peer.reset();
  }
}

TEST_F(Downloads, AManifestThatDoesNotVerifyIsRefusedWhole) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* key;
  };
  // Each case breaks a different link: the signature's bytes, the signing key, the presence of the
  // signature file, and the match between the description and its signed digest.
  const Case cases[] = {{"signature spoilt", {"--mode", "bad-signature"}, "maker.pem"},
                        {"signed by another key", {}, "other.pem"},
                        {"no signature", {"--mode", "404", "--only", ".sig"}, "maker.pem"},
                        {"description not the signed one", {"--mode", "bad-digest", "--only", "Soft.xml"}, "maker.pem"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(c.args, c.key);
    std::wstring text;
    EXPECT_THROW(Loader().GetDefineXML(text), ErrorUPD);
    // A refused description must leave the caller's string untouched, not partly filled.
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(m_loader->VerifiedManifest());
    // Without a verified manifest no file is put in place.
    EXPECT_FALSE(m_loader->CreateUpdateUrl(Order("Bin/readme.txt")));
    EXPECT_FALSE(Exists(m_install / "Bin" / "readme.txt"));
    m_peer.reset();
  }
}

TEST_F(Downloads, AFileIsAskedUnderItsEncipheredNameAndDeciphered) {
  struct Case {
    const char* name;
    std::string file;
    const char* asked;
    bool exists;
  };
  // Server files are written before Serve, because the manifest is made when the server starts and
  // would not list later ones.
  WriteAll(m_server / "Bin" / "Tool.DLL", "thirteen byte");
  // Several pieces of the receiver's pipeline, the last one short and its last block filled.
  std::string large(9 * 1024 * 1024 + 13, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 2654435761u) >> 13);
  WriteAll(m_server / "Bin" / "Large.dll", large);
  WriteAll(m_install / "Bin" / "Tool.DLL", "old library");
  // The extension exe is asked for as tet and dll as tdt, in capitals too, while a txt file keeps
  // its name. Only Tool.DLL is installed beforehand, which decides whether the two ExistFile heads
  // are sent.
  const Case cases[] = {{"missing program", "Bin/Zarvo.exe", "GET /Bin/Zarvo.tet HTTP/1.1\r\n", false},
                        {"library in capitals, present", "Bin/Tool.DLL", "GET /Bin/Tool.tdt HTTP/1.1\r\n", true},
                        {"plain file of 1 byte", "Bin/one.txt", "GET /Bin/one.txt HTTP/1.1\r\n", false},
                        {"library of many pieces", "Bin/Large.dll", "GET /Bin/Large.tdt HTTP/1.1\r\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Serve();
    auto& loader = Loader();
    ASSERT_TRUE(Fetch(loader, c.file)) << Last();
    EXPECT_EQ(ReadAll(m_install / c.file), ReadAll(m_server / c.file));
    const auto requests = m_peer->Requests(4);
    ASSERT_EQ(requests.size(), 4u);
    // Requests 0 to 2 are the description, its manifest and its signature; the file's own request
    // is the fourth.
    const std::string& head = requests[3];
    EXPECT_TRUE(head.starts_with(c.asked)) << head;
    EXPECT_NE(head.find("\r\nFileDate: 01.02.2024 10:00:00\r\n"), std::string::npos);
    // Comparing two booleans checks both directions: the head is present for an installed file and
    // absent for a new one.
    EXPECT_EQ(head.find("\r\nExistFileVersion: 1.2.3.4\r\n") != std::string::npos, c.exists);
    EXPECT_EQ(head.find("\r\nExistFileDate: 02.11.2023 00:00:00\r\n") != std::string::npos, c.exists);
    m_peer.reset();
  }
}

TEST_F(Downloads, TheReceiverRefusesBadHeadsAndReadsWhatItShould) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const wchar_t* error;  // none: accepted
  };
  // The first five answers must be refused with a text naming the head that was wrong. The last
  // two are unusual but usable: zeros before the length, and surplus bytes after the body, which
  // must not reach the file.
  const Case cases[] = {
      {"404", {"--mode", "404"}, L"no find HTTP/1.1 in header"},
      {"no Accept-Ranges", {"--mode", "no-ranges"}, L"no find Accept-Ranges: bytes in header"},
      {"no Content-Length", {"--mode", "no-length"}, L"no find Content-Length in header"},
      {"Content-Length 0", {"--mode", "zero-length"}, L"bad len in Content-Length"},
      {"head beyond 1024 bytes", {"--mode", "split-head"}, L"no find end header"},
      {"leading zeros", {"--mode", "leading-zeros"}, nullptr},
      {"bytes behind the body", {"--mode", "extra-bytes"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_heard.clear();
    auto args = c.args;
    // Limits the mode to the file, so that description, manifest and signature arrive undisturbed
    // and the error can only concern readme.txt.
    args.insert(args.end(), {"--only", "readme"});
    Serve(args);
    auto& loader = Loader();
    const bool fetched = Fetch(loader, "Bin/readme.txt");
    EXPECT_EQ(fetched, c.error == nullptr) << Last();
    if (c.error) {
      ASSERT_EQ(Errors().size(), 1u);
      EXPECT_NE(Errors()[0].find(c.error), std::wstring::npos) << Errors()[0];
      // Order is used here just to get the same address again; the message must begin with it.
      EXPECT_TRUE(Errors()[0].starts_with(L"Error load file: " + Order("Bin/readme.txt").address));
    } else {
      EXPECT_EQ(ReadAll(m_install / "Bin" / "readme.txt"), "read me now");
    }
    // The next case has to start without an installed file, as a leftover would bring the
    // replacement steps into play.
    fs::remove_all(m_install / "Bin");
    m_peer.reset();
  }
}

TEST_F(Downloads, ALengthAboveTheLimitIsRefusedBeforeAnyBuffer) {
  WriteAll(m_server / "Bin" / "big.txt", std::string(5000, 'b'));
  Serve();
  DownloadOptions o;
  // One byte below the file's 5000, so the limit itself is tested and not just some huge length.
  o.maxLength = 4999;
  EXPECT_FALSE(Fetch(Loader(o), "Bin/big.txt"));
  ASSERT_FALSE(Errors().empty());
  EXPECT_NE(Errors().back().find(L"Content-Length over the limit"), std::wstring::npos);
}

TEST_F(Downloads, AStalledBodyGivesUpAfterTheLimit) {
  Serve({"--mode", "stall", "--only", "readme"});
  DownloadOptions o;
  o.answerLimit = 300ms;
  auto& loader = Loader(o);
  std::wstring text;
  // Fetched before the clock starts, so only the stalled transfer is timed.
  loader.GetDefineXML(text);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(loader.CreateUpdateUrl(Order("Bin/readme.txt")));
  // The extra five seconds absorb a slow machine; the point is that the wait ends at all.
  EXPECT_LT(std::chrono::steady_clock::now() - started, o.answerLimit + 5s);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(L"recv"), std::wstring::npos) << Errors()[0];
  // Five of the eleven bytes of "read me now" had arrived, and the message tells how far the
  // transfer got.
  EXPECT_NE(Errors()[0].find(L"CurLen=5  m_LenFile=11 11"), std::wstring::npos) << Errors()[0];
}

TEST_F(Downloads, ALengthMismatchKeepsTheOldFileAndIsPostedWithItsSeconds) {
  WriteAll(m_install / "Bin" / "readme.txt", "old");
  Serve({"--mode", "wrong-length", "--only", "readme"});
  DownloadOrder order;
  EXPECT_FALSE(Fetch(Loader(), "Bin/readme.txt", &order));
  EXPECT_EQ(ReadAll(m_install / "Bin" / "readme.txt"), "old");
  // The received bytes stay beside the target under the _uploaded name, while the target keeps its
  // old content.
  EXPECT_EQ(ReadAll(m_install / "Bin" / "readme.txt_uploaded"), "read me nowX");
  ASSERT_EQ(Errors().size(), 1u);
  const std::wstring text = Errors()[0];
  // The server sent one byte more than the order's 11. This must be the only error, so the
  // mismatch ends the handling of the file.
  EXPECT_NE(text.find(L"_uploaded Different Len - in file 12, in struct 11 "), std::wstring::npos) << text;
  EXPECT_TRUE(text.ends_with(L" 0 sec")) << text;
  // The same text goes to the failed file's address.
  const auto requests = m_peer->Requests(5);
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_TRUE(requests[4].starts_with("POST /Bin/readme.txt HTTP/1.1\r\nInstallID: ")) << requests[4];
  EXPECT_NE(requests[4].find("\r\nContent-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
  EXPECT_TRUE(requests[4].ends_with("\r\n\r\n" + ToUtf8(text))) << requests[4];
}

TEST_F(Downloads, AFileNotMatchingTheManifestIsRefused) {
  WriteAll(m_install / "Bin" / "Zarvo.exe", "old program");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const wchar_t* error;
  };
  WriteAll(m_server / "Bin" / "extra.txt", "not listed");
  const Case cases[] = {{"wrong digest", {"--mode", "bad-digest", "--only", "Zarvo"}, L"does not match its manifest entry"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_heard.clear();
    Serve(c.args);
    EXPECT_FALSE(Fetch(Loader(), "Bin/Zarvo.exe"));
    EXPECT_EQ(ReadAll(m_install / "Bin" / "Zarvo.exe"), "old program");
    // Exactly one error is expected, so the digest is what fails and not the length or CRC of the
    // order.
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find(c.error), std::wstring::npos) << Errors()[0];
    m_peer.reset();
  }
  // A file the manifest does not list: the manifest was made before it was there.
  Serve();
  auto& loader = Loader();
  std::wstring text;
  loader.GetDefineXML(text);
  WriteAll(m_server / "Bin" / "late.txt", "late");
  m_heard.clear();
  // The order carries the true length and CRC of the new file, so nothing but the missing manifest
  // entry can refuse it.
  EXPECT_FALSE(loader.CreateUpdateUrl(Order("Bin/late.txt")));
  EXPECT_FALSE(Exists(m_install / "Bin" / "late.txt"));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(L"is not in the verified manifest"), std::wstring::npos) << Errors()[0];
}

TEST_F(Downloads, AReplacedFileLeavesItsDatedNameAndBackup) {
  Serve();
  auto& loader = Loader();
  std::wstring text;
  loader.GetDefineXML(text);
  const fs::path backup = m_install / "Update_2024_03_05_07_08_09";
  const fs::path dated = m_install / "Bin" / "readme.txt_01_02_03_04_2023_11_02";

  // Not yet present: no dated name, no backup.
  ASSERT_TRUE(loader.CreateUpdateUrl(Order("Bin/readme.txt"))) << Last();
  EXPECT_FALSE(Exists(dated));
  EXPECT_FALSE(Exists(backup));

  // Present, without the keep-backup flag: dated name only.
  WriteAll(m_install / "Bin" / "readme.txt", "old 1");
  // The order must be built after "old 1" is written, otherwise it would treat the file as new.
  DownloadOrder order = Order("Bin/readme.txt");
  order.keepBackup = false;
  ASSERT_TRUE(loader.CreateUpdateUrl(order)) << Last();
  EXPECT_EQ(ReadAll(dated), "old 1");
  EXPECT_FALSE(Exists(backup));

  // With the flag: the old file and the installed structure go to the run's backup folder.
  WriteAll(m_install / "Bin" / "readme.txt", "old 2");
  ASSERT_TRUE(loader.CreateUpdateUrl(Order("Bin/readme.txt"))) << Last();
  EXPECT_EQ(ReadAll(backup / "Bin" / "readme.txt"), "old 2");
  EXPECT_EQ(ReadAll(backup / "Struct.xml"), "<SoftWare/>");
  // Version and date are the same as in the previous step, so the dated name is the same too and
  // its earlier content is replaced.
  EXPECT_EQ(ReadAll(dated), "old 2");
  // No error so far, which ties the single one counted at the end to the last replacement.
  EXPECT_TRUE(Errors().empty());

  // The same name again in the same run: the backup copy exists, which is reported, and the
  // replacement goes on.
  WriteAll(m_install / "Bin" / "readme.txt", "old 3");
  EXPECT_TRUE(loader.CreateUpdateUrl(Order("Bin/readme.txt")));
  EXPECT_EQ(ReadAll(m_install / "Bin" / "readme.txt"), "read me now");
  // The backup keeps the first file saved in the run, whereas the dated name takes the latest one.
  EXPECT_EQ(ReadAll(backup / "Bin" / "readme.txt"), "old 2");
  EXPECT_EQ(ReadAll(dated), "old 3");
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_TRUE(Errors()[0].starts_with(L"Error copy: ")) << Errors()[0];
}

TEST_F(Downloads, AnErrorTextTooLongToPostIsOnlyLoggedAndTold) {
  Serve();
  auto& loader = Loader();
  const std::wstring address = Url("/Bin/readme.txt");
  const std::wstring longText(1000, L'ж');  // 2000 bytes in UTF-8, and the code's text behind it
  // 1000 letters of 2 bytes and 50 digits make 2050 bytes, too many to post. The message must
  // still reach the callback uncut, with its 1050 characters.
  loader.PutLogErr(longText + L"12345678901234567890123456789012345678901234567890", 0, &address);
  loader.PutLogErr(L"short", 0, &address);
  ASSERT_EQ(Errors().size(), 2u);
  EXPECT_EQ(Errors()[0].size(), 1050u);
  // No description was fetched here, so the one request must be the post of the short text.
  const auto requests = m_peer->Requests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].ends_with("\r\n\r\nshort"));
  EXPECT_NE(m_log->GetLastLines().find(L"WideCharToMultiByte: " + address), std::wstring::npos);
}

TEST_F(Downloads, TheDiagnosticPostNamesTheServiceFolderAndItsFailureIsOnlyLogged) {
  Serve();
  DownloadOptions o;
  o.allowPlainHttp = true;
  daemon::CUpdatePost post(Url("/"), L"/opt/vexo/Renovo/", L"v3.2.0.0 ", o);
  post.SetLog(&*m_log);
  post.PutPost(L"bad config: v3.2.0.0 ", m_guid);
  const auto requests = m_peer->Requests(1);
  ASSERT_EQ(requests.size(), 1u);
  // The post goes to the address it was built with, and its heads differ from the loader's:
  // PathConfig names the service folder and Host has no port. The Content-Length of 21 includes
  // the blank at the end of the version.
  EXPECT_TRUE(requests[0].starts_with("POST / HTTP/1.1\r\nInstallID: 00112233445566778899AABBCCDDEEFF\r\nWindows: "))
      << requests[0];
  EXPECT_NE(requests[0].find("\r\nPathConfig: /opt/vexo/Renovo/\r\nContent-Type: text/plain; charset=utf-8\r\n"
                             "User-Agent: Renovo v3.2.0.0 \r\nHost: 127.0.0.1\r\nContent-Length: 21\r\n\r\n"
                             "bad config: v3.2.0.0 "),
            std::string::npos)
      << requests[0];

  m_peer.reset();
  // With the server gone the connection fails; PutPost must return normally and leave only a log
  // entry.
  post.PutPost(L"again", m_guid);
  EXPECT_NE(m_log->GetLastLines().find(L"CRenovo::PutPost connect 127.0.0.1"), std::wstring::npos);
}

TEST_F(Downloads, HttpsIsVerifiedAndPlainHttpRefusedUnlessAllowed) {
  Serve({}, "maker.pem", true);
  std::wstring text;
  Loader().GetDefineXML(text);
  EXPECT_EQ(text, kDescription);
  EXPECT_TRUE(Fetch(*m_loader, "Bin/Zarvo.exe")) << Last();
  EXPECT_EQ(ReadAll(m_install / "Bin" / "Zarvo.exe"), ReadAll(m_server / "Bin" / "Zarvo.exe"));

  // A CA the server's certificate does not chain to.
  auto untrusted = TlsClientContext::Make(*g_keys / "server.pem");
  DownloadOptions o;
  // Since tls is set, Loader does not put its own context in place of this one.
  o.tls = untrusted.get();
  std::wstring none;
  EXPECT_THROW(Loader(o).GetDefineXML(none), ErrorUPD);

  m_peer.reset();
  Serve();
  DownloadOptions plain;
  plain.allowPlainHttp = false;
  // Without this, Loader would allow plain HTTP on its own. The flag is lowered right after the
  // call so that Url gives http again, and SetIdentity then replaces the https address that Loader
  // had set.
  m_tlsServer = true;  // the loader's default, as in production
  auto& strict = Loader(plain);
  m_tlsServer = false;
  strict.SetIdentity(m_guid, L"v3.2.0.0 ", L"/", OleDate::Now(), Url("/Soft.xml"));
  try {
    strict.GetDefineXML(none);
    ADD_FAILURE() << "plain HTTP was used";
  } catch (const ErrorUPD& e) {
    EXPECT_TRUE(e.Text().starts_with(L"Plain HTTP refused: ")) << e.Text();
  }
  // The refusal must come before anything is sent, so the server has heard no request.
  EXPECT_TRUE(m_peer->Requests().empty());
}

}  // namespace
}  // namespace vexo::renovo
