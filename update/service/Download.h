#pragma once
// The download half of a client's instance: the one connection to the update server, the GETs of
// the software description and of single files, the receiver that reads and deciphers an answer
// on the thread pool while the requester waits, the putting in place of a received file with its
// backup and dated copy, and the error report to the clients and the server.
//
// Nothing unsigned is believed: the description comes with the maker's manifest and its
// signature, which must verify under the pinned public key, and every file must match its
// manifest entry before it is renamed into place. The installation GUID is the cipher key and
// travels in every request, so plain HTTP is refused unless the options allow it (the wire as it
// was, for tests and the simulator); the GUID is never logged.
//
// Threads: one worker at a time makes the requests (the service's run lock); the receiver runs on
// a pool thread and touches the body, its length and the error text only until it ends, and the
// requester always waits for that end, also after a time-out, which shuts the socket down first.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/link/http/detail/SocketBio.h"
#include "platform/net/Socket.h"
#include "platform/threads/ThreadPool.h"
#include "platform/time/OleDate.h"
#include "update/service/Manifest.h"
#include "update/service/UpdateHttp.h"
#include "update/service/lib/BadLog.h"
#include "update/service/lib/Guid.h"

class TlsClientContext;
struct ssl_st;

namespace vexo::renovo {

struct DownloadOptions {
  // The whole answer, head and body, must come within this; then the socket is shut down.
  std::chrono::milliseconds answerLimit{std::chrono::seconds(120)};
  std::chrono::milliseconds connectLimit{std::chrono::seconds(30)};
  // A Content-Length above this is refused before anything is allocated.
  std::int64_t maxLength = std::int64_t{1} << 30;
  bool allowPlainHttp = false;
  // Whom https trusts; not owned. Without one an https address fails.
  const TlsClientContext* tls = nullptr;
  // The maker's Ed25519 public key (32 bytes); without it nothing verifies.
  std::vector<std::uint8_t> makerKey;
};

// One file to fetch and put in place.
struct DownloadOrder {
  std::wstring address;
  std::filesystem::path target;
  std::optional<std::array<std::uint16_t, 4>> version;  // installed; none for a missing file
  OleDate installedDate = OleDate::Null();
  std::uint32_t Len = 0;
  std::uint32_t CRC = 0;
  bool exists = false;
  std::wstring backupSubfolder;  // the folder below the root the file lives in ("Bin\Lang\")
  bool keepBackup = false;
  OleDate entryDate = OleDate::Null();
};

class CRenovoDownload {
 public:
  using Notify = std::function<void(std::uint32_t cod, std::uint32_t option, const std::wstring& text)>;

  CRenovoDownload(DownloadOptions options, CBadLog& log, Notify notify);
  ~CRenovoDownload();
  CRenovoDownload(const CRenovoDownload&) = delete;
  CRenovoDownload& operator=(const CRenovoDownload&) = delete;

  // Who asks and for what: set by the worker before its requests.
  void SetIdentity(const Guid& guid, std::wstring version, std::wstring rootPath, OleDate startTime,
                   std::wstring defineUrl);

  // Opens the connection to the address (closing an old one); the host with ":" and the port, and
  // the path without query. Throws ErrorUPD.
  void ConnectServer(const std::wstring& address, std::wstring& host, std::wstring& path);
  // Appends the description's text, once it and the manifest have verified. Throws ErrorUPD.
  void GetDefineXML(std::wstring& text);
  // True when the file was received, verified and put in place; otherwise the failure has been
  // reported with PutLogErr. Never throws.
  bool CreateUpdateUrl(const DownloadOrder& order);
  // Logs, tells the clients (nfErrorUpdate) and, with an address, posts the text there.
  void PutLogErr(const std::wstring& text, std::int32_t code, const std::wstring* address);
  // The diagnostic POST of a text to the update server (its address gives scheme, host and port),
  // naming the service's folder. Throws ErrorUPD ("socket", "connect", "send" and the like).
  void PostDiagnostic(const std::wstring& serverAddress, const std::wstring& pathConfig, const std::wstring& text);
  // The close's result, -1 when nothing was open.
  int CloseSocket();
  // Connects, asks for the order's file and reads the answer: the plain bytes are then in Body().
  // Throws ErrorUPD.
  void RequestFile(const DownloadOrder& order);
  // Reads one answer on the open connection; true with a body (deciphered when asked for).
  bool QueueLoadFile();
  void SetEnciphered(bool enciphered) { m_enciphered = enciphered; }

  // The manifest of the last description that verified.
  const std::optional<Manifest>& VerifiedManifest() const { return m_manifest; }
  // Its text and signature as they came, for RecordManifest.
  const std::vector<std::uint8_t>& VerifiedManifestText() const { return m_manifestText; }
  const std::vector<std::uint8_t>& VerifiedSignature() const { return m_signature; }
  // The received body until the requester frees it.
  std::span<const std::uint8_t> Body() const { return {m_body.get(), static_cast<std::size_t>(m_bodyLength)}; }
  // The SHA-256 of the plain body, made while it arrived.
  const Sha256& BodyDigest() const { return m_bodyDigest; }
  void FreeBody();
  const std::wstring& LoadError() const { return m_loadError; }

 private:
  void LoadFile();
  long ReceiveSome(std::uint8_t* into, std::size_t size, std::int32_t& code);
  void StartTls(const std::wstring& host);
  void Send(const std::string& bytes, const std::wstring& failText);
  std::vector<std::uint8_t> FetchPlain(const std::wstring& address);
  RequestIds Ids() const;
  void CheckManifest(const DownloadOrder& order, const std::filesystem::path& uploaded, std::uint32_t length,
                     const Sha256& digest) const;
  void KeepBackup(const DownloadOrder& order);
  void PutInPlace(const DownloadOrder& order, const std::filesystem::path& uploaded);

  DownloadOptions m_options;
  CBadLog& m_log;
  Notify m_notify;

  Guid m_guid;
  std::wstring m_version;
  std::wstring m_rootPath;
  std::filesystem::path m_root;
  OleDate m_startTime = OleDate::Null();
  std::wstring m_defineUrl;
  std::optional<Manifest> m_manifest;
  std::vector<std::uint8_t> m_manifestText, m_signature;

  TcpSocket m_socket;
  SocketBioState m_bio;
  ssl_st* m_ssl = nullptr;
  bool m_tlsFailed = false;

  // Shared with the receiver until it has ended.
  bool m_enciphered = false;
  std::unique_ptr<std::uint8_t[]> m_body;
  std::int64_t m_bodyLength = 0;
  Sha256 m_bodyDigest{};  // of the plain body
  std::wstring m_loadError;
  WorkHandle m_receiver;
};

}  // namespace vexo::renovo
