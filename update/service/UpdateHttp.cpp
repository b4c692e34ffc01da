/*
 * Builds and checks the text of the update protocol without touching a socket. CrackUrl splits an
 * address, CurrentIds gathers the values that the request heads share, and the head builders
 * string together lines that each end in CRLF, with an empty line to close the head. RequestBytes
 * then joins head and body into the bytes to send. For the answer, CheckAnswerHead finds where the
 * body starts and how long it is, and ExpectedCount turns that length into the number of bytes to
 * read.
 */
#include "update/service/UpdateHttp.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace vexo::renovo {
namespace {

// The size test comes first because substr would otherwise start at a wrapped-around position and
// throw.
bool EndsWithNoCase(std::wstring_view text, std::wstring_view end) {
  return text.size() >= end.size() && EqualsNoCaseAscii(text.substr(text.size() - end.size()), end);
}

// Where the piece starts within the bytes, searched no further than they go.
std::optional<std::size_t> Find(std::span<const std::uint8_t> bytes, std::string_view piece) {
  // The bytes need no terminating zero, since std::search works on the two ranges alone.
  const auto it = std::search(bytes.begin(), bytes.end(), piece.begin(), piece.end());
  if (it == bytes.end()) return std::nullopt;
  return static_cast<std::size_t>(it - bytes.begin());
}

std::wstring Line(std::wstring_view name, std::wstring_view value) {
  return std::wstring(name) + L": " + std::wstring(value) + L"\r\n";
}

std::wstring WindowsLine(const RequestIds& ids) {
  return Format(L"Windows: %d.%d(%d)\r\n", ids.windows[0], ids.windows[1], ids.windows[2]);
}

std::wstring UserAgentLine(const RequestIds& ids) { return L"User-Agent: Renovo " + ids.version + L"\r\n"; }

}  // namespace

std::optional<CrackedUrl> CrackUrl(std::wstring_view address) {
  // Checked over the whole address before it is split, so a CR or LF in the path cannot add lines
  // to a request head. The query and fragment are covered too, although they are dropped later.
  for (const wchar_t c : address)
    if (c <= L' ' || c == 0x7F) return std::nullopt;
  const std::size_t schemeEnd = address.find(L"://");
  if (schemeEnd == std::wstring_view::npos) return std::nullopt;
  CrackedUrl url;
  const std::wstring_view scheme = address.substr(0, schemeEnd);
  if (EqualsNoCaseAscii(scheme, L"https"))
    url.tls = true;
  else if (!EqualsNoCaseAscii(scheme, L"http"))
    return std::nullopt;
  // find gives npos for a missing mark and npos is the largest value, so min picks whichever mark
  // comes first, or keeps the whole rest.
  std::wstring_view rest = address.substr(schemeEnd + 3);
  // The query and the fragment never reach the server.
  rest = rest.substr(0, std::min(rest.find(L'?'), rest.find(L'#')));
  const std::size_t slash = rest.find(L'/');
  const std::wstring_view authority = rest.substr(0, slash);
  url.path = slash == std::wstring_view::npos ? L"/" : std::wstring(rest.substr(slash));
  // An address with user information before the host is refused, not stripped.
  if (authority.find(L'@') != std::wstring_view::npos) return std::nullopt;
  // For "h:8080" the host is "h" and the digits "8080". Without a colon npos makes substr take the
  // whole authority, and the scheme's default port stays.
  const std::size_t colon = authority.rfind(L':');
  url.host = std::wstring(authority.substr(0, colon));
  if (url.host.empty()) return std::nullopt;
  url.port = url.tls ? 443 : 80;
  if (colon != std::wstring_view::npos) {
    const std::wstring_view digits = authority.substr(colon + 1);
    // At most five digits, so the sum ends at 99999 at worst and cannot overflow before the range
    // check. A colon with nothing behind it is refused.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    unsigned port = 0;
    for (const wchar_t c : digits) {
      if (c < L'0' || c > L'9') return std::nullopt;
      port = port * 10 + static_cast<unsigned>(c - L'0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    url.port = static_cast<std::uint16_t>(port);
  }
  return url;
}

std::array<int, 3> ParseKernelRelease(std::string_view release) {
  std::array<int, 3> parts{};
  std::size_t at = 0;
  for (int& part : parts) {
    int value = 0;
    bool any = false;
    // The bound stops the number at six digits, well within an int. "6.1.0-18" fills 6, 1 and 0,
    // and "6.1-rc" leaves the third part 0.
    while (at < release.size() && release[at] >= '0' && release[at] <= '9' && value < 100000) {
      value = value * 10 + (release[at++] - '0');
      any = true;
    }
    // No digits where a part should start: this part and those after it keep their zero.
    if (!any) break;
    part = value;
    if (at >= release.size() || release[at] != '.') break;
    ++at;
  }
  return parts;
}

RequestIds CurrentIds(std::wstring installId, std::wstring rootPath, std::wstring version) {
  RequestIds ids;
  ids.installId = std::move(installId);
  ids.rootPath = std::move(rootPath);
  ids.version = std::move(version);
  utsname name{};
  // When uname fails, the three numbers stay 0 and the request is still built.
  if (::uname(&name) == 0) ids.windows = ParseKernelRelease(name.release);
  ids.bias = CurrentTimeZoneBias();
  ids.now = OleDate::Now();
  return ids;
}

std::wstring DateLine(std::wstring_view name, const OleDate& date) {
  // An invalid date yields no line at all, so the heads built from it simply lack that field.
  if (!date.IsValid()) return {};
  const auto p = date.ToParts();
  if (!p) return {};
  return std::wstring(name) +
         Format(L": %02d.%02d.%04d %02d:%02d:%02d\r\n", p->day, p->month, p->year, p->hour, p->minute, p->second);
}

std::wstring FileRequestPath(std::wstring_view path, bool& enciphered) {
  enciphered = false;
  std::wstring asked(path);
  // Such a short path could be nothing but the extension, with no name before it.
  if (path.size() <= 4) return asked;
  if (EndsWithNoCase(path, L".exe")) {
    // Both replacements are four characters long, so only the ending changes: "/bin/Tool.EXE" is
    // asked for as "/bin/Tool.tet". The caller needs the flag for ExpectedCount.
    asked.replace(asked.size() - 4, 4, L".tet");
    enciphered = true;
  } else if (EndsWithNoCase(path, L".dll")) {
    asked.replace(asked.size() - 4, 4, L".tdt");
    enciphered = true;
  }
  return asked;
}

std::wstring DefineRequestHead(std::wstring_view path, std::wstring_view hostWithPort, const RequestIds& ids) {
  // The last CRLF is the empty line that ends the head; a line added after it would count as body.
  return L"GET " + std::wstring(path) + L" HTTP/1.1\r\n" + Line(L"InstallID", ids.installId) +
         DateLine(L"CliDate", ids.now) + Format(L"Bias: %d\r\n", ids.bias) + WindowsLine(ids) +
         Line(L"RootPath", ids.rootPath) + UserAgentLine(ids) + Line(L"Host", hostWithPort) + L"\r\n";
}

std::wstring FileRequestHead(std::wstring_view path, std::wstring_view hostWithPort, const RequestIds& ids,
                             const FileRequest& file) {
  std::wstring head = L"GET " + std::wstring(path) + L" HTTP/1.1\r\n" + Line(L"InstallID", ids.installId) +
                      Format(L"FileLen: %u\r\nFileCRC: %u\r\n", file.Len, file.CRC) +
                      DateLine(L"FileDate", file.entryDate);
  // The installed file's date and version are sent only when there is one, so a first download
  // carries neither line.
  if (file.exists) {
    head += DateLine(L"ExistFileDate", file.installedDate);
    head += Format(L"ExistFileVersion: %d.%d.%d.%d\r\n", file.version[0], file.version[1], file.version[2],
                   file.version[3]);
  }
  return head + DateLine(L"CliDate", ids.now) + WindowsLine(ids) + Format(L"Bias: %d\r\n", ids.bias) +
         Line(L"RootPath", ids.rootPath) + UserAgentLine(ids) + Line(L"Host", hostWithPort) + L"\r\n";
}

std::wstring ErrorPostHead(std::wstring_view path, std::wstring_view hostWithPort, const RequestIds& ids,
                           std::size_t bodyBytes) {
  // bodyBytes must be the size of the encoded body, not the number of characters in the text, as
  // Content-Length counts bytes.
  return L"POST " + std::wstring(path) + L" HTTP/1.1\r\n" + Line(L"InstallID", ids.installId) + WindowsLine(ids) +
         Line(L"RootPath", ids.rootPath) + L"Content-Type: text/plain; charset=utf-8\r\n" + UserAgentLine(ids) +
         Line(L"Host", hostWithPort) + Format(L"Content-Length: %d\r\n", static_cast<int>(bodyBytes)) + L"\r\n";
}

std::wstring DiagnosticPostHead(std::wstring_view host, std::wstring_view pathConfig, const RequestIds& ids,
                                std::size_t bodyBytes) {
  // Always posts to "/", and sends PathConfig where the other heads send RootPath.
  return std::wstring(L"POST / HTTP/1.1\r\n") + Line(L"InstallID", ids.installId) + WindowsLine(ids) +
         Line(L"PathConfig", pathConfig) + L"Content-Type: text/plain; charset=utf-8\r\n" + UserAgentLine(ids) +
         Line(L"Host", host) + Format(L"Content-Length: %d\r\n", static_cast<int>(bodyBytes)) + L"\r\n";
}

std::optional<std::string> RequestBytes(std::wstring_view head, std::string_view body) {
  std::string bytes = ToAnsi(head);
  // Measured after the conversion, because the limit applies to bytes and not to wide characters.
  if (bytes.size() + body.size() > kRequestMax) return std::nullopt;
  bytes.append(body);
  return bytes;
}

std::optional<std::string> PostText(std::wstring_view text) {
  // A text that is too long is refused whole, so no character is cut in the middle.
  if (Utf8Size(text) > kPostTextMax) return std::nullopt;
  return ToUtf8(text);
}

HeadCheck CheckAnswerHead(std::span<const std::uint8_t> received, std::int64_t maxLength) {
  if (!Find(received, "HTTP/1.1 200 OK\r\n")) return {{}, L"no find HTTP/1.1 in header"};
  if (!Find(received, "Accept-Ranges: bytes\r\n")) return {{}, L"no find Accept-Ranges: bytes in header"};
  constexpr std::string_view kLength = "Content-Length: ";
  const auto lengthAt = Find(received, kLength);
  if (!lengthAt) return {{}, L"no find Content-Length in header"};
  std::size_t at = *lengthAt + kLength.size();
  while (at < received.size() && received[at] == ' ') ++at;
  // Stays 0 when no digit follows the name, which the range check below refuses.
  std::int64_t length = 0;
  // Digits beyond the limit are still read, so that "00042" is 42 and a huge one stays huge.
  for (; at < received.size() && received[at] >= '0' && received[at] <= '9'; ++at)
    length = std::min<std::int64_t>(length * 10 + (received[at] - '0'), std::int64_t{1} << 40);
  // The cap of 2^40 used while reading lies above INT32_MAX, so a capped number is still refused
  // here.
  if (length < 1 || length > INT32_MAX) return {{}, L"bad len in Content-Length"};
  if (length > maxLength) return {{}, L"Content-Length over the limit"};
  const auto end = Find(received, "\r\n\r\n");
  if (!end) return {{}, L"no find end header"};
  if (*end + 4 > received.size()) return {{}, L"bad end header"};
  // The four bytes of the closing empty line are skipped, so bodyStart may equal the received size
  // when no body byte has arrived yet.
  return {AnswerHead{*end + 4, length}, nullptr};
}

std::int64_t ExpectedCount(std::int64_t length, bool enciphered) {
  if (!enciphered) return length;
  // Rounds up to the next multiple of 8: 13 gives 20 / 8 * 8 = 16, while 16 gives 23 / 8 * 8 = 16
  // and stays.
  return (length + 7) / 8 * 8;
}

}  // namespace vexo::renovo
