#pragma once
// The maintenance service's address, the POST that carries a document to it and the judging of
// its answer. Plain functions; any thread.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct ServiceTarget {
  bool tls = false;
  std::string host;  // as the URL gives it, for the resolver, the Host line and the certificate
  std::uint16_t port = 0;
  std::string path;  // "/" when the URL has none
};

// "scheme://host[:port][/path]". Throws ErrorXML: string 34271 when the URL does not parse (no
// "://", an empty or odd host, a port outside 1-65535, user information, blanks or control
// characters anywhere, which would end up in the request's head), string 34270 when the scheme is
// neither http nor https (in any case). Without a port http takes 80 and https 443.
ServiceTarget ParseServiceUrl(std::wstring_view url);

// The POST of an XML body in UTF-8: the head, with the body's length in bytes, then the body.
std::string BuildServiceRequest(const ServiceTarget& target, std::string_view body);

// The request as the main log shows it: the value of every attribute whose name holds "pass" in
// any case (Pass, PassWd, SIPPasswd, ...) as "***", so that no password stands in a log file.
std::string MaskedForLog(std::string_view request);

// Whether the answer's first line is a status line of 200: it starts with "HTTP" in any case and
// its second blank-separated piece is "200". The answer is the bytes up to the first zero byte or
// the end of the span, whichever comes first; empty, binary or other answers give false.
bool AcceptServiceAnswer(std::span<const std::uint8_t> answer);
