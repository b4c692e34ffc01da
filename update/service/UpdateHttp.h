#pragma once
// The update protocol's texts: the split of an address, the heads of the four requests the
// service sends and the check of an answer's head. Pure functions of their arguments, so that the
// wire is tested without a server; any thread. The answer is outside input: every search stays
// within the bytes received and a length beyond the limit is refused before anything is
// allocated for it.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/time/OleDate.h"

namespace vexo::renovo {

// A request holds at most this many bytes, head and body together.
inline constexpr std::size_t kRequestMax = 4095;
// The error text of a POST holds at most this many UTF-8 bytes.
inline constexpr std::size_t kPostTextMax = 2047;
// Only the first receive of an answer is searched for its head.
inline constexpr std::size_t kHeadArea = 1024;

struct CrackedUrl {
  bool tls = false;
  std::wstring host;
  std::uint16_t port = 0;  // 80 for http and 443 for https when the address gives none
  std::wstring path;       // "/" when the address gives none; query and fragment dropped
};

// "http://host[:port][/path][?query][#fragment]", also https. Nothing when the scheme is another,
// the host is empty or the port is not 1 to 65535, or blanks or control characters stand
// anywhere (they would end up in the request's head).
std::optional<CrackedUrl> CrackUrl(std::wstring_view address);

// The values every request identifies the installation with.
struct RequestIds {
  std::wstring installId;  // 32 hexadecimal digits
  std::wstring rootPath;
  std::wstring version;  // "v%d.%d.%d.%d " with its blank
  std::array<int, 3> windows{};  // major, minor, build of the system
  int bias = 0;                  // minutes, UTC = local + bias
  OleDate now = OleDate::Null();
};

// The system's version from uname and the zone's present bias, with the present local time.
RequestIds CurrentIds(std::wstring installId, std::wstring rootPath, std::wstring version);
// "6.1.0-18-amd64" gives 6, 1 and 0; what is missing reads 0.
std::array<int, 3> ParseKernelRelease(std::string_view release);

// The whole line ("FileDate: 05.03.2024 07:08:09\r\n"); empty when the date is not valid.
std::wstring DateLine(std::wstring_view name, const OleDate& date);

// What a file is asked for under: ".exe" becomes ".tet" and ".dll" ".tdt" (any case) and then
// come enciphered; a path of 4 characters or fewer stays as it is.
std::wstring FileRequestPath(std::wstring_view path, bool& enciphered);

struct FileRequest {
  std::uint32_t Len = 0;
  std::uint32_t CRC = 0;
  OleDate entryDate = OleDate::Null();
  bool exists = false;
  std::array<std::uint16_t, 4> version{};
  OleDate installedDate = OleDate::Null();
};

std::wstring DefineRequestHead(std::wstring_view path, std::wstring_view hostWithPort, const RequestIds& ids);
std::wstring FileRequestHead(std::wstring_view path, std::wstring_view hostWithPort, const RequestIds& ids,
                             const FileRequest& file);
std::wstring ErrorPostHead(std::wstring_view path, std::wstring_view hostWithPort, const RequestIds& ids,
                           std::size_t bodyBytes);
// The diagnostic POST names the service's own folder and the host without its port.
std::wstring DiagnosticPostHead(std::wstring_view host, std::wstring_view pathConfig, const RequestIds& ids,
                                std::size_t bodyBytes);

// The head in the system's 8-bit code page with the body behind it; nothing when the whole would
// not fit in kRequestMax bytes, since a cut request is a malformed one.
std::optional<std::string> RequestBytes(std::wstring_view head, std::string_view body = {});
// The text in UTF-8 when it fits in kPostTextMax bytes.
std::optional<std::string> PostText(std::wstring_view text);

struct AnswerHead {
  std::size_t bodyStart = 0;  // in the bytes received
  std::int64_t length = 0;    // Content-Length: the plain length of the body
};
struct HeadCheck {
  std::optional<AnswerHead> head;
  const wchar_t* error = nullptr;  // the refusal's text when there is no head
};
// Checks the first receive of an answer: the 200 status, "Accept-Ranges: bytes", Content-Length
// from 1 to maxLength, and the blank line that ends the head.
HeadCheck CheckAnswerHead(std::span<const std::uint8_t> received, std::int64_t maxLength);

// The count of body bytes the server sends: the length, raised to whole 8-byte blocks when the
// body comes enciphered.
std::int64_t ExpectedCount(std::int64_t length, bool enciphered);

}  // namespace vexo::renovo
