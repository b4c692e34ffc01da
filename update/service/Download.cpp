/*
 * Fetches the software description and program files over one TCP or TLS connection at a time and
 * swaps the files into the installation. A request passes through ConnectServer, Send and
 * QueueLoadFile; the last runs LoadFile on a pool thread, waits for it and leaves the outcome in
 * m_body, m_bodyDigest and m_loadError. SetIdentity must come first, as it supplies the ids, the
 * key and the root. GetDefineXML then obtains the verified manifest, without which CheckManifest
 * refuses every file that CreateUpdateUrl brings. Helpers report failure by throwing ErrorUPD,
 * which CreateUpdateUrl turns into a report and false.
 */
#include "update/service/Download.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/link/crypto/Idea.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/http/TlsClientContext.h"
#include "platform/errors/SystemError.h"
#include "platform/net/Resolve.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "update/service/BackupFiles.h"
#include "update/service/detail/WorkerFiles.h"
#include "update/service/lib/ErrorUPD.h"
#include "update/service/lib/RenovoContract.h"
#include "update/service/lib/RootPath.h"

namespace vexo::renovo {
namespace {

namespace fs = std::filesystem;

std::wstring Text(const fs::path& path) { return FromUtf8(path.string()); }

// Turns the backslashes of an installation path into slashes, which alone separate folders on this
// platform.
fs::path PathOf(std::wstring text) {
  std::replace(text.begin(), text.end(), L'\\', L'/');
  return fs::path(ToUtf8(text));
}

// The code of a failed file-system call, as the errors carry it.
std::int32_t CodeOf(const std::error_code& ec) { return ec.value(); }

bool Missing(const std::error_code& ec) { return ec == std::errc::no_such_file_or_directory; }

// The first TLS error of the thread, for the text of a failed step.
std::wstring TlsErrorText() {
  // Takes the oldest queued error, usually the cause of the later ones, and drops the rest so that
  // they are not blamed on the next TLS call.
  const unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return {};
  char text[256];
  ERR_error_string_n(e, text, sizeof text);
  return L" " + FromUtf8(text);
}

// Replaces the file's content or creates the file. A failure can leave a partly written file, so
// callers should write to a side name and rename it, as CreateUpdateUrl does.
void WriteAll(const fs::path& path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw ErrorUPD(L"CreateFile(Write) " + Text(path), errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // write may take fewer bytes than offered or be interrupted; `done` remembers how far it got
    // and the loop offers the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The code is saved before close, which can change errno. A write of 0 bytes sets no errno,
      // so ENOSPC stands in for it.
      const int code = n < 0 ? errno : ENOSPC;
      ::close(fd);
      throw ErrorUPD(L"WriteFile:" + Text(path), code);
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only on closing, so this result counts like that of a
  // write.
  if (::close(fd) != 0) throw ErrorUPD(L"WriteFile:" + Text(path), errno);
}

void Rename(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) throw ErrorUPD(L"Error rename: " + Text(from) + L"->" + Text(to), CodeOf(ec));
}

// A missing file is no error: the aim, that nothing has this name, is already met.
void RemoveIfThere(const fs::path& path) {
  std::error_code ec;
  if (!fs::remove(path, ec) && ec && !Missing(ec)) throw ErrorUPD(L"Error delete: " + Text(path), CodeOf(ec));
}

// Deciphers and digests a body while it is still arriving: each whole piece received goes to the
// pool's workers to be deciphered in place (ECB: the pieces are independent), and the digest
// takes the deciphered pieces in order, so that little is left to do once the last byte is in.
// Every piece queued is waited for before the buffer may go.
class BodyPipeline {
 public:
  // 4 MiB, a multiple of the cipher's block size, so a piece never ends inside a block.
  static constexpr std::size_t kPiece = std::size_t{4} << 20;  // whole blocks

  // A null key means a plain body: the pieces are then only digested. The schedule is set before a
  // piece can be queued, and afterwards the workers only read it, so they share it without a lock.
  BodyPipeline(std::uint8_t* data, std::int64_t plainLength, const std::uint8_t* key)
      : m_data(data), m_plain(static_cast<std::size_t>(plainLength)), m_enciphered(key != nullptr),
        m_digest(EVP_MD_CTX_new()) {
    if (key) IdeaSetKey(m_schedule, key);
    if (!m_digest || EVP_DigestInit_ex(m_digest, EVP_sha256(), nullptr) != 1)
      throw ErrorUPD(L"EVP_DigestInit_ex", 0);
  }
  ~BodyPipeline() {
    // Workers write into the body and read m_schedule, so both must outlast them, also when an
    // exception ends the receiving.
    WaitAll();
    EVP_MD_CTX_free(m_digest);
  }
  BodyPipeline(const BodyPipeline&) = delete;
  BodyPipeline& operator=(const BodyPipeline&) = delete;

  // `received` bytes are in the buffer.
  void Advance(std::size_t received) {
    while (received - m_queued >= kPiece) Queue(kPiece);
    DigestDone(false);
  }
  // Everything is in: the rest deciphered, the plain bytes digested.
  Sha256 Finish(std::size_t received) {
    // The remainder may be shorter than kPiece. For an enciphered body it must still be whole
    // blocks, since IdeaDecrypt is given size / kIdeaBlockSize blocks.
    if (received > m_queued) Queue(received - m_queued);
    DigestDone(true);
    Sha256 d{};
    unsigned size = 0;
    if (EVP_DigestFinal_ex(m_digest, d.data(), &size) != 1) throw ErrorUPD(L"EVP_DigestFinal_ex", 0);
    return d;
  }
  void WaitAll() {
    for (auto& p : m_pieces) p.work.Wait();
  }

 private:
  // A stretch of the buffer and the work deciphering it; the handle stays empty when no worker has
  // it.
  struct Piece {
    std::size_t at, size;
    WorkHandle work;
  };
  // Workers touch only bytes below m_queued, while the receiver writes at or above it, so the two
  // never meet in the buffer. The work captures the address and size, not the Piece, and so
  // survives a growth of m_pieces.
  void Queue(std::size_t size) {
    Piece piece{m_queued, size, {}};
    std::uint8_t* p = m_data + m_queued;
    if (m_enciphered) {
      piece.work = ThreadPool::Global().Queue([this, p, size] { IdeaDecrypt(m_schedule, p, p, size / kIdeaBlockSize); });
      // Without a worker the receiver deciphers it itself.
      if (!piece.work.Valid()) IdeaDecrypt(m_schedule, p, p, size / kIdeaBlockSize);
    }
    m_pieces.push_back(std::move(piece));
    m_queued += size;
  }
  // Digests the pieces whose decipherment has ended, in order; with `wait` all of them.
  void DigestDone(bool wait) {
    for (; m_digested < m_pieces.size(); ++m_digested) {
      Piece& piece = m_pieces[m_digested];
      // SHA-256 needs the bytes in order, so the first unfinished piece stops the loop even if
      // later ones are done. The next call resumes at m_digested.
      if (piece.work.Valid() && !piece.work.Done() && !wait) return;
      piece.work.Wait();
      // Leaves the cipher's padding out of the digest: with m_plain 13 and a piece from 0 to 16,
      // only 13 bytes are digested. A piece wholly behind the plain length adds nothing.
      const std::size_t end = std::min(piece.at + piece.size, m_plain);
      if (end > piece.at && EVP_DigestUpdate(m_digest, m_data + piece.at, end - piece.at) != 1)
        throw ErrorUPD(L"EVP_DigestUpdate", 0);
    }
  }

  std::uint8_t* m_data;
  // The length without padding; the buffer may hold more received bytes than this.
  std::size_t m_plain;
  bool m_enciphered;
  IdeaSchedule m_schedule{};
  EVP_MD_CTX* m_digest;
  std::vector<Piece> m_pieces;
  // Bytes handed out so far, from the start of the buffer; never above the received count.
  std::size_t m_queued = 0;
  // The index of the first piece not yet digested.
  std::size_t m_digested = 0;
};

}  // namespace

CRenovoDownload::CRenovoDownload(DownloadOptions options, CBadLog& log, Notify notify)
    : m_options(std::move(options)), m_log(log), m_notify(std::move(notify)) {
  // The TLS layer reaches the socket through this pointer, so it must be set again whenever m_bio
  // is replaced, as CloseSocket does.
  m_bio.socket = &m_socket;
}

CRenovoDownload::~CRenovoDownload() { CloseSocket(); }

void CRenovoDownload::SetIdentity(const Guid& guid, std::wstring version, std::wstring rootPath, OleDate startTime,
                                  std::wstring defineUrl) {
  m_guid = guid;
  m_version = std::move(version);
  m_rootPath = std::move(rootPath);
  // Normalised here because CheckManifest compares paths as text; "." or ".." left in the root
  // would spoil the relative name.
  m_root = PathOf(m_rootPath).lexically_normal();
  m_startTime = startTime;
  m_defineUrl = std::move(defineUrl);
}

RequestIds CRenovoDownload::Ids() const { return CurrentIds(GuidToHex(m_guid), m_rootPath, m_version); }

// Ends any earlier connection, then opens a new one. On success `host` is the name with its port,
// as in "name:443", and `path` the address's path. A failure after the socket has opened leaves it
// open, so the caller has to call CloseSocket.
void CRenovoDownload::ConnectServer(const std::wstring& address, std::wstring& host, std::wstring& path) {
  const auto url = CrackUrl(address);
  if (!url) throw ErrorUPD(L"InternetCrackUrl", kSystemErrorInvalid);
  // The installation id is the cipher key: it travels in clear only where that is allowed.
  if (!url->tls && !m_options.allowPlainHttp) throw ErrorUPD(L"Plain HTTP refused: " + address, 0);
  const auto resolved = Resolve(ToUtf8(url->host), std::to_string(url->port));
  if (!resolved) throw ErrorUPD(url->host, static_cast<std::int32_t>(resolved.Error().Number()));
  CloseSocket();
  if (const NetError e = m_socket.Connect(*resolved, m_options.connectLimit); e.Failed())
    throw ErrorUPD(L"connect " + url->host, static_cast<std::int32_t>(e.Number()));
  // The certificate is checked against the bare host name, so the port is added only afterwards.
  if (url->tls) StartTls(url->host);
  host = url->host + Format(L":%u", static_cast<unsigned>(url->port));
  path = url->path;
}

// Makes the TLS session over the connected socket. After a failure m_ssl may stay set; CloseSocket
// frees it.
void CRenovoDownload::StartTls(const std::wstring& host) {
  if (!m_options.tls || !m_options.tls->Get()) throw ErrorUPD(L"No TLS context for " + host, 0);
  ERR_clear_error();
  m_ssl = SSL_new(m_options.tls->Get());
  if (!m_ssl) throw ErrorUPD(L"SSL_new" + TlsErrorText(), 0);
  BIO* bio = NewSocketBio(m_bio);
  if (!bio) throw ErrorUPD(L"SSL_set_bio", 0);
  // The session now owns the BIO, and SSL_free releases it too. Given for both directions, it is
  // still a single reference.
  SSL_set_bio(m_ssl, bio, bio);
  const std::string name = ToUtf8(host);
  // The certificate must name the host of the address: its IP address, or its name, which the
  // server also gets in the handshake.
  X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl);
  // Succeeds only when the host is a numeric address. A name leaves an error in the queue, which
  // is cleared, and takes the branch that checks by name.
  if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1) {
    ERR_clear_error();
    SSL_set_hostflags(m_ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set_tlsext_host_name(m_ssl, name.c_str()) != 1 || SSL_set1_host(m_ssl, name.c_str()) != 1)
      throw ErrorUPD(L"SSL_set1_host " + host, 0);
  }
  // Makes the handshake itself fail on a certificate that does not verify.
  SSL_set_verify(m_ssl, SSL_VERIFY_PEER, nullptr);
  // One deadline for the whole handshake, however many reads and writes it takes. It is lifted
  // afterwards so that it does not cut off the answer.
  m_bio.deadline = std::chrono::steady_clock::now() + m_options.connectLimit;
  if (SSL_connect(m_ssl) != 1) {
    m_tlsFailed = true;
    const long verify = SSL_get_verify_result(m_ssl);
    std::wstring why = TlsErrorText();
    // The verification result names the reason, such as an expired certificate, more exactly than
    // the general handshake error does.
    if (verify != X509_V_OK) why = L" " + FromUtf8(X509_verify_cert_error_string(verify));
    throw ErrorUPD(L"SSL_connect " + host + why, 0);
  }
  m_bio.deadline.reset();
}

// Sends all the bytes or throws with `failText`. The connect limit also bounds the sending.
void CRenovoDownload::Send(const std::string& bytes, const std::wstring& failText) {
  if (!m_ssl) {
    if (const NetError e = m_socket.SendAll(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                                            m_options.connectLimit);
        e.Failed())
      throw ErrorUPD(failText, static_cast<std::int32_t>(e.Number()));
    return;
  }
  m_bio.deadline = std::chrono::steady_clock::now() + m_options.connectLimit;
  ERR_clear_error();
  std::size_t written = 0;
  const bool sent = SSL_write_ex(m_ssl, bytes.data(), bytes.size(), &written) == 1 && written == bytes.size();
  m_bio.deadline.reset();
  if (!sent) {
    // Marks the session as broken, so that CloseSocket does not attempt an orderly TLS shutdown on
    // it.
    m_tlsFailed = true;
    throw ErrorUPD(failText + TlsErrorText(), static_cast<std::int32_t>(m_bio.writeError.Number()));
  }
}

// Returns 0 when a socket was closed and -1 when none was open, so it may be called repeatedly. It
// must not be called from LoadFile: it waits for the receiver, which would then wait for itself.
int CRenovoDownload::CloseSocket() {
  // A receiver never outlives the connection it reads.
  if (m_receiver.Valid()) {
    // The shutdown wakes a receiver blocked in a read. The wait must end before SSL_free below,
    // because the receiver uses m_ssl.
    m_socket.Shutdown();
    m_receiver.Wait();
    m_receiver = {};
  }
  if (m_ssl) {
    // Tells the peer that the stream ends here, while the socket is still open. OpenSSL forbids
    // this call after a fatal error, and an unfinished handshake has nothing to end.
    if (!m_tlsFailed && SSL_is_init_finished(m_ssl)) SSL_shutdown(m_ssl);
    ERR_clear_error();
    SSL_free(m_ssl);
    m_ssl = nullptr;
  }
  m_tlsFailed = false;
  // Reset only after SSL_free, since the BIO works on this state. It also drops a deadline left by
  // a failed handshake.
  m_bio = SocketBioState{};
  m_bio.socket = &m_socket;
  if (!m_socket.IsOpen()) return -1;
  m_socket.Shutdown();
  m_socket.Close();
  return 0;
}

void CRenovoDownload::FreeBody() {
  m_body.reset();
  m_bodyLength = 0;
}

// Runs LoadFile on another thread and returns when it has ended, so m_body and m_loadError can
// then be read without a lock. m_enciphered must be set before the call. An empty body also counts
// as success, since the buffer exists even then.
bool CRenovoDownload::QueueLoadFile() {
  m_receiver = ThreadPool::Global().Queue([this] { LoadFile(); }, ThreadPool::Kind::LongRunning);
  if (!m_receiver.Valid()) {
    m_loadError = FormatWinError(L"::QueueUserWorkItem(CRenovoMng::LoadFile)", 0xFFFFFFFFu);
    return false;
  }
  bool late = false;
  // The limit covers the whole answer, head and body, and not each single receive.
  if (!m_receiver.Wait(m_options.answerLimit)) {
    // The shut socket ends the receive that waits; the receiver is then waited for, so that it
    // never writes into this object after the request has gone on.
    late = true;
    m_socket.Shutdown();
  }
  m_receiver.Wait();
  m_receiver = {};
  if (late) {
    // A body that was completed just after the limit is dropped as well, so a late answer always
    // counts as a failure.
    FreeBody();
    if (m_loadError.empty()) m_loadError = L"no answer in time";
  }
  return m_body != nullptr;
}

// Returns the number of bytes read, 0 at the end of the stream, or -1 with the system code in
// `code`. One call may bring fewer bytes than `size`.
long CRenovoDownload::ReceiveSome(std::uint8_t* into, std::size_t size, std::int32_t& code) {
  if (!m_ssl) {
    const auto got = m_socket.Receive(std::span(into, size));
    if (!got) {
      code = static_cast<std::int32_t>(got.Error().Number());
      return -1;
    }
    return static_cast<long>(*got);
  }
  // SSL_get_error looks into the thread's error queue, so an old entry would distort its answer;
  // the queue is emptied before the read and again after the question.
  ERR_clear_error();
  m_bio.readError = {};
  std::size_t got = 0;
  if (SSL_read_ex(m_ssl, into, size, &got) == 1) return static_cast<long>(got);
  const int kind = SSL_get_error(m_ssl, 0);
  ERR_clear_error();
  // A peer that closes without the TLS goodbye also counts as the end. LoadFile still notices a
  // cut body, because it counts the bytes and treats 0 before the expected count as an error.
  if (kind == SSL_ERROR_ZERO_RETURN || (m_bio.eof && !m_bio.readError.Failed())) return 0;
  m_tlsFailed = true;
  code = static_cast<std::int32_t>(m_bio.readError.Number());
  return -1;
}

// Runs on the pool's thread. ErrorUPD and a failed allocation are caught here and become
// m_loadError, because the waiting thread learns of a failure only through the members. A null
// m_body is the sign of failure.
void CRenovoDownload::LoadFile() {
  FreeBody();
  m_loadError.clear();
  std::int64_t received = 0, expected = 0;
  try {
    std::array<std::uint8_t, kHeadArea> head{};
    std::int32_t code = 0;
    // The head is looked for in this first receive alone, at most kHeadArea bytes; what follows it
    // there is the start of the body.
    const long first = ReceiveSome(head.data(), head.size(), code);
    if (first < 0) throw ErrorUPD(L"recv", code);
    if (first == 0) throw ErrorUPD(L"recv == 0", 0);
    const std::span<const std::uint8_t> got(head.data(), static_cast<std::size_t>(first));
    const HeadCheck check = CheckAnswerHead(got, m_options.maxLength);
    if (!check.head) throw ErrorUPD(check.error, 0);
    m_bodyLength = check.head->length;
    // The count on the wire, which for an enciphered body can exceed the plain length in
    // m_bodyLength.
    expected = ExpectedCount(m_bodyLength, m_enciphered);
    // Two zero bytes behind the body end a text body.
    m_body.reset(new std::uint8_t[static_cast<std::size_t>(expected) + 2]);
    // Ends, waiting for its pieces, before a failure's handler frees the buffer.
    BodyPipeline pipeline(m_body.get(), m_bodyLength, m_enciphered ? m_guid.bytes.data() : nullptr);
    // Bytes beyond the expected count that came with the head are not the body's.
    received = std::min<std::int64_t>(static_cast<std::int64_t>(got.size() - check.head->bodyStart), expected);
    // With 1000 bytes received, a head of 200 and 500 expected, 500 of the 800 remaining bytes are
    // copied and the loop below is not entered.
    std::memcpy(m_body.get(), got.data() + check.head->bodyStart, static_cast<std::size_t>(received));
    while (received < expected) {
      pipeline.Advance(static_cast<std::size_t>(received));
      // Asks for no more than is still missing, so `received` cannot pass `expected` and the
      // buffer cannot overflow.
      const long n = ReceiveSome(m_body.get() + received, static_cast<std::size_t>(expected - received), code);
      if (n < 0) throw ErrorUPD(L"recv", code);
      if (n == 0) throw ErrorUPD(L"recv == 0", 0);
      received += n;
    }
    m_bodyDigest = pipeline.Finish(static_cast<std::size_t>(received));
    m_body[expected] = 0;
    m_body[expected + 1] = 0;
  } catch (const ErrorUPD& e) {
    // The note is made before FreeBody, which sets m_bodyLength to 0.
    const std::wstring note = Format(L" CurLen=%d  m_LenFile=%d %d ", static_cast<int>(received),
                                     static_cast<int>(m_bodyLength), static_cast<int>(expected));
    m_log.LogError(L"CRenovoMng::LoadFile" + note + e.Text(), e.Code());
    m_loadError = note + FormatWinError(e.Text(), static_cast<std::uint32_t>(e.Code()));
    FreeBody();
  } catch (const std::bad_alloc&) {
    m_log.LogError(L"CRenovoMng::LoadFile new", ENOMEM);
    m_loadError = FormatWinError(L"new", ENOMEM);
    FreeBody();
  }
}

// Gets one unenciphered document over a connection of its own. On an exception the connection and
// body are left to GetDefineXML's handler.
std::vector<std::uint8_t> CRenovoDownload::FetchPlain(const std::wstring& address) {
  std::wstring host, path;
  ConnectServer(address, host, path);
  const auto bytes = RequestBytes(DefineRequestHead(path, host, Ids()));
  if (!bytes) throw ErrorUPD(L"Request too long: " + address, 0);
  Send(*bytes, L"CRenovoMng::GetDefineXML send ");
  // LoadFile reads this flag on its own thread, so it is set before the receiver starts; the last
  // file request may have left it true.
  m_enciphered = false;
  if (!QueueLoadFile()) throw ErrorUPD(L"Error load file: " + address + L" " + m_loadError, 0);
  std::vector<std::uint8_t> body(Body().begin(), Body().end());
  FreeBody();
  CloseSocket();
  return body;
}

void CRenovoDownload::GetDefineXML(std::wstring& text) {
  // Cleared first, so that after a failed attempt no manifest of an earlier one remains and
  // CheckManifest refuses every file.
  m_manifest.reset();
  m_manifestText.clear();
  m_signature.clear();
  try {
    // What the description asks for is believed only under the maker's signature.
    const std::wstring base = m_defineUrl.substr(0, m_defineUrl.find_first_of(L"?#"));
    // The description is fetched with its full address, while the other two names are built
    // without query or fragment: "/a/define.xml?v=1" leads to "/a/define.xml.manifest".
    const std::vector<std::uint8_t> description = FetchPlain(m_defineUrl);
    const std::vector<std::uint8_t> manifestText = FetchPlain(base + L".manifest");
    const std::vector<std::uint8_t> signature = FetchPlain(base + L".sig");
    // The order matters: the signature vouches for the manifest, and only then does the manifest's
    // digest vouch for the description.
    auto manifest = Manifest::Verify(manifestText, signature, m_options.makerKey);
    if (!manifest) throw ErrorUPD(L"The manifest's signature does not verify: " + base + L".manifest", 0);
    if (manifest->Description() != Sha256Of(description))
      throw ErrorUPD(L"The description does not match its manifest: " + m_defineUrl, 0);
    // The members are set only after both checks, so a manifest kept here has always passed them.
    m_manifest = std::move(manifest);
    m_manifestText = manifestText;
    m_signature = signature;
    std::u16string units;
    std::size_t at = 0;
    // The description is UTF-16 with the low byte first; the bytes FF FE are its byte order mark
    // and not text.
    if (description.size() >= 2 && description[0] == 0xFF && description[1] == 0xFE) at = 2;
    // Bytes 41 00 give 0x0041, "A". A zero unit ends the text, and an odd byte at the end is
    // ignored.
    for (; at + 1 < description.size(); at += 2) {
      const char16_t c = static_cast<char16_t>(description[at] | (description[at + 1] << 8));
      if (c == 0) break;
      units += c;
    }
    text += FromUtf16(units);
  } catch (const ErrorUPD&) {
    FreeBody();
    CloseSocket();
    throw;
  }
}

// Throws unless the verified manifest lists the file with this length and digest. The digest is
// the one taken while the body arrived, over the deciphered bytes.
void CRenovoDownload::CheckManifest(const DownloadOrder& order, const fs::path& uploaded, std::uint32_t length,
                                    const Sha256& digest) const {
  // Works on the text of the paths without asking the disk, giving the name below the root under
  // which the manifest is searched.
  const fs::path relative = order.target.lexically_normal().lexically_relative(m_root);
  const ManifestEntry* entry = m_manifest ? m_manifest->Find(Text(relative)) : nullptr;
  if (!entry) throw ErrorUPD(Text(uploaded) + L" is not in the verified manifest", 0);
  if (entry->length != length || entry->digest != digest)
    throw ErrorUPD(Text(uploaded) + L" does not match its manifest entry", 0);
}

// Saves the installed file, the structure and the recorded manifest before a replacement. The
// folder name comes from the run's start time, so all files of a run share one folder.
void CRenovoDownload::KeepBackup(const DownloadOrder& order) {
  const std::wstring folder = BackupFolderName(m_startTime);
  CreateBackupFolder(m_root, folder + L"\\" + order.backupSubfolder);
  const fs::path backupRoot = m_root / ToUtf8(folder);
  const fs::path copy = JoinUnderRoot(backupRoot, order.backupSubfolder, Text(order.target)) / order.target.filename();
  std::error_code ec;
  // An existing copy is not overwritten: the first one saved in a run is the state before it, and
  // a second attempt ends with EEXIST.
  if (!fs::copy_file(order.target, copy, fs::copy_options::none, ec) || ec)
    throw ErrorUPD(L"Error copy: " + Text(order.target) + L"->" + Text(copy), ec ? CodeOf(ec) : EEXIST);
  const fs::path structPath = m_root / "Renovo" / "Struct.xml";
  const fs::path structCopy = backupRoot / "Struct.xml";
  if (!fs::copy_file(structPath, structCopy, fs::copy_options::overwrite_existing, ec) || ec)
    throw ErrorUPD(L"Error copy: " + Text(structPath) + L"->" + Text(structCopy), CodeOf(ec));
  // The manifest that vouched for the saved files goes with them, where there is one.
  for (const char* name : {kRecordedManifest, kRecordedSignature}) {
    const fs::path recorded = m_root / "Renovo" / name;
    if (detail::Exists(recorded) && (!fs::copy_file(recorded, backupRoot / name, fs::copy_options::overwrite_existing, ec) || ec))
      throw ErrorUPD(L"Error copy: " + Text(recorded) + L"->" + Text(backupRoot / name), CodeOf(ec));
  }
}

// Swaps the new file in by two renames, which need no copying since all three names lie in one
// folder. Between them the target does not exist.
void CRenovoDownload::PutInPlace(const DownloadOrder& order, const fs::path& uploaded) {
  const std::array<std::uint16_t, 4> v = order.version.value_or(std::array<std::uint16_t, 4>{});
  const auto date = order.installedDate.ToParts();
  const fs::path dated = PathOf(Format(L"%s_%02d_%02d_%02d_%02d_%04d_%02d_%02d", Text(order.target), v[0], v[1], v[2],
                                       v[3], date ? date->year : -1, date ? date->month : -1, date ? date->day : -1));
  RemoveIfThere(dated);
  Rename(order.target, dated);
  std::error_code ec;
  fs::rename(uploaded, order.target, ec);
  if (ec) {
    std::error_code back;
    // Tries to bring the old file back under its name. The error thrown is that of the failed
    // rename, not of this one.
    fs::rename(dated, order.target, back);
    throw ErrorUPD(L"Error rename: " + Text(uploaded) + L"->" + Text(order.target), CodeOf(ec));
  }
}

// Asks for one file and returns with its deciphered body in m_body and its digest in m_bodyDigest.
// The connection stays open for the caller to close.
void CRenovoDownload::RequestFile(const DownloadOrder& order) {
  std::wstring host, path;
  ConnectServer(order.address, host, path);
  bool enciphered = false;
  path = FileRequestPath(path, enciphered);
  FileRequest file;
  file.Len = order.Len;
  file.CRC = order.CRC;
  file.entryDate = order.entryDate;
  file.exists = order.exists;
  file.version = order.version.value_or(std::array<std::uint16_t, 4>{});
  file.installedDate = order.installedDate;
  const auto bytes = RequestBytes(FileRequestHead(path, host, Ids(), file));
  if (!bytes) throw ErrorUPD(L"Request too long: " + order.address, 0);
  Send(*bytes, L"CRenovoMng::CreateUpdateUrl send " + order.address);
  // FileRequestPath decided above whether the answer comes enciphered; LoadFile needs to know
  // before it starts.
  m_enciphered = enciphered;
  if (!QueueLoadFile()) throw ErrorUPD(L"Error load file: " + order.address + L" " + m_loadError, 0);
}

// Downloads to a side file, checks it there and only then touches the target, so a failed check
// leaves the installed file as it was. ErrorUPD ends in a report and false.
bool CRenovoDownload::CreateUpdateUrl(const DownloadOrder& order) {
  const auto started = std::chrono::steady_clock::now();
  // Beside the target, so the closing rename stays within one folder. A failed attempt can leave
  // this file; the next one removes it first.
  const fs::path uploaded = order.target.string() + "_uploaded";
  try {
    try {
      RemoveIfThere(uploaded);
      RequestFile(order);
      const Sha256 digest = m_bodyDigest;
      WriteAll(uploaded, Body());
      FreeBody();
      std::uint32_t length = 0, crc = 0;
      ErrorRecord error;
      // Reads the file back from disk, so the comparison covers the writing as well as the
      // transfer.
      if (!GetFileLenCRC(uploaded, length, crc, error, m_log)) throw ErrorUPD(error.text, error.code);
      if (length != order.Len)
        throw ErrorUPD(Text(uploaded) + Format(L" Different Len - in file %u, in struct %u", length, order.Len), 0);
      if (crc != order.CRC)
        throw ErrorUPD(Text(uploaded) + Format(L" Different CRC - in file %u, in struct %u", crc, order.CRC), 0);
      CheckManifest(order, uploaded, length, digest);
      if (order.exists) {
        if (order.keepBackup) {
          try {
            KeepBackup(order);
          } catch (const ErrorUPD& e) {
            // A failed backup is reported, and the replacement goes on. The report opens its own
            // connection and ends the current one, which is no longer needed as the body is
            // already on disk.
            PutLogErr(e.Text(), e.Code(), &order.address);
          }
        }
        PutInPlace(order, uploaded);
      } else {
        Rename(uploaded, order.target);
      }
      CloseSocket();
      return true;
    } catch (const fs::filesystem_error& e) {
      // Brings file-system exceptions into the one error type that the outer handler reports.
      throw ErrorUPD(FromUtf8(e.what()), CodeOf(e.code()));
    }
  } catch (const ErrorUPD& e) {
    FreeBody();
    CloseSocket();
    // Measured before the report is posted, so the time that takes is not counted.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    PutLogErr(e.Text() + Format(L" %lld sec", static_cast<long long>(seconds.count())), e.Code(), &order.address);
    return false;
  }
}

void CRenovoDownload::PostDiagnostic(const std::wstring& serverAddress, const std::wstring& pathConfig,
                                     const std::wstring& text) {
  try {
    const auto body = PostText(text);
    if (!body) throw ErrorUPD(L"WideCharToMultiByte", 0);
    std::wstring host, path;
    ConnectServer(serverAddress, host, path);
    // CrackUrl cannot come back empty here, because ConnectServer has just accepted the same
    // address. This head gets the host without the port.
    const auto bytes = RequestBytes(DiagnosticPostHead(CrackUrl(serverAddress)->host, pathConfig, Ids(), body->size()), *body);
    if (!bytes) throw ErrorUPD(L"Request too long", 0);
    // No answer is read; the call ends once the text has been sent.
    Send(*bytes, L"send");
  } catch (const ErrorUPD&) {
    CloseSocket();
    throw;
  }
  CloseSocket();
}

// Logs the error, tells the listener and, given an address, posts it there. A failure of the
// posting is only logged: it does not call this method again, which could go on without end while
// the server is unreachable.
void CRenovoDownload::PutLogErr(const std::wstring& text, std::int32_t code, const std::wstring* address) {
  const std::wstring message = FormatWinError(text, static_cast<std::uint32_t>(code));
  m_log.LogError(text, code);
  if (m_notify) m_notify(nfErrorUpdate, 0, message);
  // Without an address the current connection is left untouched; with one it is replaced and
  // closed.
  if (!address) return;
  try {
    // A text that does not fit is not sent at all, so no connection is opened for it.
    const auto body = PostText(message);
    if (!body) throw ErrorUPD(L"WideCharToMultiByte", 0);
    std::wstring host, path;
    ConnectServer(*address, host, path);
    const auto bytes = RequestBytes(ErrorPostHead(path, host, Ids(), body->size()), *body);
    if (!bytes) throw ErrorUPD(L"Request too long", 0);
    Send(*bytes, L"CRenovoMng::PutLogErr send");
  } catch (const ErrorUPD& e) {
    m_log.LogError(e.Text() + L": " + *address, e.Code());
  }
  CloseSocket();
}

}  // namespace vexo::renovo
