// The form generator over 100,000 records through the three pages of the StatLift form, beside
// the same data file only read through TblInput. Run by hand: bench_KolumBench.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text/Text.h"
#include "printforms/generator/FieldReaders.h"
#include "printforms/generator/GenerateForm.h"

namespace {

// Three benchmarks take the same generated data file through ever more of the work: reading its
// characters, reading its fields into tables, and producing the whole form. The differences
// between their times show what each stage adds. Folder writes the file on its first call, which
// each benchmark makes before its timed loop.
constexpr int kRecords = 100000;

std::filesystem::path Folder() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / "vexo-kolum-bench";
    std::filesystem::create_directories(d);
    std::wstring text = L"&1;01.03.2024 00:00:00\r\n&2;05.03.2024 23:59:59\r\n&3;Парк\r\n";
    for (int i = 0; i < kRecords; ++i) {
      // Every fourth record opens a group with fields 1 and 2, so 100,000 records make 25,000
      // groups. Record 4, for instance, starts group 2.
      if (i % 4 == 0)
        text += L"$1;" + std::to_wstring(i / 4 + 1) + L"$2;ул. Ленина,12,Лифт " + std::to_wstring(i);
      // The first three records of a group carry fields 3 to 8; the fourth starts with ">" and
      // carries 13 to 16 and 18 instead.
      if (i % 4 < 3) {
        text += L"$7;05.03.2024 07:08$8; 1ч 30м$3;120$4; 1ч  5м 12с$5;240$6;12м  3с@\r\n";
      } else {
        text += L">\r\n$18; 3ч 30м$13;200$14; 1ч 50м 12с$15;400$16;20м 23с@\r\n";
      }
    }
    // The file is UTF-16 with a little-endian byte order mark, so the loop below writes the low
    // byte of each unit first.
    std::string bytes = "\xFF\xFE";
    for (char16_t u : vexo::ToUtf16(text))
      bytes += static_cast<char>(u & 0xFF), bytes += static_cast<char>(u >> 8);
    std::ofstream(d / "data.tbl", std::ios::binary) << bytes;
    return d;
  }();
  return dir;
}

// VmHWM is the peak for the whole process in kB, so it includes whatever ran earlier. Without such
// a line the result is 0.
long PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

void BM_ReadAlone(benchmark::State& state) {
  const auto data = Folder() / "data.tbl";
  for (auto _ : state) {
    TblInput in;
    in.Open(data, false);
    std::size_t n = 0;
    for (wchar_t c = 0; in.Next(c);) ++n;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ReadAlone)->Unit(benchmark::kMillisecond);

// The data file through the readers into the field tables, as the run reads it.
void BM_ReadRecords(benchmark::State& state) {
  const auto dir = Folder();
  for (auto _ : state) {
    KolumRun run;
    run.settings.inputFile = vexo::FromUtf8((dir / "data.tbl").string());
    // These are exactly the field numbers that Folder writes after "$"; a field added there needs
    // its number here.
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16, 18}) run.rowTab.Create(n);
    // The document fields stand at the head of the file, so they are read before the first row.
    ReadDocumentFields(run);
    int records = 0;
    while (ReadRowFields(run)) ++records;
    if (records != kRecords) state.SkipWithError("records lost");
  }
}
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);

void BM_FormStatLift(benchmark::State& state) {
  const auto dir = Folder();
  for (auto _ : state) {
    // A new run for each iteration keeps fields and settings from carrying over, while the output
    // goes to the same path each time.
    KolumRun run;
    run.settings.inputFile = vexo::FromUtf8((dir / "data.tbl").string());
    run.settings.outputFile = vexo::FromUtf8((dir / "out.tbl").string());
    run.settings.folders = vexo::FromUtf8(VEXO_FORMS_DIR);
    run.settings.formName = L"StatLift";
    if (GenerateForm(run) != 0) state.SkipWithError("the run failed");
  }
  // Measures the file left by the last iteration, so the size is for one form, not the sum of all
  // runs.
  state.counters["output_MiB"] = static_cast<double>(std::filesystem::file_size(dir / "out.tbl")) / (1 << 20);
  state.counters["peak_rss_MiB"] = static_cast<double>(PeakRssKiB()) / 1024;
}
BENCHMARK(BM_FormStatLift)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
