#pragma once
// The update server double (tests/peers/UpdateServer.cpp) for the service's tests, with the
// maker's key pair, another key and a CA with a certificate for 127.0.0.1, made once per program.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/link/testsupport/OpensslRun.h"
#include "common/link/testsupport/PeerProcess.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "update/service/lib/RenovoContract.h"

namespace vexo::renovo::servertest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::RunOpenssl;

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteAll(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string FromHexText(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The raw Ed25519 public key of a PEM private key.
inline std::vector<std::uint8_t> PublicKeyOf(const fs::path& pem) {
  FILE* f = std::fopen(pem.c_str(), "r");
  if (!f) return {};
  EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  std::vector<std::uint8_t> raw(32);
  std::size_t size = raw.size();
  if (!key || EVP_PKEY_get_raw_public_key(key, raw.data(), &size) != 1) raw.clear();
  EVP_PKEY_free(key);
  return raw;
}

// The maker's key, another key, and a CA with a certificate for 127.0.0.1: made once.
struct Keys {
  test::TempDir dir;
  bool made = false;
  Keys() {
    const std::string d = dir.Path().string();
    std::ofstream(d + "/server.ext") << "subjectAltName=IP:127.0.0.1\n";
    made = RunOpenssl({"genpkey", "-algorithm", "ed25519", "-out", d + "/maker.pem"}, d + "/maker.pem") &&
           RunOpenssl({"genpkey", "-algorithm", "ed25519", "-out", d + "/other.pem"}, d + "/other.pem") &&
           RunOpenssl({"req", "-x509", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                       "-keyout", d + "/ca.key", "-out", d + "/ca.pem", "-subj", "/CN=Test CA", "-days", "2",
                       "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"},
                      d + "/ca.pem") &&
           RunOpenssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                       d + "/server.key", "-out", d + "/server.csr", "-subj", "/CN=127.0.0.1"},
                      d + "/server.csr") &&
           RunOpenssl({"x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey", d + "/ca.key",
                       "-CAcreateserial", "-out", d + "/server.pem", "-days", "2", "-extfile", d + "/server.ext"},
                      d + "/server.pem");
  }
  fs::path operator/(const char* name) const { return dir / name; }
};

inline Keys* g_keys = nullptr;

class UpdateServer : public test::PeerProcess {
 public:
  explicit UpdateServer(std::vector<std::string> args)
      : PeerProcess(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_UpdateServer", WithTimeout(std::move(args))) {}
  int Port() {
    if (!WaitLines([](const std::string& l) { return l.starts_with("PORT "); }, 1, 20s)) return 0;
    for (const auto& l : Lines())
      if (l.starts_with("PORT ")) return std::stoi(l.substr(5));
    return 0;
  }
  // Every request so far, as its bytes; waits for `count` of them.
  std::vector<std::string> Requests(std::size_t count = 0) {
    if (count) WaitLines([](const std::string& l) { return l.starts_with("REQUEST "); }, count, 20s);
    std::vector<std::string> out;
    for (const auto& l : Lines())
      if (l.starts_with("REQUEST ")) out.push_back(FromHexText(l.substr(8)));
    return out;
  }

 private:
  static std::vector<std::string> WithTimeout(std::vector<std::string> args) {
    args.insert(args.end(), {"--timeout", "60"});
    return args;
  }
};

inline std::string Utf16(std::wstring_view text, bool bom) {
  std::string out = bom ? "\xFF\xFE" : "";
  for (const char16_t c : ToUtf16(text)) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// The service's bus policy (the file at `policy`), its rules for root given to this test's user,
// and the activation of the program copied to dir/Renovo/Renovo: the end of a test bus's
// configuration.
inline std::string RenovoBusExtra(const fs::path& dir, const fs::path& policyFile) {
  std::string policy = ReadAll(policyFile);
  policy = policy.substr(policy.find("<policy"));
  policy = policy.substr(0, policy.rfind("</busconfig>"));
  const passwd* me = ::getpwuid(::geteuid());
  const std::string root = "user=\"root\"";
  policy.replace(policy.find(root), root.size(), "user=\"" + std::string(me ? me->pw_name : "root") + "\"");
  fs::create_directories(dir / "services");
  std::ofstream(dir / "services" / "org.vexo.Renovo.service")
      << "[D-BUS Service]\nName=org.vexo.Renovo\nExec=" << (dir / "Renovo" / "Renovo").string() << "\n";
  return policy + "<servicedir>" + (dir / "services").string() + "</servicedir>";
}

// A client's sink that keeps what it heard, for tests that wait for a number of notifications or
// for one of a code.
struct RecordingSink : IRenovoReceive {
  std::mutex lock;
  std::condition_variable cv;
  std::vector<std::pair<std::uint32_t, std::wstring>> heard;
  HRESULT Notification(std::uint32_t Cod, std::uint32_t, const std::wstring& text) override {
    std::lock_guard g(lock);
    heard.emplace_back(Cod, text);
    cv.notify_all();
    return S_OK;
  }
  bool WaitFor(std::size_t n) {
    std::unique_lock g(lock);
    return cv.wait_for(g, 30s, [&] { return heard.size() >= n; });
  }
  // Everything heard up to the first notification of the code that ends what was asked for.
  std::vector<std::pair<std::uint32_t, std::wstring>> Until(std::uint32_t code) {
    std::unique_lock g(lock);
    cv.wait_for(g, 60s, [&] { return !heard.empty() && heard.back().first == code; });
    return heard;
  }
};

}  // namespace vexo::renovo::servertest
