#include "common/link/http/RequestPort.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>

#include "common/link/errors/ErrorXML.h"
#include "common/link/http/ServiceHttp.h"
#include "common/link/http/TlsClientContext.h"
#include "common/link/log/LogFile.h"
#include "common/link/log/SslLog.h"
#include "platform/net/Resolve.h"
#include "platform/text/Text.h"

namespace {

// Whether a TLS step failed because its transport's deadline passed.
bool TimedOut(const SocketBioState& bio) {
  return bio.readError == vexo::SocketError::TimedOut || bio.writeError == vexo::SocketError::TimedOut;
}

// Whether the first line of the bytes has ended.
bool HasLineEnd(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 1; i < bytes.size(); ++i)
    if (bytes[i - 1] == '\r' && bytes[i] == '\n') return true;
  return false;
}

}  // namespace

CRequestPort::CRequestPort(LogFile& mainLog, std::filesystem::path sslLogFolder)
    : m_log(mainLog), m_sslLogFolder(std::move(sslLogFolder)) {
  m_bio.socket = &m_socket;
}

CRequestPort::~CRequestPort() { Close(); }

bool CRequestPort::SendRequest(std::wstring_view xml) {
  m_shutDown = false;
  bool accepted = false;
  try {
    const ServiceTarget target = ParseServiceUrl(m_url);
    const std::string request = BuildServiceRequest(target, vexo::ToUtf8(xml));
    m_log.PutAnsi("Send:" + MaskedForLog(request));
    Connect(target);
    if (target.tls) StartTls(target);
    Send(std::span(reinterpret_cast<const std::uint8_t*>(request.data()), request.size()));
    if (!WaitAnswer()) throw ErrorXML(L"Answer not 200 OK", 0);
    accepted = true;
  } catch (const ErrorXML& e) {
    // An empty text is a TLS failure that the TLS log holds already.
    if (!e.Text().empty()) m_log.PutErr(L"RequestPort " + e.Text(), e.Code(), true);
  } catch (...) {
    m_log.Put(L"CRequestPort::SendRequest error");
  }
  Close();
  return accepted;
}

void CRequestPort::Connect(const ServiceTarget& target) {
  const auto address = vexo::Resolve(target.host, std::to_string(target.port));
  if (!address) throw ErrorXML(L"getaddrinfo(): " + vexo::FromUtf8(target.host), address.Error().Number());
  if (address->IsAny()) throw ErrorXML(L"paiList == 0", 0);
  // The socket is made by the connect, so a failure of either is reported as the connect's.
  if (const vexo::NetError e = m_socket.Connect(*address, m_connectTimeout); e.Failed())
    throw ErrorXML(L"connect()", e.Number());
  // An abort that came while the connection was being made.
  if (m_shutDown) m_socket.Shutdown();
}

void CRequestPort::StartTls(const ServiceTarget& target) {
  if (!m_context || !m_context->Get()) throw ErrorXML(L"m_pCTX == 0", 0);
  ERR_clear_error();
  m_ssl = SSL_new(m_context->Get());
  if (!m_ssl) throw ErrorXML(L"SSL_new", 0);
  BIO* bio = NewSocketBio(m_bio);
  if (!bio) throw ErrorXML(L"SSL_set_bio", 0);
  SSL_set_bio(m_ssl, bio, bio);
  // The certificate must name the host of the URL: its address when the URL gives one, else its
  // name, which the server also gets in the handshake to choose its certificate.
  X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl);
  if (X509_VERIFY_PARAM_set1_ip_asc(param, target.host.c_str()) != 1) {
    ERR_clear_error();
    SSL_set_hostflags(m_ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set_tlsext_host_name(m_ssl, target.host.c_str()) != 1 ||
        SSL_set1_host(m_ssl, target.host.c_str()) != 1)
      throw ErrorXML(L"SSL_set1_host", 0);
  }
  SSL_set_verify(m_ssl, SSL_VERIFY_PEER, nullptr);
  // A service may take the connection and never answer the handshake.
  m_bio.deadline = std::chrono::steady_clock::now() + m_connectTimeout;
  if (SSL_connect(m_ssl) != 1) {
    m_tlsFailed = true;
    if (TimedOut(m_bio)) {
      m_log.Put(L"RequestPort not answer (SSL_connect)");
      PutErrSSL(m_log, m_sslLogFolder, L"RequestPort not answer (SSL_connect)");
    } else {
      PutErrSSL(m_log, m_sslLogFolder, L"RequestPort SSL_connect");
    }
    throw ErrorXML();
  }
}

void CRequestPort::Send(std::span<const std::uint8_t> bytes) {
  if (!m_ssl) {
    if (const vexo::NetError e = m_socket.SendAll(bytes, m_connectTimeout); e.Failed())
      throw ErrorXML(L"send()", e.Number());
    return;
  }
  m_bio.deadline = std::chrono::steady_clock::now() + m_connectTimeout;
  ERR_clear_error();
  std::size_t written = 0;
  if (SSL_write_ex(m_ssl, bytes.data(), bytes.size(), &written) != 1 || written != bytes.size()) {
    m_tlsFailed = true;
    PutErrSSL(m_log, m_sslLogFolder, L"RequestPort SSL_write");
    throw ErrorXML();
  }
}

bool CRequestPort::WaitAnswer() {
  m_answerEvent.Reset();
  m_answerDeadline = std::chrono::steady_clock::now() + m_answerTimeout;
  m_bio.deadline = m_answerDeadline;
  // The read may block for as long as the service lets it, so it takes no shared worker.
  m_receive = vexo::ThreadPool::Global().Queue([this] { Receive(); }, vexo::ThreadPool::Kind::LongRunning);
  if (!m_receive.Valid()) {
    m_log.PutErr(L"RequestPort ::QueueUserWorkItem(Receive)", 0xFFFFFFFFu, true);
    return false;
  }
  // The read ends by the deadline itself; the wait's margin is only for a read that does not.
  const bool ended = m_answerEvent.Wait(m_answerTimeout + kReadMargin);
  if (!ended || (m_answerLate && m_answer[0] == 0)) {
    m_log.Put(L"RequestPort not answer (Rec())");
    Shutdown();
    return false;
  }
  return AcceptServiceAnswer(m_answer);
}

CRequestPort::Read CRequestPort::ReadSome(std::span<std::uint8_t> into) {
  Read r;
  if (!m_ssl) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(m_answerDeadline - std::chrono::steady_clock::now());
    const auto got = m_socket.Receive(into, std::max(left, std::chrono::milliseconds(0)));
    if (got) {
      r.got = *got;
    } else if (got.Error() == vexo::SocketError::TimedOut) {
      r.late = true;
    } else {
      r.failed = L"RequestPort recv";
      r.code = got.Error().Number();
    }
    return r;
  }
  ERR_clear_error();
  m_bio.readError = {};
  m_bio.writeError = {};
  if (SSL_read_ex(m_ssl, into.data(), into.size(), &r.got) == 1) return r;
  r.got = 0;
  // A close by the service without data is the answer's end, not a failed read.
  const bool closed = SSL_get_error(m_ssl, 0) == SSL_ERROR_ZERO_RETURN;
  ERR_clear_error();
  if (closed) return r;
  m_tlsFailed = true;
  if (TimedOut(m_bio)) {
    r.late = true;
  } else {
    r.failed = L"RequestPort SSL_read";
    r.code = m_bio.readError.Number();
  }
  return r;
}

void CRequestPort::Receive() {
  try {
    m_answer.fill(0);
    m_answerLate = false;
    // The last byte stays zero and ends the text.
    const std::size_t room = kAnswerSize - 1;
    std::size_t have = 0;
    Read r;
    while (have < room && !HasLineEnd(std::span(m_answer.data(), have))) {
      r = ReadSome(std::span(m_answer.data() + have, room - have));
      if (r.late || r.failed || r.got == 0) break;
      have += r.got;
    }
    m_answerLate = r.late;
    // A failed read is no answer, whatever came before it.
    if (r.failed) m_answer.fill(0);
    // A read ended by an abort is an empty answer, and the time-out is reported by the waiter.
    if (r.failed && !m_shutDown) {
      m_log.PutErr(r.failed, r.code, true);
    } else {
      const char* text = reinterpret_cast<const char*>(m_answer.data());
      m_log.PutAnsi("Receive:" + std::string(text, strnlen(text, kAnswerSize)));
    }
  } catch (...) {
    m_log.Put(L"CRequestPort::Receive error");
  }
  m_answerEvent.Set();
}

void CRequestPort::Shutdown() {
  m_shutDown = true;
  m_socket.Shutdown();
}

void CRequestPort::Close() {
  // A read must never outlive the connection it reads from.
  if (m_receive.Valid() && !m_receive.Done()) m_socket.Shutdown();
  m_receive.Wait();
  m_receive = {};
  if (m_ssl && !m_tlsFailed && !m_shutDown && SSL_is_init_finished(m_ssl)) SSL_shutdown(m_ssl);
  ERR_clear_error();
  if (m_socket.IsOpen()) {
    m_socket.Shutdown();
    m_socket.Close();
  }
  SSL_free(m_ssl);  // and the transport with it
  m_ssl = nullptr;
  m_tlsFailed = false;
  m_bio = SocketBioState{};
  m_bio.socket = &m_socket;
}

bool CRequestPort::IsOpen() const { return m_ssl != nullptr || m_socket.IsOpen(); }
