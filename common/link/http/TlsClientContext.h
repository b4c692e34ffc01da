#pragma once
// The TLS client context of the maintenance service's requests: the TLS client method and whom it
// trusts, the system's roots for the console or one PEM file's certificates (a test's own CA).
// Made once by the program and shared by its requests; the requests themselves check the chain
// and the host name. Immutable once made, so any thread may use it.
#include <filesystem>
#include <memory>

struct ssl_ctx_st;
class LogFile;

class TlsClientContext {
 public:
  // An empty `trusted` file trusts the system's roots. Null when the context cannot be made or
  // the roots not loaded; the TLS log then holds why ("SSL_CTX_new", ...).
  static std::unique_ptr<TlsClientContext> Make(LogFile& mainLog, const std::filesystem::path& sslLogFolder,
                                                const std::filesystem::path& trusted = {});
  // The same for a program without the console's logs: the TLS library's errors stay in its
  // queue for the caller to read.
  static std::unique_ptr<TlsClientContext> Make(const std::filesystem::path& trusted = {});
  ~TlsClientContext();
  TlsClientContext(const TlsClientContext&) = delete;
  TlsClientContext& operator=(const TlsClientContext&) = delete;

  ssl_ctx_st* Get() const { return m_ctx; }

 private:
  explicit TlsClientContext(ssl_ctx_st* ctx) : m_ctx(ctx) {}
  ssl_ctx_st* m_ctx;
};
