// The group view of a dispatch point whose 2,000 lifts stand as members in 100 groups with a
// background picture each, on the offscreen platform: one lift drawn (found among the groups by
// its GUID, then painted) and the blink of 500 alarm lifts, each beside the street view's figure
// for the same lifts of the same point in the same run (goal: within 1.5 times the street view).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include <QApplication>
#include <QImage>

#include "bench/QtBench.h"
#include "console/model/Background.h"
#include "console/model/Group.h"
#include "console/views/GrpView.h"
#include "console/views/QtPictures.h"
#include "console/views/StreetView.h"
#include "console/views/tests/ViewFixture.h"

namespace {

using namespace vexo::views;

constexpr int kGroups = 100, kMembers = 20, kColumns = 10;
constexpr int kGroupWidth = 160, kGroupHeight = 100;

class NoDialogs : public ViewDialogs {
 public:
  std::optional<std::uint32_t> ChooseColour(std::uint32_t, QWidget*) override { return std::nullopt; }
  void Stop(const std::wstring&, QWidget*) override {}
  int TrackMenu(const std::vector<MenuItem>&, const QPoint&, QWidget*) override { return 0; }
};

class NoPorts : public GroupViewPorts {
 public:
  bool AskYesNo(const std::wstring&, QWidget*) override { return false; }
  void Exclamation(const std::wstring&, QWidget*) override {}
  std::optional<std::wstring> ChoosePicture(QWidget*) override { return std::nullopt; }
  std::optional<LiftGroupSize> SizeLift(LiftGroupSize, QWidget*) override { return std::nullopt; }
  bool TreeOpen() const override { return false; }
  void SetLiftImage(CLift&) override {}
  bool NamedProfile() const override { return false; }
  bool Holds(const CLift&, int) const override { return true; }
  const vexo::PictureEnv* Pictures() const override { return nullptr; }
};

// One point of 25 streets of 20 houses of 4 lifts; its groups replaced by 100 of 20 members each
// (lifts in order), ten to a row, each with the same picture.
std::wstring GroupPark() {
  std::wstring text = vexo::FromAnsi(vexo::testing::ParkFileBytes(1, 25, 20, 4));
  const std::size_t from = text.find(L"<GROUP ");
  const std::size_t to = text.find(L"</DISP>");
  std::wstring groups;
  int id = 1;
  for (int g = 0; g < kGroups; ++g) {
    const int left = g % kColumns * kGroupWidth, top = g / kColumns * kGroupHeight;
    groups +=
        vexo::Format(L"<GROUP Number=\"%d\" Name=\"группа %d\" Rect=\"%d,%d,%d,%d\" FileMap=\"fon.bmp\">",
                     g + 1, g + 1, left, top, left + kGroupWidth, top + kGroupHeight);
    for (int m = 0; m < kMembers; ++m, ++id)
      groups += vexo::Format(L"<LIFT GUID=\"%s\" Point=\"%d,%d\"/>", vexo::testing::ParkLiftGuid(id),
                             4 + m % 5 * 30, 4 + m / 5 * 24);
    groups += L"</GROUP>";
  }
  text.replace(from, to - from, groups);
  // Pictures of 24 x 24.
  const std::size_t size = text.find(L"SizeLiftGrp=\"32,32\"");
  text.replace(size, 19, L"SizeLiftGrp=\"24,24\"");
  return text;
}

// A folder of its own for the picture, gone with the bench.
struct PictureFolder {
  PictureFolder() {
    path = std::filesystem::temp_directory_path() /
           ("vexo-group-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path);
  }
  ~PictureFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  const std::filesystem::path& Path() const { return path; }
  std::filesystem::path path;
};

struct Bench {
  PictureFolder dir;
  vexo::testing::ViewPark park{GroupPark()};
  NoDialogs dialogs;
  NoPorts ports;
  vexo::QtPictureLoader loader;
  vexo::PictureEnv pictures;
  CStreetView street{CStreetView::Parts{&park.host, &dialogs, nullptr, nullptr, nullptr}};
  std::unique_ptr<CGrpView> group;
  std::vector<CLift*> lifts;

  Bench() {
    QImage fon(kGroupWidth, kGroupHeight, QImage::Format_RGB32);
    fon.fill(QColor(200, 220, 255));
    fon.save(QString::fromStdString((dir.Path() / "fon.bmp").string()), "BMP");
    pictures.loader = &loader;
    pictures.folders = {dir.Path()};
    for (const auto& g : park.Point(0).RootGroup.SubGroups) LoadBackground(*g, pictures);

    CGrpView::Parts parts;
    parts.host = &park.host;
    parts.dialogs = &dialogs;
    parts.ports = &ports;
    group = std::make_unique<CGrpView>(parts);
    for (QWidget* view : {static_cast<QWidget*>(&street), static_cast<QWidget*>(group.get())}) {
      view->resize(1600, 1000);
      view->show();
    }
    street.OnInitialUpdate();
    group->OnInitialUpdate();
    street.Image();
    group->Image();
    for (CNodeB* l : park.Point(0).Lifts) lifts.push_back(static_cast<CLift*>(l));
    // Every lift has its place on the map and every group its picture, or the figures mean nothing.
    for (const CLift* lift : lifts)
      if (ToQRect(group->GetLiftRect(*lift)).isEmpty()) std::abort();
    for (const auto& g : park.Point(0).RootGroup.SubGroups)
      if (!static_cast<const CGroup&>(*g).m_bitmap) std::abort();
    for (std::size_t i = 0; i < lifts.size(); i += 4) {
      lifts[i]->m_alarmKind = static_cast<std::int32_t>(1 + i % 11);
      if (park.host.alarms.lifts.size() < 500) park.host.alarms.lifts.push_back(lifts[i]);
    }
  }
};

// Made by the first benchmark that runs, gone before the application.
std::unique_ptr<Bench> g_bench;

Bench& TheBench() {
  if (!g_bench) g_bench = std::make_unique<Bench>();
  return *g_bench;
}

template <class View>
void DrawLiftPerCell(benchmark::State& state, View& view) {
  Bench& b = TheBench();
  std::size_t i = 0;
  for (auto _ : state) {
    view.DrawLift(b.lifts[i]);
    i = (i + 1) % b.lifts.size();
  }
  state.counters["lifts"] = static_cast<double>(b.lifts.size());
}

void BM_GroupDrawLiftPerCell(benchmark::State& state) { DrawLiftPerCell(state, *TheBench().group); }
BENCHMARK(BM_GroupDrawLiftPerCell)->Unit(benchmark::kMicrosecond);

void BM_StreetDrawLiftPerCell(benchmark::State& state) { DrawLiftPerCell(state, TheBench().street); }
BENCHMARK(BM_StreetDrawLiftPerCell)->Unit(benchmark::kMicrosecond);

void BM_GroupInvertBlinking500(benchmark::State& state) {
  Bench& b = TheBench();
  for (auto _ : state) b.group->InvertBlinking();
  state.counters["lifts"] = static_cast<double>(b.park.host.alarms.lifts.size());
}
BENCHMARK(BM_GroupInvertBlinking500)->Unit(benchmark::kMillisecond);

void BM_StreetInvertBlinking500(benchmark::State& state) {
  Bench& b = TheBench();
  for (auto _ : state) b.street.InvertBlinking();
  state.counters["lifts"] = static_cast<double>(b.park.host.alarms.lifts.size());
}
BENCHMARK(BM_StreetInvertBlinking500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vexo::bench::RunWithQt(argc, argv, [] { g_bench.reset(); }); }
