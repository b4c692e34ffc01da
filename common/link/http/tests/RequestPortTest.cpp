/*
 * Runs the request port against real local peers and checks the result, the state the port is left
 * in, the main log and the error messages shown. HttpPeer is a separate process that prints what
 * it received; PiecewiseService is a thread inside the test that controls how the answer is cut
 * into sends. A test points the port at a peer with SetUrl, sends a document with SendRequest and
 * then reads the outcome. Shown messages gather over a whole test, so the tables compare with the
 * count before each case.
 */
#include "common/link/http/RequestPort.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "common/link/http/tests/PortTestSupport.h"
#include "platform/text/Text.h"

using namespace porttest;

namespace {

// A service on 127.0.0.1 that reads one request and answers with the pieces, each sent on its
// own after a pause, then keeps the connection until the client ends it.
class PiecewiseService {
 public:
  // Listening starts before the thread does, on port 0 so that the system picks a free one. Port()
  // is therefore valid as soon as the object exists, and a client that connects early waits in the
  // backlog.
  PiecewiseService(std::vector<std::string> pieces, std::chrono::milliseconds pause) {
    EXPECT_FALSE(m_listener.Listen(vexo::SockAddrV4::Loopback(0)).Failed());
    m_thread = std::thread([this, pieces = std::move(pieces), pause] { Serve(pieces, pause); });
  }
  ~PiecewiseService() {
    m_listener.Close();
    // The thread works on this object's listener, so it must end before the members go; destroying
    // a joinable std::thread would also end the program.
    m_thread.join();
  }
  std::wstring Port() const { return std::to_wstring(m_listener.LocalAddress()->Port()); }

 private:
  void Serve(const std::vector<std::string>& pieces, std::chrono::milliseconds pause) {
    auto client = m_listener.Accept(20s);
    if (!client) return;
    std::string got;
    std::uint8_t buf[4096];
    // One receive may bring only part of the request, so the answer waits until the announced
    // length of the body is in.
    while (WholeRequest(got) == 0) {
      const auto n = client->Receive(buf, 20s);
      if (!n || *n == 0) return;
      got.append(reinterpret_cast<const char*>(buf), *n);
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(pause);  // so that each piece is a read of its own
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(pieces[i].data());
      if (client->SendAll(std::span(bytes, pieces[i].size()), 5s).Failed()) return;
    }
    // Closing here would end the client's read for it; holding on makes the client decide by
    // itself when it has enough of the answer.
    for (;;) {
      const auto n = client->Receive(buf, 20s);
      if (!n || *n == 0) return;
    }
  }

  vexo::TcpListener m_listener;
  std::thread m_thread;
};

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
  // The Cyrillic text makes the byte count differ from the character count, so a Content-Length
  // taken from the wide string would fail the comparison below.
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

// The service gets the request whole; the main log shows it without its password.
TEST_F(RequestPortTest, TheMainLogShowsTheRequestWithItsPasswordMasked) {
  HttpPeer peer({"--status", "HTTP/1.1 200 OK"});
  const std::wstring xml = L"<Request User=\"oper\" Pass=\"Тайна-42\"/>";
  ASSERT_TRUE(Exchange(peer, xml));
  // A missing REQUEST line becomes an empty string, in which the search finds nothing, so that
  // counts as a failure too.
  EXPECT_NE(AwaitLine(peer, "REQUEST ").value_or("").find(Hex(vexo::ToUtf8(xml))), std::string::npos);
  std::string all;
  for (const auto& line : MainLog()) all += line + "\n";
  EXPECT_EQ(all.find(vexo::ToUtf8(L"Тайна-42")), std::string::npos) << all;
  EXPECT_NE(all.find("<Request User=\"oper\" Pass=\"***\"/>"), std::string::npos) << all;
}

TEST_F(RequestPortTest, JudgesTheAnswerByItsStatusLine) {
  // Here the padding follows a complete status line, while the 3000 letters below push the status
  // into the second line. Only the first line is judged, so one is accepted and the other refused.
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
    // m_shown is not emptied between cases; the messages past this count are the ones this case
    // added.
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

TEST_F(RequestPortTest, AStatusLineInPiecesIsJudgedWhole) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    bool want;
  };
  // The cuts fall inside the version, before the reason, inside the line end and inside the code.
  // Judging the first read alone would refuse the first case, since "HTTP/1." holds no status yet.
  const Case cases[] = {
      {"200 in three pieces", {"HTTP/1.", "1 200", " OK\r\nContent-Length: 0\r\n\r\n"}, true},
      {"the line end alone", {"HTTP/1.1 200 OK", "\r", "\n\r\n"}, true},
      {"500 in pieces", {"HTTP/1.1 5", "00 Internal Server Error\r\n\r\n"}, false},
      // The answer's time-out ends the read; what came by then is judged.
      {"a line that does not end", {"HTTP/1.1 200 OK"}, true},
  };
  // Three pieces take two pauses, 300 ms in all, well inside this limit; only the line that does
  // not end has to wait it out.
  m_port->SetAnswerTimeout(1500ms);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t shownBefore = m_shown.Texts().size();
    PiecewiseService service(c.pieces, 150ms);
    m_port->SetUrl(L"http://127.0.0.1:" + service.Port() + L"/service");
    EXPECT_EQ(m_port->SendRequest(L"<Request/>"), c.want);
    EXPECT_FALSE(m_port->IsOpen());
    EXPECT_EQ(m_shown.Texts().size(), shownBefore + (c.want ? 0 : 1));
  }
  EXPECT_TRUE(Logged("Receive:HTTP/1.1 200 OK\r"));
  // Even the case that ran into the time-out had received bytes, so it does not count as no
  // answer.
  EXPECT_FALSE(Logged("RequestPort not answer"));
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
  // The abort must find the exchange waiting for its answer; the peer's REQUEST line shows that
  // the request has arrived.
  ASSERT_TRUE(AwaitLine(silent, "REQUEST "));
  m_port->Shutdown();
  // Ten seconds is well under the 30 of the answer wait, so an exchange that is ready by then was
  // ended by the Shutdown and not by its time-out.
  ASSERT_EQ(exchange.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(exchange.get());
  EXPECT_TRUE(AwaitLine(silent, "CLOSED"));
  EXPECT_FALSE(m_port->IsOpen());

  HttpPeer ok({"--status", "HTTP/1.1 200 OK"});
  EXPECT_TRUE(Exchange(ok));
  // An abort is told apart from a silent service: the refusal is shown, but the line about a
  // missing answer is not logged.
  EXPECT_FALSE(Logged("RequestPort not answer (Rec())"));
  EXPECT_EQ(m_shown.Texts(), std::vector<std::wstring>{L"RequestPort Answer not 200 OK"});
}

TEST_F(RequestPortTest, FailuresBeforeTheAnswerAreReportedAndLeaveThePortIdle) {
  vexo::TcpListener listening;  // accepts into its backlog, never answers
  ASSERT_FALSE(listening.Listen(vexo::SockAddrV4::Loopback(0)).Failed());
  const std::wstring open = std::to_wstring(listening.LocalAddress()->Port());
  vexo::TcpListener gone;
  // Listening once and closing again yields a port number on which nothing listens any more, for
  // the refused connection.
  ASSERT_FALSE(gone.Listen(vexo::SockAddrV4::Loopback(0)).Failed());
  const std::wstring closed = std::to_wstring(gone.LocalAddress()->Port());
  gone.Close();
  struct Case {
    const char* name;
    std::wstring url;
    std::wstring shown;
  };
  // The https case relies on the fixture giving the port no TLS context. 10061 is Winsock's number
  // for a refused connection, 0x274d in hexadecimal; the text after it is left open, hence the
  // comparison by prefix below.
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
    // Stops the test before back() is called on a list that may be empty.
    ASSERT_EQ(shown.size(), before + 1);
    EXPECT_TRUE(shown.back().starts_with(c.shown)) << vexo::ToUtf8(shown.back());
  }
  // Only the two URLs that parsed got as far as a request.
  const auto log = MainLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Send:POST / HTTP/1.1\r"), 2);
}
