// The maker's update server for tests: serves a folder over HTTP, or HTTPS with --tls, on
// 127.0.0.1, one request per connection. A GET of a path is the file under the folder; ".tet" and
// ".tdt" are the ".exe" and ".dll" files enciphered (IDEA, ECB, the last block filled with zeros)
// with the key of the request's InstallID; "<description>.manifest" is the manifest of the
// folder (the description's SHA-256, then every other file's SHA-256, length and path) and
// "<description>.sig" its Ed25519 signature made with --key. Prints "PORT <n>" once listening and
// "REQUEST <hex>" with every request (head and the body its Content-Length announces).
//
// --mode makes it misbehave on the GETs whose path holds --only (all, without it):
//   404            answers "HTTP/1.1 404 Not Found"
//   no-ranges      leaves out "Accept-Ranges: bytes"
//   no-length      leaves out Content-Length
//   zero-length    announces Content-Length 0
//   leading-zeros  writes Content-Length with leading zeros
//   split-head     pads the head so that its blank line lies beyond the first 1024 bytes
//   stall          sends the head and half the body, then nothing until the client goes
//   wrong-length   sends one byte more than the file has, announced
//   extra-bytes    sends unannounced bytes behind the body, in the same piece as the head
//   bad-digest     gives the matching files (the description too) a wrong digest in the manifest
//   bad-signature  spoils the signature
// Ends on end of stdin (unless --no-stdin) or after --timeout seconds (0: never).
//
//   peer_UpdateServer --root DIR --description /Soft.xml --key key.pem [--tls cert.pem key.pem]
//                     [--mode MODE] [--only TEXT] [--timeout S] [--no-stdin]
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/link/crypto/Idea.h"
#include "common/link/http/detail/SocketBio.h"
#include "platform/net/Socket.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::mutex g_outLock;

void Say(const std::string& line) {
  std::lock_guard lock(g_outLock);
  std::cout << line << std::endl;
}

std::string Hex(std::string_view bytes, bool upper = true) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

struct Options {
  fs::path root;
  std::string description = "/Soft.xml";
  fs::path key;
  fs::path cert, certKey;
  std::string mode;
  std::string only;
};
Options g_opt;

bool Applies(const std::string& path) {
  return !g_opt.mode.empty() && (g_opt.only.empty() || path.find(g_opt.only) != std::string::npos);
}

std::optional<std::string> ReadFile(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Sha256Hex(const std::string& bytes) {
  unsigned char d[32];
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), d, &size, EVP_sha256(), nullptr);
  return Hex(std::string_view(reinterpret_cast<char*>(d), 32), false);
}

std::string Manifest() {
  std::string description = Sha256Hex(ReadFile(g_opt.root / g_opt.description.substr(1)).value_or(""));
  if (g_opt.mode == "bad-digest" && g_opt.description.find(g_opt.only) != std::string::npos)
    description[0] = description[0] == '0' ? '1' : '0';
  std::string text = "description " + description + "\n";
  std::vector<std::string> paths;
  for (const auto& e : fs::recursive_directory_iterator(g_opt.root)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = e.path().lexically_relative(g_opt.root).generic_string();
    if ("/" + rel == g_opt.description) continue;
    paths.push_back(rel);
  }
  std::sort(paths.begin(), paths.end());
  for (const auto& rel : paths) {
    const std::string bytes = ReadFile(g_opt.root / rel).value_or("");
    std::string digest = Sha256Hex(bytes);
    if (g_opt.mode == "bad-digest" && (g_opt.only.empty() || ("/" + rel).find(g_opt.only) != std::string::npos))
      digest[0] = digest[0] == '0' ? '1' : '0';
    text += digest + " " + std::to_string(bytes.size()) + " " + rel + "\n";
  }
  return text;
}

std::string Sign(const std::string& text) {
  FILE* f = std::fopen(g_opt.key.c_str(), "r");
  if (!f) return {};
  EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (!key) return {};
  std::string sig(64, '\0');
  std::size_t size = sig.size();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
                  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &size,
                                 reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  if (!ok) return {};
  if (g_opt.mode == "bad-signature") sig[5] = static_cast<char>(sig[5] ^ 0x40);
  return sig;
}

// The GUID's stored bytes from its 32 registry-order digits: the first three fields turned
// little-endian.
std::optional<std::array<std::uint8_t, 16>> KeyOf(const std::string& id) {
  if (id.size() != 32) return std::nullopt;
  std::array<std::uint8_t, 16> text{};
  for (int i = 0; i < 16; ++i) {
    const std::string pair = id.substr(2 * i, 2);
    char* end = nullptr;
    const long v = std::strtol(pair.c_str(), &end, 16);
    if (end != pair.c_str() + 2) return std::nullopt;
    text[i] = static_cast<std::uint8_t>(v);
  }
  return std::array<std::uint8_t, 16>{text[3], text[2], text[1], text[0], text[5], text[4], text[7], text[6],
                                      text[8], text[9], text[10], text[11], text[12], text[13], text[14], text[15]};
}

// The program or library a ".tet" or ".tdt" name stands for, its extension in any case.
std::string PlainName(const std::string& relative) {
  const std::string stem = relative.substr(0, relative.size() - 4);
  const std::string ext = relative.ends_with(".tet") ? ".exe" : ".dll";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator((g_opt.root / stem).parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    std::string lower = name;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string want = fs::path(stem).filename().string() + ext;
    std::string wantLower = want;
    for (auto& c : wantLower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == wantLower) return (fs::path(stem).parent_path() / name).string();
  }
  return stem + ext;
}

std::string HeaderValue(const std::string& head, const std::string& name) {
  const std::size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return {};
  const std::size_t from = at + name.size() + 4;
  return head.substr(from, head.find("\r\n", from) - from);
}

// Large bodies are read, and enciphered, once per file and key, and sent from where they lie: the
// server's own copying must not be what a benchmark of the client measures.
using Body = std::shared_ptr<const std::string>;
constexpr std::size_t kCacheFrom = 1u << 20;
std::mutex g_cacheLock;
std::map<std::string, Body> g_cache;

Body Cached(const std::string& key, const std::function<std::optional<std::string>()>& make) {
  {
    std::lock_guard lock(g_cacheLock);
    if (const auto it = g_cache.find(key); it != g_cache.end()) return it->second;
  }
  auto made = make();
  if (!made) return nullptr;
  auto body = std::make_shared<const std::string>(std::move(*made));
  if (body->size() < kCacheFrom) return body;
  std::lock_guard lock(g_cacheLock);
  return g_cache.emplace(key, std::move(body)).first->second;
}

Body PlainFile(const fs::path& path) {
  return Cached("plain|" + path.string(), [&] { return ReadFile(path); });
}

Body Encipher(const fs::path& path, const std::array<std::uint8_t, 16>& key) {
  return Cached(path.string() + "|" + Hex(std::string_view(reinterpret_cast<const char*>(key.data()), 16)),
                [&]() -> std::optional<std::string> {
                  auto body = ReadFile(path);
                  if (!body) return std::nullopt;
                  body->resize((body->size() + 7) / 8 * 8, '\0');
                  IdeaSchedule schedule;
                  IdeaSetKey(schedule, key.data());
                  auto* p = reinterpret_cast<std::uint8_t*>(body->data());
                  IdeaEncrypt(schedule, p, p, body->size() / 8);
                  return body;
                });
}

// The connection, plain or TLS.
class Conn {
 public:
  Conn(vexo::TcpSocket socket, SSL_CTX* ctx) : m_socket(std::move(socket)) {
    m_state.socket = &m_socket;
    if (!ctx) return;
    m_ssl = SSL_new(ctx);
    BIO* bio = m_ssl ? NewSocketBio(m_state) : nullptr;
    if (!bio) return;
    SSL_set_bio(m_ssl, bio, bio);
    m_state.deadline = std::chrono::steady_clock::now() + 10s;
    m_ok = SSL_accept(m_ssl) == 1;
    m_state.deadline.reset();
  }
  ~Conn() {
    if (m_ssl) SSL_free(m_ssl);
    m_socket.Close();
  }
  bool Ok() const { return m_ssl == nullptr || m_ok; }
  long Read(char* into, std::size_t size) {
    if (!m_ssl) {
      const auto n = m_socket.Receive(std::span(reinterpret_cast<std::uint8_t*>(into), size), 10s);
      return n ? static_cast<long>(*n) : -1;
    }
    std::size_t got = 0;
    return SSL_read_ex(m_ssl, into, size, &got) == 1 ? static_cast<long>(got) : 0;
  }
  bool Write(std::string_view bytes) {
    if (!m_ssl)
      return !m_socket.SendAll(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 30s)
                  .Failed();
    std::size_t written = 0;
    return SSL_write_ex(m_ssl, bytes.data(), bytes.size(), &written) == 1;
  }
  // Waits for the client to end the connection.
  void Drain() {
    char buf[4096];
    while (Read(buf, sizeof buf) > 0) {
    }
  }
  void End() {
    if (m_ssl && m_ok) SSL_shutdown(m_ssl);
    m_socket.ShutdownSend();
  }

 private:
  vexo::TcpSocket m_socket;
  SocketBioState m_state;
  SSL* m_ssl = nullptr;
  bool m_ok = false;
};

std::string ReadRequest(Conn& conn) {
  std::string got;
  char buf[4096];
  std::size_t want = std::string::npos;
  while (want == std::string::npos || got.size() < want) {
    const long n = conn.Read(buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
    const std::size_t end = got.find("\r\n\r\n");
    if (want == std::string::npos && end != std::string::npos)
      want = end + 4 + std::strtoul(HeaderValue(got.substr(0, end + 2), "Content-Length").c_str(), nullptr, 10);
  }
  return got;
}

// An enciphered body announces its plain length.
void Answer(Conn& conn, const std::string& path, const std::string& body, std::size_t plainLength) {
  const bool odd = Applies(path);
  const std::string& mode = g_opt.mode;
  if (odd && mode == "404") {
    conn.Write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  std::size_t announced = plainLength;
  const std::string extra = odd && mode == "wrong-length" ? "X" : odd && mode == "extra-bytes" ? std::string(100, 'E') : "";
  if (mode == "wrong-length") announced += extra.size();
  std::string head = "HTTP/1.1 200 OK\r\n";
  if (!(odd && mode == "no-ranges")) head += "Accept-Ranges: bytes\r\n";
  if (odd && mode == "zero-length")
    head += "Content-Length: 0\r\n";
  else if (odd && mode == "leading-zeros")
    head += "Content-Length: 000" + std::to_string(announced) + "\r\n";
  else if (!(odd && mode == "no-length"))
    head += "Content-Length: " + std::to_string(announced) + "\r\n";
  if (odd && mode == "split-head") head += "X-Fill: " + std::string(1100, 'f') + "\r\n";
  head += "\r\n";
  if (odd && mode == "stall") {
    conn.Write(head + body.substr(0, body.size() / 2));
    conn.Drain();
    return;
  }
  if (body.size() < kCacheFrom) {
    conn.Write(head + body + extra);  // one piece, as a small answer comes
    return;
  }
  conn.Write(head);
  conn.Write(body);
  conn.Write(extra);
}

void Serve(vexo::TcpSocket socket, SSL_CTX* ctx) {
  Conn conn(std::move(socket), ctx);
  if (!conn.Ok()) return;
  const std::string request = ReadRequest(conn);
  Say("REQUEST " + Hex(request));
  const std::size_t sp1 = request.find(' ');
  const std::size_t sp2 = request.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return;
  const std::string method = request.substr(0, sp1);
  const std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
  if (method != "GET") {
    conn.End();
    conn.Drain();
    return;
  }
  Body body;
  std::size_t plainLength = 0;
  const std::string relative = path.substr(1);
  const bool inside = relative.find("..") == std::string::npos;
  if (path == g_opt.description + ".manifest") {
    body = std::make_shared<const std::string>(Manifest());
  } else if (path == g_opt.description + ".sig") {
    body = std::make_shared<const std::string>(Sign(Manifest()));
  } else if (inside && (path.ends_with(".tet") || path.ends_with(".tdt"))) {
    const fs::path file = g_opt.root / PlainName(relative);
    std::error_code ec;
    const auto key = KeyOf(HeaderValue(request, "InstallID"));
    if (key && fs::is_regular_file(file, ec)) {
      body = Encipher(file, *key);
      plainLength = fs::file_size(file, ec);
    }
  } else if (inside) {
    body = PlainFile(g_opt.root / relative);
  }
  if (!body) {
    conn.Write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  } else {
    if (plainLength == 0) plainLength = body->size();
    Answer(conn, path, *body, plainLength);
  }
  conn.End();
  conn.Drain();
}

}  // namespace

int main(int argc, char** argv) {
  int timeout = 60;
  bool watchStdin = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--root" && hasValue) {
      g_opt.root = argv[++i];
    } else if (arg == "--description" && hasValue) {
      g_opt.description = argv[++i];
    } else if (arg == "--key" && hasValue) {
      g_opt.key = argv[++i];
    } else if (arg == "--tls" && i + 2 < argc) {
      g_opt.cert = argv[++i];
      g_opt.certKey = argv[++i];
    } else if (arg == "--mode" && hasValue) {
      g_opt.mode = argv[++i];
    } else if (arg == "--only" && hasValue) {
      g_opt.only = argv[++i];
    } else if (arg == "--no-stdin") {
      watchStdin = false;
    } else if (arg == "--timeout" && hasValue) {
      timeout = std::atoi(argv[++i]);
    } else {
      std::cerr << "unknown argument " << arg << "\n";
      return 2;
    }
  }
  SSL_CTX* ctx = nullptr;
  if (!g_opt.cert.empty()) {
    ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, g_opt.cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, g_opt.certKey.c_str(), SSL_FILETYPE_PEM) != 1) {
      std::cerr << "the certificate or its key cannot be used\n";
      return 1;
    }
  }
  vexo::TcpListener listener;
  if (listener.Listen(vexo::SockAddrV4::Loopback(0)).Failed()) return 1;
  const auto where = listener.LocalAddress();
  if (!where) return 1;
  Say("PORT " + std::to_string(where->Port()));

  // A hung test must not leave the server behind.
  if (watchStdin)
    std::thread([] {
      std::string line;
      while (std::getline(std::cin, line)) {
      }
      std::_Exit(0);
    }).detach();
  if (timeout > 0)
    std::thread([timeout] {
      std::this_thread::sleep_for(std::chrono::seconds(timeout));
      std::_Exit(3);
    }).detach();
  for (;;) {
    auto client = listener.Accept();
    if (!client) return 1;
    std::thread(Serve, std::move(*client), ctx).detach();
  }
}
