// The users administration tree's rebuild (it runs after every command) for 1,000 users over 32
// lift groups, each user with access to 4 groups and 5 rights on each, beside putting the same
// item texts into a bare tree widget in the same run, on the offscreen platform. Goal: within 2
// times the bare insertion.
// Figures (RelWithDebInfo, the shared build machine, two runs): the tree's Fill 92 to 133 ms
// against 55 to 73 ms for the bare insertion of the same 49,034 items, 1.7 to 1.8 times.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "bench/QtBench.h"
#include "console/model/RootB.h"
#include "console/users/TabUserDisp.h"
#include "console/users/UserBoxes.h"
#include "console/users/widgets/TreeUsers.h"
#include "platform/text/Format.h"

namespace {

constexpr int kUsers = 1000, kGroups = 32, kAccessPerUser = 4, kRightsPerGroup = 5;

std::wstring UsersText() {
  std::wstring x = L"<Protect><TabUserDisp>";
  for (int u = 0; u < kUsers; ++u) {
    std::uint32_t access = 0;
    for (int g = 0; g < kAccessPerUser; ++g) access |= 1u << ((u + g * 7) % kGroups);
    std::wstring masks = std::to_wstring(static_cast<std::int32_t>(access));
    for (int code = 1; code < 23; ++code)
      masks +=
          L"," + std::to_wstring(static_cast<std::int32_t>((code + u) % 22 < kRightsPerGroup ? access : 0));
    x += vexo::Format(L"<User IdDB=\"%d\" Name=\"пользователь %04d\" Comment=\"%s\" Access=\"%s\"/>", u + 10,
                      u, u % 3 == 0 ? L"смена" : L"", masks.c_str());
  }
  x += L"</TabUserDisp><TabGroupDisp>";
  for (int g = 1; g <= kGroups; ++g)
    x += vexo::Format(L"<Group IdDB=\"%d\" Number=\"%d\" Name=\"группа %02d\" Comm=\"район\"/>", 500 + g, g,
                      g);
  return x + L"</TabGroupDisp></Protect>";
}

struct NoBoxes : vexo::UserBoxes {
  void Message(const std::wstring&, vexo::UserBoxIcon) override {}
  CloseAnswer AskYesNoCancel(const std::wstring&) override { return CloseAnswer::kNo; }
};

struct Users {
  Users() { table.LoadXMLText(UsersText()); }
  CTabUserDispCfg table;
  NoBoxes boxes;
  TreeUsersHost Host() {
    TreeUsersHost host;
    host.table = &table;
    host.boxes = &boxes;
    return host;
  }
};

void BM_TreeUsersFill(benchmark::State& state) {
  Users users;
  CTreeUsers tree(users.Host());
  tree.Init();
  for (auto _ : state) tree.Fill();
  int items = 0;
  for (QTreeWidgetItemIterator it(&tree); *it; ++it) ++items;
  state.counters["items"] = items;
}
BENCHMARK(BM_TreeUsersFill)->Unit(benchmark::kMillisecond);

QTreeWidgetItem* Plain(const vexo::treeusers::Item& from) {
  auto* item = new QTreeWidgetItem(QStringList(QString::fromStdWString(from.text)));
  for (const auto& c : from.children) item->addChild(Plain(c));
  return item;
}

int Count(const std::vector<vexo::treeusers::Item>& items) {
  int n = 0;
  for (const auto& i : items) n += 1 + Count(i.children);
  return n;
}

void BM_BareTreeInsert(benchmark::State& state) {
  Users users;
  const auto model = vexo::treeusers::BuildTree(users.table, nullptr, 0);
  QTreeWidget tree;
  for (auto _ : state) {
    tree.clear();
    for (const auto& top : model) tree.addTopLevelItem(Plain(top));
  }
  state.counters["items"] = Count(model);
}
BENCHMARK(BM_BareTreeInsert)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vexo::bench::RunWithQt(argc, argv); }
