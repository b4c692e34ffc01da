/*
 * Checks the functions around the service's POST with tables of cases: taking a URL apart,
 * building the request, masking it for the log and judging the answer. No socket is involved. The
 * loops share their expectation lines, so SCOPED_TRACE puts the case's name on a failure.
 */
#include "common/link/http/ServiceHttp.h"

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

TEST(ParseServiceUrl, TakesSchemeHostPortAndPathWithTheSchemesDefaultPort) {
  struct Case {
    const char* name;
    const wchar_t* url;
    bool tls;
    const char* host;
    std::uint16_t port;
    const char* path;
  };
  // The scheme is matched in any case while the host keeps its capitals, a query stays part of the
  // path, and Cyrillic goes out as plain UTF-8 bytes, not percent-encoded.
  const Case cases[] = {
      {"https with a path and no port", L"https://service.example/api/request", true, "service.example", 443,
       "/api/request"},
      {"http without path and port", L"http://service.example", false, "service.example", 80, "/"},
      {"port and query kept", L"http://10.0.0.5:8080/in?lift=5", false, "10.0.0.5", 8080, "/in?lift=5"},
      {"scheme in capitals", L"HTTPS://Host-1.example:8443/", true, "Host-1.example", 8443, "/"},
      {"highest port", L"http://h:65535/x", false, "h", 65535, "/x"},
      {"path in Cyrillic sent as UTF-8", L"http://h/заявка", false, "h", 80,
       "/\xD0\xB7\xD0\xB0\xD1\x8F\xD0\xB2\xD0\xBA\xD0\xB0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ServiceTarget t = ParseServiceUrl(c.url);
    EXPECT_EQ(t.tls, c.tls);
    EXPECT_EQ(t.host, c.host);
    EXPECT_EQ(t.port, c.port);
    EXPECT_EQ(t.path, c.path);
  }
}

TEST(ParseServiceUrl, RefusesOtherSchemesAndWhatDoesNotParse) {
  // The table below compares by text, so two equal or empty strings would hide a wrong number;
  // pinning both texts first rules that out.
  EXPECT_EQ(StrFromRes(34270), L"http и https - допустимые протоколы в URL адресе системы обработки заявок");
  EXPECT_EQ(StrFromRes(34271), L"Недопустимый формат URL адреса системы обработки заявок");
  struct Case {
    const char* name;
    const wchar_t* url;
    std::uint32_t want;
  };
  const Case cases[] = {
      {"ftp", L"ftp://files.example/x", 34270},
      {"https misspelt", L"htps://h/", 34270},
      {"empty", L"", 34271},
      {"no scheme", L"service.example/request", 34271},
      {"empty scheme", L"://h/", 34271},
      {"nothing after the scheme", L"http://", 34271},
      {"empty host", L"http:///request", 34271},
      {"empty port", L"http://h:/", 34271},
      {"port 0", L"http://h:0/", 34271},
      {"port too high", L"http://h:65536/", 34271},
      {"port with letters", L"http://h:80x/", 34271},
      {"user information", L"http://user:secret@h/", 34271},
      {"blank in the host", L"http://my host/", 34271},
      {"blank in the path", L"http://h/a b", 34271},
      {"line break in the path", L"http://h/a\r\nX-Injected: 1", 34271},
      {"bad host before a bad scheme", L"ftp://a b/", 34271},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseServiceUrl(c.url);
      // Reached only when nothing was thrown; without it an accepted URL would pass unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const ErrorXML& e) {
      EXPECT_EQ(e.Text(), StrFromRes(c.want));
      EXPECT_EQ(e.Code(), 0u);
    }
  }
}

TEST(BuildServiceRequest, HeadCountsTheBodysUtf8Bytes) {
  const ServiceTarget t = ParseServiceUrl(L"https://service.example/api");
  // Six Cyrillic letters of two bytes each and three ASCII characters.
  const std::string body = "<\xD0\x97\xD0\xB0\xD1\x8F\xD0\xB2\xD0\xBA\xD0\xB0/>";
  // Six letters of two bytes and three of one make 15; counting characters would give 9.
  ASSERT_EQ(body.size(), 15u);
  EXPECT_EQ(BuildServiceRequest(t, body),
            "POST /api HTTP/1.1\r\nHost: service.example\r\nContent-Type: text/xml; charset=utf-8\r\n"
            "Content-Length: 15\r\nConnection: keep-alive\r\nCache-Control: no-cache\r\n\r\n" +
                body);
  EXPECT_TRUE(
      BuildServiceRequest(ParseServiceUrl(L"http://h"), "").starts_with("POST / HTTP/1.1\r\nHost: h\r\n"));
}

TEST(MaskedForLog, HidesTheValueOfEveryPasswordAttributeAndNothingElse) {
  struct Case {
    const char* name;
    std::string request, logged;
  };
  // A value is replaced up to its closing quote by three stars whatever its length, so not even an
  // empty one shows. Text like Pass="y" inside another attribute's quotes stays, while Passage is
  // masked because its name holds "pass", and so is Pass="t" in an element's text.
  const Case cases[] = {
      {"Pass", "<Root User=\"u\" Pass=\"s3cr&amp;t\"/>", "<Root User=\"u\" Pass=\"***\"/>"},
      {"any case, single quotes, blanks", "<U PassWd = 'x y' sippasswd=\"z\"/>", "<U PassWd = '***' sippasswd=\"***\"/>"},
      {"an empty one", "<U Pass=\"\" A=\"1\"/>", "<U Pass=\"***\" A=\"1\"/>"},
      {"a value that looks like one", "<U Note=\"Pass=&quot;x\" B='Pass=\"y\"'/>", "<U Note=\"Pass=&quot;x\" B='Pass=\"y\"'/>"},
      {"the head and other texts", "POST / HTTP/1.1\r\nHost: h\r\n\r\n<R Passage=\"long\">Pass=\"t\"</R>",
       "POST / HTTP/1.1\r\nHost: h\r\n\r\n<R Passage=\"***\">Pass=\"***\"</R>"},
      {"no attribute", "<R/>", "<R/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MaskedForLog(c.request), c.logged);
  }
}

TEST(AcceptServiceAnswer, AcceptsOnlyAStatusLineOf200) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> answer;
    bool want;
  };
  // The second piece must be exactly "200": two blanks make it empty, and "2000" is a different
  // text. The zero-byte cases pass a length of 16 because a plain literal would end at the zero.
  // The last one is written as two literals, since "\0" followed by "00" would be read as one
  // octal escape; cut at the zero it leaves "HTTP/1.1 2".
  const Case cases[] = {
      {"HTTP/1.1 200 OK", Bytes("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), true},
      {"lower case, no reason", Bytes("http/1.0 200\r\n\r\n"), true},
      {"no line end", Bytes("HTTP/1.1 200 OK"), true},
      {"201", Bytes("HTTP/1.1 201 Created\r\n\r\n"), false},
      {"500", Bytes("HTTP/1.1 500 Internal Server Error\r\n\r\n"), false},
      {"empty", {}, false},
      {"only zero bytes", std::vector<std::uint8_t>(2048, 0), false},
      {"binary", {0x16, 0x03, 0x01, 0x00, 0xC8, 0xFF, 0x0A}, false},
      {"HTTP alone", Bytes("HTTP\r\n"), false},
      {"shorter than HTTP", Bytes("HTT"), false},
      {"not at the start", Bytes("XHTTP/1.1 200 OK\r\n"), false},
      {"two blanks", Bytes("HTTP/1.1  200 OK\r\n"), false},
      {"2000", Bytes("HTTP/1.1 2000\r\n"), false},
      {"empty first line", Bytes("\r\nHTTP/1.1 200 OK\r\n"), false},
      {"zero byte before", Bytes(std::string_view("\0HTTP/1.1 200 OK", 16)), false},
      {"zero byte inside",
       Bytes(std::string_view("HTTP/1.1 2\0"
                              "00 OK",
                              16)),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AcceptServiceAnswer(c.answer), c.want);
  }
  // A buffer filled to its end without a zero byte is read to its end and no further.
  std::vector<std::uint8_t> full = Bytes("HTTP/1.1 200 OK ");
  // The letters go in behind the trailing blank, so "200" stays a piece of its own.
  full.resize(2048, 'x');
  EXPECT_TRUE(AcceptServiceAnswer(full));
}
