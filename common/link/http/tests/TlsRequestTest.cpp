/*
 * Drives a port's HTTPS requests against TLS peers on the loopback address and checks the result,
 * the log texts and the error boxes. The suite makes its certificates once and shares them through
 * g_certs. A test first picks the trusted CA with Trust, then brings up a peer, then sends the
 * request. With the openssl program as peer the request runs on a second thread, so that the test
 * thread can read what arrived and type the answer. The in-process service covers what that
 * program's line input cannot: an answer cut into chosen TLS records.
 */
#include "common/link/http/RequestPort.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "common/link/http/TlsClientContext.h"
#include "common/link/http/detail/SocketBio.h"
#include "common/link/http/tests/PortTestSupport.h"
#include "common/link/testsupport/OpensslRun.h"
#include "platform/environment/Environment.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"

using namespace porttest;
using vexo::test::FindOpenssl;
using vexo::test::RunOpenssl;
namespace fs = std::filesystem;

namespace {

// Two CAs and server certificates signed by the first: one for "localhost", one for another name.
struct Certificates {
  vexo::test::TempDir dir;
  fs::path Path(const char* name) const { return dir / name; }

  // Writes base.key and a self-signed base.pem. "-nodes" leaves the key without a passphrase, so
  // MakeServer can sign with it unattended; CA:TRUE and keyCertSign are what permit the
  // certificate to sign others.
  bool MakeCa(const char* name, const char* cn) const {
    const std::string base = (dir / name).string();
    return RunOpenssl({"req",
                       "-x509",
                       "-new",
                       "-newkey",
                       "ec",
                       "-pkeyopt",
                       "ec_paramgen_curve:P-256",
                       "-nodes",
                       "-keyout",
                       base + ".key",
                       "-out",
                       base + ".pem",
                       "-subj",
                       std::string("/CN=") + cn,
                       "-days",
                       "2",
                       "-addext",
                       "basicConstraints=critical,CA:TRUE",
                       "-addext",
                       "keyUsage=critical,keyCertSign"},
                      base + ".pem");
  }
  // Makes a key and a signing request, then lets the CA sign it, so MakeCa must have run for that
  // CA. The && keeps the signing from starting without a request.
  bool MakeServer(const char* name, const char* host, const char* ca) const {
    const std::string base = (dir / name).string();
    const std::string caBase = (dir / ca).string();
    // The host name goes in through this file because "x509 -req" does not by default copy
    // extensions from the request. The temporary stream closes at the end of the statement, so the
    // text is on disk before openssl reads it.
    std::ofstream(base + ".ext") << "subjectAltName=DNS:" << host << "\n";
    return RunOpenssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                       "-keyout", base + ".key", "-out", base + ".csr", "-subj", std::string("/CN=") + host},
                      base + ".csr") &&
           RunOpenssl(
               {"x509", "-req", "-in", base + ".csr", "-CA", caBase + ".pem", "-CAkey", caBase + ".key",
                "-CAcreateserial", "-out", base + ".pem", "-days", "2", "-extfile", base + ".ext"},
               base + ".pem");
  }
};

// Set from SetUpTestSuite to TearDownTestSuite. Serving and PiecewiseTlsService use it without a
// null check, so they belong inside a test of this suite.
Certificates* g_certs = nullptr;

// "openssl s_server" on 127.0.0.1 with a free port: what arrives shows on its output, its input
// goes to the client with CR LF line ends. One connection, then it ends.
class TlsServer : public vexo::test::PeerProcess {
 public:
  explicit TlsServer(const std::vector<std::string>& certArgs) : PeerProcess(FindOpenssl(), Args(certArgs)) {}
  std::wstring Port() {
    const auto where = AwaitLine(*this, "ACCEPT ");
    if (!where) return L"0";
    return vexo::FromUtf8(where->substr(where->rfind(':') + 1));
  }
  bool Saw(const std::string& line) { return AwaitLine(*this, line).has_value(); }

 private:
  // Static, since it runs to build the base class's arguments before this object exists.
  static std::vector<std::string> Args(const std::vector<std::string>& certArgs) {
    std::vector<std::string> a{"s_server", "-accept", "127.0.0.1:0", "-naccept", "1", "-crlf"};
    a.insert(a.end(), certArgs.begin(), certArgs.end());
    return a;
  }
};

// A TLS service on 127.0.0.1 with the certificate: reads one request and answers with the pieces,
// each its own TLS record after a pause, then keeps the connection until the client ends it.
class PiecewiseTlsService {
 public:
  // Listens before the thread starts, so Port is valid as soon as the constructor returns. The
  // thread gets its own copies of the path and the pieces.
  PiecewiseTlsService(const char* certificate, std::vector<std::string> pieces,
                      std::chrono::milliseconds pause) {
    // EXPECT, because a fatal assertion returns from its function and cannot be used in a
    // constructor.
    EXPECT_FALSE(m_listener.Listen(vexo::SockAddrV4::Loopback(0)).Failed());
    const std::string base = g_certs->Path(certificate).string();
    m_thread = std::thread([this, base, pieces = std::move(pieces), pause] { Serve(base, pieces, pause); });
  }
  ~PiecewiseTlsService() {
    // The thread works on m_listener and must be joined before the members go; destroying a
    // joinable std::thread would end the program.
    m_listener.Close();
    m_thread.join();
  }
  std::wstring Port() const { return std::to_wstring(m_listener.LocalAddress()->Port()); }

 private:
  void Serve(const std::string& base, const std::vector<std::string>& pieces,
             std::chrono::milliseconds pause) {
    auto client = m_listener.Accept(20s);
    if (!client) return;
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) return;
    // Declared outside the block so that it outlives the BIO, which is freed with the SSL object
    // below.
    SocketBioState state;
    state.socket = &*client;
    SSL* ssl = nullptr;
    BIO* bio = nullptr;
    if (SSL_CTX_use_certificate_file(ctx, (base + ".pem").c_str(), SSL_FILETYPE_PEM) == 1 &&
        SSL_CTX_use_PrivateKey_file(ctx, (base + ".key").c_str(), SSL_FILETYPE_PEM) == 1 &&
        (ssl = SSL_new(ctx)) != nullptr && (bio = NewSocketBio(state)) != nullptr) {
      // Hands the BIO over to ssl. Given as both reader and writer it counts as one reference, so
      // SSL_free releases it and a separate BIO_free would free it twice.
      SSL_set_bio(ssl, bio, bio);
      // Set once, before the handshake: the same moment stands for the handshake, the request and
      // the answer together.
      state.deadline = std::chrono::steady_clock::now() + 20s;
      if (SSL_accept(ssl) == 1) Answer(ssl, pieces, pause);
    }
    // Both free functions accept null, which ssl still is when a certificate or key did not load.
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ERR_clear_error();
  }
  static void Answer(SSL* ssl, const std::vector<std::string>& pieces, std::chrono::milliseconds pause) {
    std::string got;
    char buf[4096];
    std::size_t n = 0;
    // Zero means that the request is still incomplete. Answering earlier could let the client
    // judge an answer before it had sent everything.
    while (WholeRequest(got) == 0) {
      if (SSL_read_ex(ssl, buf, sizeof buf, &n) != 1) return;
      got.append(buf, n);
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(pause);  // so that each record is a read of its own
      if (SSL_write_ex(ssl, pieces[i].data(), pieces[i].size(), &n) != 1) return;
    }
    // Reads on until the client closes, so the client has to finish by what it received and not by
    // an end of the connection.
    while (SSL_read_ex(ssl, buf, sizeof buf, &n) == 1) {
    }
  }

  vexo::TcpListener m_listener;
  std::thread m_thread;
};

std::vector<std::string> Serving(const char* name) {
  return {"-cert", g_certs->Path(name).string() + ".pem", "-key", g_certs->Path(name).string() + ".key"};
}

class TlsRequestTest : public PortFixture {
 protected:
  static void SetUpTestSuite() {
    g_certs = new Certificates{};
    ASSERT_FALSE(FindOpenssl().empty()) << "the openssl program is needed (scripts/install-deps.sh)";
    ASSERT_TRUE(g_certs->MakeCa("ca", "Test CA") && g_certs->MakeCa("otherca", "Other CA") &&
                g_certs->MakeServer("localhost", "localhost", "ca") &&
                g_certs->MakeServer("othername", "other.example", "ca"));
  }
  static void TearDownTestSuite() {
    delete g_certs;
    g_certs = nullptr;
  }
  void SetUp() override {
    // othername.pem comes last in the set-up's && chain, so its presence stands for the whole set.
    // A failed set-up thus skips the tests.
    if (HasFatalFailure() || !g_certs || !fs::exists(g_certs->Path("othername.pem")))
      GTEST_SKIP() << "no certificates";
    PortFixture::SetUp();
  }

  // The port trusts this CA only.
  void Trust(const char* ca) {
    // Replacing the context destroys the previous one, whose pointer the port was given, so call
    // this only while no request runs.
    m_context = TlsClientContext::Make(*m_log, m_dir, g_certs->Path(ca).string() + ".pem");
    ASSERT_TRUE(m_context);
    m_port->SetContext(m_context.get());
  }
  // Waits for the server's port on the calling thread, then sends from another. The text is copied
  // because the view may end before the request does. The CR LF in the default text completes a
  // line in the server's output, which Saw can then find.
  std::future<bool> Start(TlsServer& server, std::wstring_view xml = L"<Request/>\r\n") {
    m_port->SetUrl(L"https://localhost:" + server.Port() + L"/service");
    return std::async(std::launch::async,
                      [this, xml = std::wstring(xml)] { return m_port->SendRequest(xml); });
  }
  std::string TlsLog() { return logtest::ReadFile(m_dir / "SSL.Log"); }

  std::unique_ptr<TlsClientContext> m_context;
};

}  // namespace

TEST_F(TlsRequestTest, PostsOverTlsToTheServerTheHostNameChose) {
  Trust("ca");
  // Only a client that names "localhost" in the handshake gets the certificate that matches it.
  auto args = Serving("othername");
  for (const auto& a : {"-servername", "localhost", "-cert2"}) args.push_back(a);
  args.push_back(g_certs->Path("localhost").string() + ".pem");
  args.push_back("-key2");
  args.push_back(g_certs->Path("localhost").string() + ".key");
  TlsServer server(args);
  // Cyrillic on purpose: these 20 characters, line end included, take 30 bytes in UTF-8, so a
  // Content-Length counted in characters would be caught.
  const std::wstring xml = L"<Заявка Лифт=\"5\"/>\r\n";
  auto exchange = Start(server, xml);
  // The body arrives last, so once its line shows, the header lines checked below have been sent
  // too.
  ASSERT_TRUE(server.Saw(vexo::ToUtf8(L"<Заявка Лифт=\"5\"/>\r")));
  EXPECT_TRUE(server.Saw("Hostname in TLS extension: \"localhost\""));
  EXPECT_TRUE(server.Saw("POST /service HTTP/1.1\r"));
  EXPECT_TRUE(server.Saw("Host: localhost\r"));
  EXPECT_TRUE(server.Saw("Content-Length: " + std::to_string(vexo::ToUtf8(xml).size()) + "\r"));
  // No header or blank line follows: the status line alone must complete the request.
  ASSERT_TRUE(server.WriteLine("HTTP/1.1 200 OK"));
  ASSERT_EQ(exchange.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(exchange.get());
  EXPECT_FALSE(m_port->IsOpen());
  EXPECT_TRUE(Logged("Receive:HTTP/1.1 200 OK"));
  EXPECT_TRUE(m_shown.Texts().empty());
}

TEST_F(TlsRequestTest, ACertificateForAnotherNameOrFromAnotherCaFailsTheHandshake) {
  struct Case {
    const char* name;
    const char* trusted;
    const char* served;
  };
  // Each case breaks one condition and keeps the other: a trusted CA with the wrong name, then the
  // right name from a CA that is not trusted.
  const Case cases[] = {
      {"another name", "ca", "othername"},
      {"another CA", "otherca", "localhost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise the second case could pass on the lines that the first one logged.
    fs::remove(m_dir / "SSL.Log");
    Trust(c.trusted);
    TlsServer server(Serving(c.served));
    auto exchange = Start(server);
    ASSERT_EQ(exchange.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(exchange.get());
    EXPECT_FALSE(m_port->IsOpen());
    const std::string tls = TlsLog();
    EXPECT_NE(tls.find(" RequestPort SSL_connect:\n"), std::string::npos) << tls;
    EXPECT_NE(tls.find("certificate verify failed"), std::string::npos) << tls;
    // Nothing of the request went out.
    EXPECT_FALSE(server.Saw("POST"));
  }
  EXPECT_TRUE(Logged("SSL Err: RequestPort SSL_connect"));
  // In the TLS log already: no error box.
  EXPECT_TRUE(m_shown.Texts().empty());

  // The failures left the port ready for the next exchange.
  Trust("ca");
  TlsServer server(Serving("localhost"));
  auto exchange = Start(server);
  ASSERT_TRUE(server.Saw("<Request/>\r"));
  // Lower case, version 1.0 and no reason phrase: this must count as success as well.
  ASSERT_TRUE(server.WriteLine("http/1.0 200"));
  ASSERT_EQ(exchange.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(exchange.get());
}

TEST_F(TlsRequestTest, SilenceEndsThePendingTlsReadBeforeTheConnectionIsFreed) {
  Trust("ca");
  // The 20 s wait below is shorter than the usual 30 s, so the test passes only if this value is
  // used.
  m_port->SetAnswerTimeout(300ms);
  TlsServer server(Serving("localhost"));
  auto exchange = Start(server);
  ASSERT_TRUE(server.Saw("<Request/>\r"));
  ASSERT_EQ(exchange.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(exchange.get());
  EXPECT_FALSE(m_port->IsOpen());
  EXPECT_TRUE(Logged("RequestPort not answer (Rec())"));
  EXPECT_EQ(m_shown.Texts(), std::vector<std::wstring>{L"RequestPort Answer not 200 OK"});
}

TEST_F(TlsRequestTest, AStatusLineInSeveralRecordsIsJudgedWhole) {
  Trust("ca");
  // The cuts fall inside the version, after the code and between CR and LF. The status line is
  // complete only with the fourth piece, at least 3 x 150 = 450 ms after the first.
  PiecewiseTlsService service("localhost", {"HTTP/1.", "1 200", " OK\r", "\nContent-Length: 0\r\n\r\n"},
                              150ms);
  m_port->SetUrl(L"https://localhost:" + service.Port() + L"/service");
  EXPECT_TRUE(m_port->SendRequest(L"<Request/>"));
  EXPECT_FALSE(m_port->IsOpen());
  EXPECT_TRUE(Logged("Receive:HTTP/1.1 200 OK\r"));
  EXPECT_TRUE(m_shown.Texts().empty());
}

TEST_F(TlsRequestTest, ASilentHandshakeEndsWithinTheConnectTimeOutAndThePortServesTheNextRequest) {
  Trust("ca");
  // The hostile service: it takes the connection and never says a word.
  vexo::TcpListener hostile;
  ASSERT_FALSE(hostile.Listen(vexo::SockAddrV4::Loopback(0)).Failed());
  // Keeps the accepted connection open; if it closed, the handshake would end for that reason and
  // not by the time-out.
  std::optional<vexo::TcpSocket> taken;
  std::thread acceptor([&] {
    if (auto s = hostile.Accept(20s)) taken.emplace(std::move(*s));
  });
  m_port->SetConnectTimeout(400ms);  // the answer's time-out stays 30 s: it must not be the one that ends it
  m_port->SetUrl(L"https://localhost:" + std::to_wstring(hostile.LocalAddress()->Port()) + L"/service");
  const auto started = std::chrono::steady_clock::now();
  auto exchange = std::async(std::launch::async, [this] { return m_port->SendRequest(L"<Request/>"); });
  const bool ended = exchange.wait_for(20s) == std::future_status::ready;
  const auto took = std::chrono::steady_clock::now() - started;
  if (!ended) m_port->Shutdown();  // a failing test still ends
  // Joined before the first fatal assertion, which would otherwise return past a joinable thread.
  // The join also makes it safe to read taken.
  acceptor.join();
  ASSERT_TRUE(ended) << "the handshake waited past the connect's time-out";
  EXPECT_FALSE(exchange.get());
  // The lower bound rules out a handshake that failed at once for some other reason.
  EXPECT_GE(took, 400ms);
  EXPECT_LT(took, 15s);  // far below the answer's 30 s, what a busy machine still meets
  EXPECT_FALSE(m_port->IsOpen());
  EXPECT_TRUE(taken.has_value());
  EXPECT_TRUE(Logged("RequestPort not answer (SSL_connect)"));
  EXPECT_TRUE(Logged("SSL Err: RequestPort not answer (SSL_connect)"));
  const std::string tls = TlsLog();
  EXPECT_NE(tls.find(" RequestPort not answer (SSL_connect):\n"), std::string::npos) << tls;
  EXPECT_TRUE(m_shown.Texts().empty());
  taken.reset();

  // The port is idle: the next request, to a sound service, goes through.
  TlsServer server(Serving("localhost"));
  auto next = Start(server);
  ASSERT_TRUE(server.Saw("<Request/>\r"));
  ASSERT_TRUE(server.WriteLine("HTTP/1.1 200 OK"));
  ASSERT_EQ(next.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(next.get());
}
