/*
 * Appends the calling thread's TLS errors to SSL.Log under a heading line, or reports in the main
 * log why that file could not be opened. One lock covers opening and writing, so blocks from
 * different threads do not mix; the closing main-log line is put after the lock is released.
 */
#include "common/link/log/SslLog.h"

#include <openssl/err.h>

#include <fstream>
#include <mutex>

#include "common/link/log/LogFile.h"
#include "platform/errors/SystemError.h"
#include "platform/files/PrivateFiles.h"
#include "platform/text/Text.h"

namespace {

std::mutex g_sslLogLock;

int WriteErrorLine(const char* text, std::size_t len, void* target) {
  static_cast<std::ofstream*>(target)->write(text, std::streamsize(len));
  // A result of 0 or less would end ERR_print_errors_cb before the remaining errors were written.
  return 1;
}

}  // namespace

void PutErrSSL(LogFile& mainLog, const std::filesystem::path& folder, std::wstring_view context) {
  {
    std::lock_guard lock(g_sslLogLock);
    const auto path = folder / "SSL.Log";
    // Cleared so that the code read after a failed open does not stem from an earlier call.
    vexo::SetLastSystemError(0);
    std::ofstream file;
    if (vexo::MakePrivateFile(path)) file.open(path, std::ios::out | std::ios::app | std::ios::binary);
    if (file.is_open()) {
      const std::string head = vexo::ToUtf8(mainLog.Stamp() + std::wstring(context) + L":") + "\n";
      file.write(head.data(), std::streamsize(head.size()));
      ERR_print_errors_cb(WriteErrorLine, &file);
    } else {
      const std::uint32_t code = vexo::LastSystemError();
      // Errors left in the queue would be taken for the next failure's.
      ERR_clear_error();
      std::wstring text = L"SSL Err: Error open ";
      text += vexo::FromUtf8(path.string());
      text += L" PutErrSSL(";
      text += context;
      text += L")";
      mainLog.PutErr(text, code, true);
    }
  }
  mainLog.Put(L"SSL Err: " + std::wstring(context));
}
