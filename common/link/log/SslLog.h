#pragma once
// The TLS log "SSL.Log": the TLS library's error queue of the calling thread, written with the
// time and the failing step. Request workers call it; writers take turns on one lock.
#include <filesystem>
#include <string_view>

class LogFile;

// Appends the time, the context and ":" and then the thread's TLS errors (which it empties) to
// "SSL.Log" in the folder. When that file cannot be opened the main log gets the reason and it is
// shown through the error display. Either way the main log then gets "SSL Err: " and the context.
void PutErrSSL(LogFile& mainLog, const std::filesystem::path& folder, std::wstring_view context);
