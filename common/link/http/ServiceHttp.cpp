/*
 * Holds the text side of an exchange with the service: it takes a URL apart, builds the POST,
 * hides password values in the copy meant for the log and judges the answer's status line. Nothing
 * here touches a socket. BuildServiceRequest joins host and path into the header without escaping,
 * so it relies on the character checks that ParseServiceUrl makes first. A bad URL is thrown as an
 * ErrorXML, while a bad answer is just false.
 */
#include "common/link/http/ServiceHttp.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "common/link/errors/ErrorXML.h"
#include "common/link/http/SplitString.h"
#include "platform/text/Text.h"

namespace {

constexpr std::uint32_t kBadScheme = 34270;
constexpr std::uint32_t kBadUrl = 34271;

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Separates a malformed scheme from an unsupported one: "ftp" passes here and is refused later
// with kBadScheme, while "1x" fails with kBadUrl.
bool IsSchemeText(std::wstring_view s) {
  if (s.empty() || !IsAsciiLetter(s[0])) return false;
  for (const wchar_t c : s)
    if (!IsAsciiLetter(c) && !IsDigit(c) && c != L'+' && c != L'-' && c != L'.') return false;
  return true;
}

// Since '@' and brackets are not accepted, a URL with a user name or a bracketed address is
// refused.
bool IsHostText(std::wstring_view s) {
  if (s.empty()) return false;
  for (const wchar_t c : s)
    if (!IsAsciiLetter(c) && !IsDigit(c) && c != L'-' && c != L'.' && c != L'_') return false;
  return true;
}

// Blanks and control characters would split or end the request line.
bool IsPathText(std::wstring_view s) {
  for (const wchar_t c : s)
    if (c <= L' ' || c == 0x7F) return false;
  return true;
}

std::optional<std::uint16_t> ParsePort(std::wstring_view s) {
  // Five digits keep the value at 99999 or less, so the sum cannot overflow before the range
  // check. Leading zeros count as digits: "00080" is port 80, "000080" is refused.
  if (s.empty() || s.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (const wchar_t c : s) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + unsigned(c - L'0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

ServiceTarget ParseServiceUrl(std::wstring_view url) {
  const std::size_t mark = url.find(L"://");
  if (mark == url.npos) throw ErrorXML::FromRes(kBadUrl, 0);
  const std::wstring_view scheme = url.substr(0, mark);
  const std::wstring_view rest = url.substr(mark + 3);
  const std::size_t slash = rest.find(L'/');
  // Without a slash the position is npos and substr takes all of the rest; the host below relies
  // on the same when there is no colon.
  const std::wstring_view authority = rest.substr(0, slash);
  const std::wstring_view path = slash == rest.npos ? std::wstring_view(L"/") : rest.substr(slash);
  const std::size_t colon = authority.find(L':');
  const std::wstring_view host = authority.substr(0, colon);
  std::optional<std::uint16_t> port;
  if (colon != authority.npos) {
    port = ParsePort(authority.substr(colon + 1));
    if (!port) throw ErrorXML::FromRes(kBadUrl, 0);
  }
  if (!IsSchemeText(scheme) || !IsHostText(host) || !IsPathText(path)) throw ErrorXML::FromRes(kBadUrl, 0);

  ServiceTarget target;
  if (vexo::EqualsNoCaseAscii(scheme, L"https")) {
    target.tls = true;
  } else if (!vexo::EqualsNoCaseAscii(scheme, L"http")) {
    throw ErrorXML::FromRes(kBadScheme, 0);
  }
  target.host = vexo::ToUtf8(host);
  target.port = port.value_or(target.tls ? 443 : 80);
  target.path = vexo::ToUtf8(path);
  return target;
}

// The length is counted in bytes, so the body must already be in its final UTF-8 form.
std::string BuildServiceRequest(const ServiceTarget& target, std::string_view body) {
  std::string request =
      "POST " + target.path + " HTTP/1.1\r\nHost: " + target.host +
      "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\nConnection: keep-alive\r\nCache-Control: no-cache\r\n\r\n";
  request += body;
  return request;
}

// Copies the request and replaces the quoted value of each attribute whose name contains "pass",
// in either case: Password="x1" becomes Password="***". The position done marks where the uncopied
// part begins, so text is appended in pieces and only when a value is masked or the scan ends.
std::string MaskedForLog(std::string_view request) {
  const auto nameChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  std::string out;
  out.reserve(request.size());
  std::size_t done = 0;
  for (std::size_t eq = request.find('='); eq != std::string_view::npos; eq = request.find('=', eq + 1)) {
    std::size_t nameEnd = eq;
    while (nameEnd > done && (request[nameEnd - 1] == ' ' || request[nameEnd - 1] == '\t')) --nameEnd;
    std::size_t nameStart = nameEnd;
    while (nameStart > done && nameChar(request[nameStart - 1])) --nameStart;
    std::size_t open = eq + 1;
    while (open < request.size() && (request[open] == ' ' || request[open] == '\t')) ++open;
    // An equals sign with no quote after it, as in "charset=utf-8", opens no value, and the search
    // goes on behind it.
    if (open >= request.size() || (request[open] != '"' && request[open] != '\'')) continue;
    const std::size_t close = request.find(request[open], open + 1);
    if (close == std::string_view::npos) break;
    std::string name(request.substr(nameStart, nameEnd - nameStart));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    if (name.find("pass") != std::string::npos) {
      out.append(request.substr(done, open + 1 - done));
      out += "***";
      // The closing quote is left for the next piece, so the masked value stays well formed.
      done = close;
    }
    // Going on from the closing quote skips equals signs inside the value, which would otherwise
    // be taken for new attributes.
    eq = close;
  }
  out.append(request.substr(done));
  return out;
}

bool AcceptServiceAnswer(std::span<const std::uint8_t> answer) {
  // The answer's buffer is filled up with zeros, so the first zero byte ends the text.
  const auto end = std::find(answer.begin(), answer.end(), std::uint8_t{0});
  const std::string_view text(reinterpret_cast<const char*>(answer.data()),
                              std::size_t(end - answer.begin()));
  std::vector<std::string> lines;
  if (SplitString(text, "\r\n", lines) == 0) return false;
  const std::string_view first = lines[0];
  if (first.size() < 4 || !vexo::EqualsNoCaseAscii(vexo::FromUtf8(first.substr(0, 4)), L"HTTP")) return false;
  std::vector<std::string> pieces;
  // "HTTP/1.1 200 OK" passes on its second piece; the comparison is exact, so other success codes
  // such as 204 are refused.
  return SplitString(first, " ", pieces) >= 2 && pieces[1] == "200";
}
