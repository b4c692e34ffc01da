#pragma once
// What the lift view tests share: a park of working nodes loaded from a text, an alarm list with
// a blink phase, and a host that records what the views ask of the console.
#include <algorithm>
#include <string>
#include <vector>

#include <QPalette>
#include <QWidget>

#include "console/model/Home.h"
#include "console/model/Lift.h"
#include "console/model/Punct.h"
#include "console/model/Street.h"
#include "console/model/tests/ParkFixture.h"
#include "console/shell/ShellPorts.h"
#include "console/views/LiftViewHost.h"

namespace vexo::testing {

// Keeps lifts in the order they were added and does not look for duplicates: a lift added twice is
// listed twice, Find gives its first position, and Remove or Drop takes out both entries.
class TestAlarms : public IAlarmList {
 public:
  int Find(const CLift& lift) const override {
    const auto it = std::find(lifts.begin(), lifts.end(), &lift);
    return it == lifts.end() ? kNotFound : static_cast<int>(it - lifts.begin());
  }
  void Add(CLift& lift) override { lifts.push_back(&lift); }
  // Reports success even when the lift was not listed, and ignores the flag.
  bool Drop(CLift& lift, bool) override {
    std::erase(lifts, &lift);
    return true;
  }
  void Remove(CLift& lift) override { std::erase(lifts, &lift); }
  // The position must be below GetCount(), as erase does no range check of its own; GetAt throws
  // instead.
  void RemoveAt(std::size_t position) override {
    lifts.erase(lifts.begin() + static_cast<std::ptrdiff_t>(position));
  }
  void Recheck() override {}
  std::size_t GetCount() const override { return lifts.size(); }
  CLift* GetAt(std::size_t position) const override { return lifts.at(position); }
  int GetBlink() const override { return blink; }
  void SetBlink(int phase) override { blink = phase; }

  std::vector<CLift*> lifts;
  int blink = 1;
};

class TestHost : public LiftViewHost {
 public:
  // ViewPark builds its host before it loads the text, so its constructor body sets current again
  // afterwards.
  explicit TestHost(CRootB& root) : root(root) {
    if (!root.m_children.empty()) current = static_cast<CPunct*>(root.m_children.front());
  }

  CRootB& Root() override { return root; }
  CPunct* CurrentPunct() const override { return current; }
  void SetCurrentPunct(CPunct& point) override { current = &point; }
  int Mode() const override { return mode; }
  const IAlarmList& Alarms() const override { return alarms; }
  bool StopsJournalToo() const override { return stopsJournal; }
  void RedrawLift(CLift& lift) override { redrawn.push_back(&lift); }
  void RedrawTitleTabs() override {}
  void StartFlashTimer() override { ++flashTimers; }
  bool RefreshFocusedTitle() override { return false; }
  std::wstring Caption(const std::wstring& title) const override { return L"Зарво: " + title; }
  void PostViewRightClick(bool tabHit, int x, int y) override { rightClicks.push_back({tabHit, x, y}); }
  void OpenDrivLift(CLift& lift) override { drivLifts.push_back(&lift); }
  void ShowDynamics(CLift& lift) override { dynamics.push_back(&lift); }
  void OpenMap(double lat, double lon) override { maps.push_back({lat, lon}); }
  // Touches the alarm list alone: entries of the point's lifts go, the lifts stay in the
  // structure.
  void RemovePunctLifts(CPunct& point) override {
    std::erase_if(alarms.lifts, [&](CLift* l) { return l->GetPunct() == &point; });
  }
  void ExpandTreeItem(CPunct& point) override { expanded.push_back(&point); }
  void RebuildRoot() override { ++rebuilds; }
  // Records the call either way; a test clears editOk beforehand to play an edit that was not
  // accepted.
  bool EditLift(CLift& lift) override {
    edited.push_back(&lift);
    return editOk;
  }
  void RefreshTreeItem(CLift& lift) override { treeItems.push_back(&lift); }

  struct Click {
    bool tabHit;
    int x, y;
  };
  struct Map {
    double lat, lon;
  };
  CRootB& root;
  CPunct* current = nullptr;
  // 2 is work mode.
  int mode = 2;
  bool stopsJournal = false;
  bool editOk = true;
  TestAlarms alarms;
  int flashTimers = 0, rebuilds = 0;
  std::vector<CLift*> redrawn, drivLifts, dynamics, edited, treeItems;
  std::vector<CPunct*> expanded;
  std::vector<Click> rightClicks;
  std::vector<Map> maps;
};

// Shows the view at that size on a white window colour (the platform's is the cells' grey, white
// tells them apart) and gives it its initial update.
template <class View>
void ShowOnWhite(View& view, int w, int h) {
  // A changed copy of the view's own palette is set back, so its other colours stay as they were.
  QPalette palette = view.palette();
  palette.setColor(QPalette::Window, Qt::white);
  view.setPalette(palette);
  view.resize(w, h);
  view.show();
  view.OnInitialUpdate();
}

// A loaded park of working nodes and its host.
struct ViewPark {
  explicit ViewPark(std::wstring_view text) {
    LoadPark(root, text);
    // The cast is unchecked, here and in the accessors below: it relies on the levels being point,
    // street, house and lift, in that order.
    for (CNodeB* p : root.m_children) static_cast<CPunct*>(p)->RebuildLiftList();
    host.current = root.m_children.empty() ? nullptr : &Point(0);
  }
  CPunct& Point(std::size_t i) { return *static_cast<CPunct*>(root.m_children.at(i)); }
  CStreet& Street(std::size_t p, std::size_t s) { return *static_cast<CStreet*>(Point(p).m_children.at(s)); }
  CHome& Home(std::size_t p, std::size_t s, std::size_t h) {
    return *static_cast<CHome*>(Street(p, s).m_children.at(h));
  }
  CLift& Lift(std::size_t p, std::size_t s, std::size_t h, std::size_t l) {
    return *static_cast<CLift*>(Home(p, s, h).m_children.at(l));
  }

  // Must stay above the host, which binds a reference to it when built; destruction runs the other
  // way, so the host goes first.
  WorkRoot root;
  TestHost host{root};
};

}  // namespace vexo::testing
