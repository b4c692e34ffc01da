#include "common/link/http/RequestPort.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "common/link/http/tests/PortTestSupport.h"
#include "platform/text/Text.h"

using namespace porttest;

namespace {

class RequestPortTest : public PortFixture {
 protected:
  // Starts the double, points the port at it and runs one exchange.
  bool Exchange(HttpPeer& peer, std::wstring_view xml = L"<Request/>") {
    m_port->SetUrl(L"http://127.0.0.1:" + peer.Port() + L"/service/request");
    return m_port->SendRequest(xml);
  }
};

}  // namespace

TEST_F(RequestPortTest, PostsTheDocumentInUtf8AndAcceptsStatus200) {
  HttpPeer peer({"--status", "HTTP/1.1 200 OK"});
  const std::wstring xml = L"<?xml version=\"1.0\"?>\r\n<Заявка Причина=\"Застревание\"/>";
  ASSERT_TRUE(Exchange(peer, xml));
  EXPECT_FALSE(m_port->IsOpen());
  const std::string body = vexo::ToUtf8(xml);
  const std::string head =
      "POST /service/request HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: text/xml; charset=utf-8\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\nConnection: keep-alive\r\nCache-Control: no-cache\r\n\r\n";
  EXPECT_EQ(AwaitLine(peer, "REQUEST "), Hex(head + body));
  EXPECT_TRUE(AwaitLine(peer, "CLOSED"));
  const auto log = MainLog();
  EXPECT_EQ(log.front(), "Send:POST /service/request HTTP/1.1\r");
  EXPECT_NE(std::find(log.begin(), log.end(), "Receive:HTTP/1.1 200 OK\r"), log.end());
  EXPECT_TRUE(m_shown.Texts().empty());
}

TEST_F(RequestPortTest, JudgesTheAnswerByItsStatusLine) {
  const std::string longAnswer = "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(5000, 'a') + "\r\n\r\n";
  const std::string lateStatus = std::string(3000, 'x') + "\r\nHTTP/1.1 200 OK\r\n\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> peerArgs;
    bool want;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK", {"--status", "HTTP/1.1 200 OK"}, true},
      {"http/1.0 200", {"--status", "http/1.0 200"}, true},
      {"201", {"--status", "HTTP/1.1 201 Created"}, false},
      {"500", {"--status", "HTTP/1.1 500 Internal Server Error"}, false},
      {"binary", {"--answer-hex", "1603010200C8FF0A0D0A"}, false},
      {"closed without a byte", {"--answer-hex", "", "--close"}, false},
      {"longer than the buffer, status first", {"--answer-hex", Hex(longAnswer)}, true},
      {"longer than the buffer, status past it", {"--answer-hex", Hex(lateStatus)}, false},
  };
  // One port for all: each exchange leaves it idle for the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t shownBefore = m_shown.Texts().size();
    HttpPeer peer(c.peerArgs);
    EXPECT_EQ(Exchange(peer), c.want);
    EXPECT_FALSE(m_port->IsOpen());
    const auto shown = m_shown.Texts();
    const std::vector<std::wstring> added(shown.begin() + std::ptrdiff_t(shownBefore), shown.end());
    EXPECT_EQ(added, c.want ? std::vector<std::wstring>{}
                            : std::vector<std::wstring>{L"RequestPort Answer not 200 OK"});
    EXPECT_TRUE(AwaitLine(peer, "CLOSED"));
  }
}

TEST_F(RequestPortTest, SilenceEndsAfterTheAnswerTimeOutAndShutsTheConnection) {
  HttpPeer peer({"--silent"});
  m_port->SetAnswerTimeout(200ms);
  EXPECT_FALSE(Exchange(peer));
  EXPECT_FALSE(m_port->IsOpen());
  EXPECT_TRUE(AwaitLine(peer, "CLOSED"));
  EXPECT_TRUE(Logged("RequestPort not answer (Rec())"));
  EXPECT_TRUE(Logged("RequestPort Answer not 200 OK"));
  // The read that the time-out ended is no failure of its own.
  EXPECT_EQ(m_shown.Texts(), std::vector<std::wstring>{L"RequestPort Answer not 200 OK"});
}

TEST_F(RequestPortTest, AbortShutsTheSocketAndThePortServesTheNextExchange) {
  HttpPeer silent({"--silent"});
  m_port->SetUrl(L"http://127.0.0.1:" + silent.Port() + L"/");
  // The full 30-second wait: only the abort can end the exchange early.
  auto exchange = std::async(std::launch::async, [&] { return m_port->SendRequest(L"<Request/>"); });
  ASSERT_TRUE(AwaitLine(silent, "REQUEST "));
  m_port->Shutdown();
  ASSERT_EQ(exchange.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(exchange.get());
  EXPECT_TRUE(AwaitLine(silent, "CLOSED"));
  EXPECT_FALSE(m_port->IsOpen());

  HttpPeer ok({"--status", "HTTP/1.1 200 OK"});
  EXPECT_TRUE(Exchange(ok));
  EXPECT_FALSE(Logged("RequestPort not answer (Rec())"));
  EXPECT_EQ(m_shown.Texts(), std::vector<std::wstring>{L"RequestPort Answer not 200 OK"});
}

TEST_F(RequestPortTest, FailuresBeforeTheAnswerAreReportedAndLeaveThePortIdle) {
  vexo::TcpListener listening;  // accepts into its backlog, never answers
  ASSERT_FALSE(listening.Listen(vexo::SockAddrV4::Loopback(0)).Failed());
  const std::wstring open = std::to_wstring(listening.LocalAddress()->Port());
  vexo::TcpListener gone;
  ASSERT_FALSE(gone.Listen(vexo::SockAddrV4::Loopback(0)).Failed());
  const std::wstring closed = std::to_wstring(gone.LocalAddress()->Port());
  gone.Close();
  struct Case {
    const char* name;
    std::wstring url;
    std::wstring shown;
  };
  const Case cases[] = {
      {"other scheme", L"ftp://127.0.0.1/x", L"RequestPort " + StrFromRes(34270)},
      {"does not parse", L"127.0.0.1/x", L"RequestPort " + StrFromRes(34271)},
      {"nothing listens", L"http://127.0.0.1:" + closed + L"/", L"RequestPort connect(): 10061 (0x274d) - "},
      {"https without a TLS context", L"https://127.0.0.1:" + open + L"/", L"RequestPort m_pCTX == 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = m_shown.Texts().size();
    m_port->SetUrl(c.url);
    EXPECT_FALSE(m_port->SendRequest(L"<Request/>"));
    EXPECT_FALSE(m_port->IsOpen());
    const auto shown = m_shown.Texts();
    ASSERT_EQ(shown.size(), before + 1);
    EXPECT_TRUE(shown.back().starts_with(c.shown)) << vexo::ToUtf8(shown.back());
  }
  // Only the two URLs that parsed got as far as a request.
  const auto log = MainLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Send:POST / HTTP/1.1\r"), 2);
}
