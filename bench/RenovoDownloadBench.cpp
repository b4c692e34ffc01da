// The update service's download of a large program: 200 MB enciphered from peer_UpdateServer on
// loopback, received, deciphered and digested as it arrives, against a plain read of the same bytes from the
// same server. Run by hand: bench_RenovoDownloadBench (from the build folder's bench/).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/net/Socket.h"
#include "platform/process/PipedChild.h"
#include "platform/text/Text.h"
#include "update/service/Download.h"

namespace {

namespace fs = std::filesystem;
using namespace vexo;
using namespace vexo::renovo;

// One child server, started on the first call of TheServer, holds the same pseudo-random bytes
// under two names: the plain read asks for one over a raw socket, and CRenovoDownload asks for the
// other. Both benchmarks divide by the same byte count, so their rates compare directly. Warm
// makes a complete download before the benchmark library starts, which also builds the server
// outside any timing.
constexpr std::size_t kSize = 200u << 20;

struct Server {
  fs::path dir;
  std::unique_ptr<PipedChild> peer;
  int port = 0;
  Guid guid;
  CBadLog* log = nullptr;

  Server() {
    std::string tmpl = (fs::temp_directory_path() / "vexo-bench-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    fs::create_directories(dir / "tree");
    std::string bytes(kSize, '\0');
    // The fixed seed makes the content repeatable. Each draw fills 8 bytes, and 209,715,200
    // divides evenly by 8, so no tail is left as zeros.
    std::mt19937_64 random(42);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      const std::uint64_t v = random();
      std::memcpy(bytes.data() + i, &v, 8);
    }
    std::ofstream(dir / "tree" / "big.dll", std::ios::binary) << bytes;
    std::ofstream(dir / "tree" / "big.bin", std::ios::binary) << bytes;
    std::ofstream(dir / "tree" / "Soft.xml", std::ios::binary) << "\xFF\xFE";
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    FILE* f = std::fopen((dir / "key.pem").c_str(), "w");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    // Closing the file flushes the key to disk, which has to happen before the child is started
    // with its path.
    std::fclose(f);
    EVP_PKEY_free(key);
    HexToGuid(L"00112233445566778899AABBCCDDEEFF", guid);
    peer = std::make_unique<PipedChild>(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_UpdateServer",
                                        std::vector<std::string>{"--root", (dir / "tree").string(), "--key",
                                                                 (dir / "key.pem").string(), "--timeout", "0"});
    // Reading up to the newline blocks until the child has announced itself, so no client tries to
    // connect before that.
    std::string out;
    char c;
    while (peer->Read(&c, 1) == 1 && c != '\n') out += c;
    // The port is read from the sixth character of that line on, so the length of the word before
    // it matters here.
    port = std::atoi(out.c_str() + 5);
    fs::create_directories(dir / "BadUpdate");
    log = new CBadLog(dir);
  }
  ~Server() {
    // The child is shut down before the tree it serves from is deleted.
    peer->CloseInput();
    peer.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Server& TheServer() {
  static Server server;
  return server;
}

void BM_PlainRead(benchmark::State& state) {
  Server& s = TheServer();
  // The 4096 bytes beyond the body leave room for the response header, which lands in the same
  // buffer.
  std::vector<std::uint8_t> buffer(kSize + 4096);
  for (auto _ : state) {
    TcpSocket socket;
    if (socket.Connect(SockAddrV4::Loopback(static_cast<std::uint16_t>(s.port)), std::chrono::seconds(5)).Failed()) {
      state.SkipWithError("connect");
      return;
    }
    const std::string request = "GET /big.bin HTTP/1.1\r\n\r\n";
    (void)socket.SendAll(std::span(reinterpret_cast<const std::uint8_t*>(request.data()), request.size()));
    std::size_t got = 0;
    for (;;) {
      // got is below kSize whenever this line is reached, so the span has at least 4097 free
      // bytes. An error or a closed connection ends the loop.
      const auto n = socket.Receive(std::span(buffer.data() + got, buffer.size() - got));
      if (!n || *n == 0) break;
      got += *n;
      if (got >= kSize) break;
    }
    benchmark::DoNotOptimize(buffer.data());
    socket.Close();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// A download of the large library from the server.
struct Loader {
  // The order of the members matters: download is initialised first, from the static Options(),
  // which needs no finished Loader.
  CRenovoDownload download;
  DownloadOrder order;
  explicit Loader(Server& s) : download(Options(), *s.log, {}) {
    download.SetIdentity(s.guid, L"v3.2.0.0 ", L"/", OleDate::Now(), {});
    order.address = FromUtf8("http://127.0.0.1:" + std::to_string(s.port) + "/big.dll");
  }
  static DownloadOptions Options() {
    DownloadOptions options;
    // The address built in the constructor is plain http, so the option must be on.
    options.allowPlainHttp = true;
    return options;
  }
};

void BM_LoadFileDecipherDigest(benchmark::State& state) {
  Loader loader(TheServer());
  CRenovoDownload& download = loader.download;
  const DownloadOrder& order = loader.order;
  for (auto _ : state) {
    try {
      // Failure arrives as an exception; the handler turns it into a skipped benchmark with the
      // download's own error text.
      download.RequestFile(order);
    } catch (...) {
      state.SkipWithError(ToUtf8(download.LoadError()).c_str());
      return;
    }
    benchmark::DoNotOptimize(download.BodyDigest());
    // The body and the connection are given up inside the loop, so the next pass starts from a new
    // request instead of holding a second 200 MB. Their release is part of the measured time.
    download.FreeBody();
    download.CloseSocket();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// The server enciphers once per key; the first run pays it.
void Warm() {
  Loader loader(TheServer());
  loader.download.RequestFile(loader.order);
}

}  // namespace

// Five fixed passes move 1,000 MiB in each benchmark. Real time is used because much of the work
// is done in another process.
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_LoadFileDecipherDigest)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char** argv) {
  Warm();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
