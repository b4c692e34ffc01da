/*
 * Checks the text side of the update service's HTTP exchange by direct calls on literal input,
 * with no connection opened. The tests follow a request's course: an address is split, a file's
 * path is chosen, the heads are built, their size is limited, and the answer's head is parsed.
 * Whole heads are compared as exact strings, so a moved line or a lost blank fails. The table
 * tests name the current row through SCOPED_TRACE, and no state passes from one test to another.
 */
#include "update/service/UpdateHttp.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo::renovo {
namespace {

// The span only views the string's storage, so the string must outlive it; the test table below
// does.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(UpdateHttp, CracksAddressesAndDropsTheQuery) {
  struct Case {
    const char* name;
    const wchar_t* address;
    bool ok;
    bool tls;
    const wchar_t* host;
    std::uint16_t port;
    const wchar_t* path;
  };
  // Refused rows carry an empty host and path and port 0 merely to fill the struct. Port 65536 is
  // one more than a 16-bit port can hold.
  const Case cases[] = {
      {"no port", L"http://update.example/soft/Soft.xml", true, false, L"update.example", 80, L"/soft/Soft.xml"},
      {"https default", L"HTTPS://h/x", true, true, L"h", 443, L"/x"},
      {"port and query", L"http://h:81/Soft.xml?beta=1#top", true, false, L"h", 81, L"/Soft.xml"},
      {"no path", L"http://h:8080", true, false, L"h", 8080, L"/"},
      {"other scheme", L"ftp://h/x", false, false, L"", 0, L""},
      {"port 0", L"http://h:0/x", false, false, L"", 0, L""},
      {"port too big", L"http://h:65536/x", false, false, L"", 0, L""},
      {"blank in path", L"http://h/a b", false, false, L"", 0, L""},
      {"line end smuggled", L"http://h/a\r\nX: 1", false, false, L"", 0, L""},
      {"user info", L"http://u@h/x", false, false, L"", 0, L""},
      {"empty host", L"http:///x", false, false, L"", 0, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto url = CrackUrl(c.address);
    // A mismatch here ends the whole test, not just this row, so the fields below are never read
    // from an empty result.
    ASSERT_EQ(url.has_value(), c.ok);
    if (!url) continue;
    EXPECT_EQ(url->tls, c.tls);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->path, c.path);
  }
}

TEST(UpdateHttp, ProgramsAndLibrariesAreAskedEnciphered) {
  struct Case {
    const wchar_t* path;
    const wchar_t* asked;
    bool enciphered;
  };
  // The extension matches in any case and its replacement is lower case. Only the last extension
  // counts, so /x.exe.bak stays as it is, and so does a bare .exe with no name before it.
  const Case cases[] = {{L"/Bin/Zarvo.exe", L"/Bin/Zarvo.tet", true}, {L"/Bin/Tool.DLL", L"/Bin/Tool.tdt", true},
                        {L"/a.Exe", L"/a.tet", true},                  {L".exe", L".exe", false},
                        {L"/Bin/readme.txt", L"/Bin/readme.txt", false}, {L"/x.exe.bak", L"/x.exe.bak", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
    // Starts as the opposite of the expected value, so a call that left the flag unwritten would
    // fail in either direction.
    bool enciphered = !c.enciphered;
    EXPECT_EQ(FileRequestPath(c.path, enciphered), c.asked);
    EXPECT_EQ(enciphered, c.enciphered);
  }
}

TEST(UpdateHttp, HeadsCarryTheirLinesInOrder) {
  RequestIds ids;
  ids.installId = L"00112233445566778899AABBCCDDEEFF";
  ids.rootPath = L"/opt/vexo/";
  // The trailing blank is part of the version and must reach the User-Agent line, just before its
  // line end.
  ids.version = L"v3.2.0.0 ";
  ids.windows = {6, 1, 0};
  ids.bias = -180;
  ids.now = OleDate::FromParts(2024, 3, 5, 7, 8, 9);
  EXPECT_EQ(DefineRequestHead(L"/Soft.xml", L"h:80", ids),
            L"GET /Soft.xml HTTP/1.1\r\nInstallID: 00112233445566778899AABBCCDDEEFF\r\nCliDate: 05.03.2024 07:08:09\r\n"
            L"Bias: -180\r\nWindows: 6.1(0)\r\nRootPath: /opt/vexo/\r\nUser-Agent: Renovo v3.2.0.0 \r\nHost: h:80\r\n\r\n");
  FileRequest file;
  file.Len = 29;
  // Above 2147483647, so a head that printed the CRC as a signed 32-bit number would show
  // -294967296 and fail.
  file.CRC = 4000000000u;
  file.entryDate = OleDate::FromParts(2024, 2, 1, 10);
  const std::wstring missing = FileRequestHead(L"/a.tet", L"h:81", ids, file);
  EXPECT_EQ(missing,
            L"GET /a.tet HTTP/1.1\r\nInstallID: 00112233445566778899AABBCCDDEEFF\r\nFileLen: 29\r\nFileCRC: 4000000000\r\n"
            L"FileDate: 01.02.2024 10:00:00\r\nCliDate: 05.03.2024 07:08:09\r\nWindows: 6.1(0)\r\nBias: -180\r\n"
            L"RootPath: /opt/vexo/\r\nUser-Agent: Renovo v3.2.0.0 \r\nHost: h:81\r\n\r\n");
  file.exists = true;
  file.version = {1, 2, 300, 4};
  file.installedDate = OleDate::Invalid();
  // An installed date that is not valid leaves out its whole line; the version stays.
  const std::wstring present = FileRequestHead(L"/a.tet", L"h:81", ids, file);
  // The searched text runs from FileDate through the start of CliDate, which proves that nothing
  // stands between the version line and CliDate.
  EXPECT_NE(present.find(L"\r\nFileDate: 01.02.2024 10:00:00\r\nExistFileVersion: 1.2.300.4\r\nCliDate: "),
            std::wstring::npos);
  EXPECT_EQ(present.find(L"ExistFileDate"), std::wstring::npos);
  EXPECT_EQ(ErrorPostHead(L"/a.exe", L"h:81", ids, 12),
            L"POST /a.exe HTTP/1.1\r\nInstallID: 00112233445566778899AABBCCDDEEFF\r\nWindows: 6.1(0)\r\n"
            L"RootPath: /opt/vexo/\r\nContent-Type: text/plain; charset=utf-8\r\nUser-Agent: Renovo v3.2.0.0 \r\n"
            L"Host: h:81\r\nContent-Length: 12\r\n\r\n");
}

TEST(UpdateHttp, ARequestTooLongIsRefusedNotCut) {
  // 4000 + 95 = 4095 bytes, exactly the limit, still passes; one byte more yields no request at
  // all.
  EXPECT_EQ(RequestBytes(std::wstring(4000, L'a'), std::string(95, 'b'))->size(), kRequestMax);
  EXPECT_FALSE(RequestBytes(std::wstring(4000, L'a'), std::string(96, 'b')));
  // Both texts have 1024 characters, so the limit must count encoded bytes: in UTF-8 this one
  // takes 1023 * 2 + 1 = 2047, the refused one 2048.
  EXPECT_TRUE(PostText(std::wstring(1023, L'ж') + L"a"));
  EXPECT_FALSE(PostText(std::wstring(1024, L'ж')));
}

TEST(UpdateHttp, KernelReleaseGivesTheWindowsLine) {
  // The parentheses keep the preprocessor from splitting the macro's arguments at the commas
  // inside the braces.
  EXPECT_EQ(ParseKernelRelease("6.1.0-18-amd64"), (std::array<int, 3>{6, 1, 0}));
  EXPECT_EQ(ParseKernelRelease("5.15"), (std::array<int, 3>{5, 15, 0}));
  EXPECT_EQ(ParseKernelRelease("weird"), (std::array<int, 3>{0, 0, 0}));
}

TEST(UpdateHttp, AnswerHeadsAreCheckedWithinTheBytesReceived) {
  const std::string ok = "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\n";
  struct Case {
    const char* name;
    std::string answer;
    const wchar_t* error;
    std::int64_t length;
    std::size_t bodyStart;
  };
  // A row with a null error must be accepted. The shared start is 39 bytes long, and
  // "Content-Length: 5" with its two line ends adds 21, so the first body starts at 60.
  const Case cases[] = {
      {"plain", ok + "Content-Length: 5\r\n\r\nhello", nullptr, 5, 60},
      {"leading zeros and blanks", ok + "Content-Length:   00042\r\n\r\n", nullptr, 42, 66},
      {"HTTP/1.0", "HTTP/1.0 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: 5\r\n\r\n", L"no find HTTP/1.1 in header", 0, 0},
      {"redirect", "HTTP/1.1 302 Found\r\nAccept-Ranges: bytes\r\nContent-Length: 5\r\n\r\n", L"no find HTTP/1.1 in header", 0, 0},
      {"no ranges", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", L"no find Accept-Ranges: bytes in header", 0, 0},
      {"lower-case length", ok + "content-length: 5\r\n\r\n", L"no find Content-Length in header", 0, 0},
      {"length 0", ok + "Content-Length: 0\r\n\r\n", L"bad len in Content-Length", 0, 0},
      {"length not a number", ok + "Content-Length: x\r\n\r\n", L"bad len in Content-Length", 0, 0},
      {"length past 31 bits", ok + "Content-Length: 99999999999999999999\r\n\r\n", L"bad len in Content-Length", 0, 0},
      {"length over the limit", ok + "Content-Length: 1001\r\n\r\n", L"Content-Length over the limit", 0, 0},
      {"length cut at the end", ok + "Content-Length: ", L"bad len in Content-Length", 0, 0},
      {"no blank line", ok + "Content-Length: 5\r\n", L"no find end header", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second argument is the largest length accepted here, which is why the row with 1001 is
    // refused.
    const HeadCheck check = CheckAnswerHead(Bytes(c.answer), 1000);
    if (c.error) {
      EXPECT_FALSE(check.head);
      EXPECT_STREQ(check.error, c.error);
      continue;
    }
    // The streamed message is evaluated only on failure, so the error text is not read for an
    // accepted head.
    ASSERT_TRUE(check.head) << testing::PrintToString(std::wstring(check.error));
    EXPECT_EQ(check.head->length, c.length);
    EXPECT_EQ(check.head->bodyStart, c.bodyStart);
  }
  // With the flag set, 13 rounds up to 16 while 16 stays 16, so an exact multiple gains no extra
  // block.
  EXPECT_EQ(ExpectedCount(13, true), 16);
  EXPECT_EQ(ExpectedCount(16, true), 16);
  EXPECT_EQ(ExpectedCount(13, false), 13);
}

}  // namespace
}  // namespace vexo::renovo
