// The maintenance service for tests: a plain HTTP server on 127.0.0.1 that takes one request per
// connection, prints it, and answers with a status line, with given bytes, or not at all. Prints
// "PORT <n>" once listening, "REQUEST <hex>" with every byte of each request (head and the body
// that its Content-Length announces), "SENT" once it has answered and "CLOSED" when the client has
// ended the connection; with --close it ends its own side after answering. Ends after --count
// connections, on end of stdin, or after --timeout seconds.
//
//   peer_HttpPeer [--status "<status line>"] [--answer-hex <hex>] [--silent] [--close]
//                 [--count N] [--timeout S]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/Socket.h"

namespace {

using namespace std::chrono_literals;

std::mutex g_outLock;

void Say(const std::string& line) {
  std::lock_guard lock(g_outLock);
  std::cout << line << std::endl;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::optional<std::string> FromHex(const std::string& hex) {
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = value(hex[i]), lo = value(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// The announced body length of a head; 0 without one.
std::size_t ContentLength(const std::string& head) {
  std::string lower;
  for (const char c : head) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  const std::string key = "\r\ncontent-length:";
  const std::size_t at = lower.find(key);
  if (at == std::string::npos) return 0;
  return std::strtoul(lower.c_str() + at + key.size(), nullptr, 10);
}

// The request as it came, or what came before the client gave up.
std::string ReadRequest(vexo::TcpSocket& client) {
  std::string got;
  std::uint8_t buf[4096];
  std::size_t want = std::string::npos;
  while (want == std::string::npos || got.size() < want) {
    const auto n = client.Receive(buf, 10s);
    if (!n || *n == 0) break;
    got.append(reinterpret_cast<const char*>(buf), *n);
    const std::size_t end = got.find("\r\n\r\n");
    if (want == std::string::npos && end != std::string::npos)
      want = end + 4 + ContentLength(got.substr(0, end));
  }
  return got;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> answer;
  bool closeAfter = false;
  int count = 1;
  int timeout = 60;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--status" && hasValue) {
      answer = std::string(argv[++i]) + "\r\nContent-Length: 0\r\n\r\n";
    } else if (arg == "--answer-hex" && hasValue) {
      answer = FromHex(argv[++i]);
      if (!answer) return 2;
    } else if (arg == "--silent") {
      answer.reset();
    } else if (arg == "--close") {
      closeAfter = true;
    } else if (arg == "--count" && hasValue) {
      count = std::atoi(argv[++i]);
    } else if (arg == "--timeout" && hasValue) {
      timeout = std::atoi(argv[++i]);
    } else {
      std::cerr << "unknown argument " << arg << "\n";
      return 2;
    }
  }

  vexo::TcpListener listener;
  if (listener.Listen(vexo::SockAddrV4::Loopback(0)).Failed()) return 1;
  const auto where = listener.LocalAddress();
  if (!where) return 1;
  Say("PORT " + std::to_string(where->Port()));

  // A hung test must not leave the peer behind.
  std::thread([] {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    std::_Exit(0);
  }).detach();
  std::thread([timeout] {
    std::this_thread::sleep_for(std::chrono::seconds(timeout));
    std::_Exit(3);
  }).detach();

  for (int served = 0; served < count; ++served) {
    auto client = listener.Accept();
    if (!client) return 1;
    Say("REQUEST " + Hex(ReadRequest(*client)));
    if (answer) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(answer->data());
      if (!client->SendAll(std::span(bytes, answer->size()), 10s).Failed()) Say("SENT");
    }
    if (closeAfter) client->ShutdownSend();
    // Whatever else comes is not read; only the end of the connection counts.
    std::uint8_t buf[4096];
    for (;;) {
      const auto n = client->Receive(buf, 30s);
      if (!n || *n == 0) break;
    }
    Say("CLOSED");
  }
  std::fflush(stdout);
  std::_Exit(0);
}
