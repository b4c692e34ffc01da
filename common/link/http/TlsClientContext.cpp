/*
 * Builds an OpenSSL client context that demands a verified peer and hands it out in an object that
 * owns it. Both Make overloads go through NewContext, which names the step that failed; one writes
 * that to the logs, the other leaves only OpenSSL's error queue.
 */
#include "common/link/http/TlsClientContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "common/link/log/SslLog.h"

namespace {

// The context trusting the roots; null, with the failed step in `failed`, when it cannot be made.
SSL_CTX* NewContext(const std::filesystem::path& trusted, const wchar_t*& failed) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) {
    failed = L"SSL_CTX_new";
    return nullptr;
  }
  const bool loaded = trusted.empty() ? SSL_CTX_set_default_verify_paths(ctx) == 1
                                      : SSL_CTX_load_verify_locations(ctx, trusted.c_str(), nullptr) == 1;
  if (!loaded) {
    failed = trusted.empty() ? L"SSL_CTX_set_default_verify_paths" : L"SSL_CTX_load_verify_locations";
    // Nothing owns the context yet, so it has to be freed here.
    SSL_CTX_free(ctx);
    return nullptr;
  }
  // For a client this makes the handshake fail when the server's chain does not verify; the host
  // name is not covered by this setting.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  return ctx;
}

}  // namespace

std::unique_ptr<TlsClientContext> TlsClientContext::Make(LogFile& mainLog,
                                                         const std::filesystem::path& sslLogFolder,
                                                         const std::filesystem::path& trusted) {
  // Errors left in this thread's queue by earlier calls would otherwise mix with those of this
  // attempt.
  ERR_clear_error();
  const wchar_t* failed = nullptr;
  SSL_CTX* ctx = NewContext(trusted, failed);
  if (!ctx) {
    PutErrSSL(mainLog, sslLogFolder, failed);
    return nullptr;
  }
  return std::unique_ptr<TlsClientContext>(new TlsClientContext(ctx));
}

std::unique_ptr<TlsClientContext> TlsClientContext::Make(const std::filesystem::path& trusted) {
  const wchar_t* failed = nullptr;
  SSL_CTX* ctx = NewContext(trusted, failed);
  if (!ctx) return nullptr;
  return std::unique_ptr<TlsClientContext>(new TlsClientContext(ctx));
}

TlsClientContext::~TlsClientContext() { SSL_CTX_free(m_ctx); }
