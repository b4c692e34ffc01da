/*
 * Builds an in-memory park and stands in for the interfaces the views call outwards. A test
 * composes XML with ParkText, loads it through ParkRoot::Load and picks nodes with Point and Lift.
 * The doubles carry out almost nothing: they append the arguments of a call to public vectors,
 * counters or flags, and answer from public fields the test sets beforehand. Recorded nodes are
 * raw pointers into the loaded structure, so the ParkRoot has to outlive the checks that follow
 * them.
 */
#pragma once
// What the address tree's and the journal view's tests share: a working root loaded from a park
// text, and recording doubles of the frame, the group view's drop, the structure commands, the
// lift tools, the menus, the print selection and the painter's pictures.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include "console/model/Lift.h"
#include "console/model/Punct.h"
#include "console/model/Root.h"
#include "console/model/tests/RecordingShell.h"
#include "console/views/JournalLogic.h"
#include "console/views/ViewHost.h"
#include "platform/messages/tests/RecordingSink.h"
#include "platform/text/Format.h"

namespace viewstest {

// Answers null for whichever kind of view is asked for, so code under test takes its path for a
// lift with no view open.
class NoViews : public vexo::LiftViews {
 public:
  CDrawLift* OpenView(vexo::LiftViewKind) const override { return nullptr; }
};

// A working root with its console doubles; Load reads a structure text into it.
struct ParkRoot {
  // The root receives the addresses of shell, sink and views, which is why those members are
  // declared before it: they are constructed earlier and destroyed later than root.
  ParkRoot() : root(RootEnv{&shell, &sink, &views}, nullptr) { root.m_userName = L"Оператор"; }
  // The index is sorted last, after the text has been loaded and before Lift() searches it.
  void Load(const std::wstring& text) {
    root.XMLCreateDoc();
    root.XMLLoadText(text);
    root.LiftIndex.Sort();
  }
  // An index past the last child throws from at(), but the cast is unchecked, so the root's direct
  // children have to be points, as they are in ParkText.
  CPunct& Point(std::size_t i) { return *static_cast<CPunct*>(root.m_children.at(i)); }
  // The result of Find is dereferenced at once, so idDB must belong to a lift in the loaded text.
  // After ParkText(2, 3), Lift(4) is the first lift of the second point.
  CLift& Lift(std::int32_t idDB) { return *static_cast<CLift*>(root.LiftIndex.Find(idDB)); }

  vexo::testing::RecordingShell shell;
  vexo::test::RecordingSink sink;
  NoViews views;
  CRoot root;
};

// A park of `points` points, each with one street, one house and `lifts` lifts (IdDB from 1);
// `extra` goes into every lift's element.
inline std::wstring ParkText(int points, int lifts, const std::wstring& extra = L"",
                             const wchar_t* liftName = L"п%d") {
  // Lift ids run on across points while Addr restarts in each house: ParkText(2, 3) gives points
  // 1000 and 1001, the first with lifts 1 to 3, the second with lifts 4 to 6, and Addr 1 to 3 in
  // both. Points count from 1000, so the two ranges stay apart below 1000 lifts. liftName must
  // hold one integer conversion, and extra is pasted in unescaped, so it has to be well-formed
  // attributes.
  std::wstring x = L"<PULT Name=\"Парк\" ColLog=\"\">";
  int id = 1;
  for (int p = 0; p < points; ++p) {
    x += vexo::Format(
        L"<DISP Name=\"Точка %02d\" IdDB=\"%d\"><STREET Name=\"Улица %d\"><HOME Name=\"дом %d\">", p + 1,
        1000 + p, p + 1, p + 1);
    // Slot wraps after eight lifts while Addr goes on, so the ninth lift of a house has Slot 0 and
    // Addr 9.
    for (int l = 0; l < lifts; ++l, ++id)
      x += vexo::Format(
          L"<LIFT Name=\"%s\" ID=\"Л-%d\" GUID=\"%032X\" SubNet=\"1\" UM=\"2\" Slot=\"%d\" "
          L"Addr=\"%d\" IdDB=\"%d\" %s/>",
          vexo::Format(liftName, l + 1), id, id, l % 8, l + 1, id, extra);
    x += L"</HOME></STREET></DISP>";
  }
  return x + L"</PULT>";
}

class RecordingDrop : public vexo::IGroupDrop {
 public:
  // Setting one target leaves the other two as they were, so a test can see when more than one is
  // pending; only CancelDrop clears them.
  void SetDropStreet(CStreet* s) override { street = s; }
  void SetDropHome(CHome* h) override { home = h; }
  void SetDropLift(CLift* l) override { lift = l; }
  bool HasPendingDrop() const override { return street || home || lift; }
  void CancelDrop() override {
    // Counted even when nothing was pending.
    ++cancels;
    street = nullptr;
    home = nullptr;
    lift = nullptr;
  }
  CStreet* street = nullptr;
  CHome* home = nullptr;
  CLift* lift = nullptr;
  int cancels = 0;
};

// The fields mode, hideSilent, groupOpen and journalOpen are answers a test sets; the rest are
// records of what the view asked for.
class RecordingHost : public vexo::IViewHost {
 public:
  int Mode() const override { return mode; }
  bool NoShowEventFromDisable() const override { return hideSilent; }
  // With groupOpen false the view sees no group view at all, though drop itself still exists and
  // keeps its state.
  vexo::IGroupDrop* GroupView() override { return groupOpen ? &drop : nullptr; }
  bool JournalOpen() const override { return journalOpen; }
  void BlinkViews(CLift* lift) override { blinked.push_back(lift); }
  void RelayoutViewsLocked() override { ++relayouts; }
  void OpenDrivLiftOfCurrent() override { ++drivOfCurrent; }
  void RunDrivLift(CLift& lift) override { drivRuns.push_back(&lift); }
  void ShowPanoraDlg(CLift& lift) override { panoras.push_back(&lift); }
  void RedrawLift(CLift& lift) override { redrawn.push_back(&lift); }
  void SetJournalPaused(bool p) override { paused = p; }
  // No timer is started, so a test has to deliver the tick itself.
  void StartFrameTimer(int timer, int ms) override { timers.push_back({timer, ms}); }
  void PressButton(int command, bool pressed) override { buttons.push_back({command, pressed}); }
  // Holds the balance of begun and ended previews, not a total: two begins and one end leave 1,
  // and a matched pair leaves 0.
  void BeginPreview(QWidget*) override { ++previews; }
  void EndPreview(QWidget*) override { --previews; }
  void PostToMain(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override {
    posted.push_back({m, w, l});
  }

  int mode = vexo::views::kWorkMode;
  bool hideSilent = false;
  bool groupOpen = false;
  bool journalOpen = true;
  RecordingDrop drop;
  std::vector<CLift*> blinked, drivRuns, panoras, redrawn;
  int relayouts = 0, drivOfCurrent = 0, previews = 0;
  bool paused = false;
  std::vector<std::pair<int, int>> timers, buttons;
  std::vector<vexo::test::PostedMessage> posted;
};

// Moves are kept as text built from the names at the time of the call, such as "lift п1 -> дом 2",
// and the structure stays unchanged.
class RecordingCommands : public vexo::ITreeCommands {
 public:
  void Command(int command) override { commands.push_back(command); }
  void ShowNodeMenu(CNodeB& node, int mode, QPoint) override { menus.push_back({&node, mode}); }
  void MoveStreet(CStreet& s, CNodeB& p) override {
    moves.push_back(vexo::Format(L"street %s -> %s", s.Name, p.Name));
  }
  void MoveHome(CHome& h, CStreet& s) override {
    moves.push_back(vexo::Format(L"home %s -> %s", h.Name, s.Name));
  }
  void MoveLift(CLift& l, CHome& h) override {
    moves.push_back(vexo::Format(L"lift %s -> %s", l.Name, h.Name));
  }
  std::vector<int> commands;
  std::vector<std::pair<CNodeB*, int>> menus;
  std::vector<std::wstring> moves;
};

class RecordingTools : public vexo::ILiftTools {
 public:
  void ShowMenuWork(CLift& lift, QPoint, QWidget*) override { workMenus.push_back(&lift); }
  bool EditLift(CLift& lift) override {
    edited.push_back(&lift);
    // The new name is applied before the answer is given, so with editOk false the lift is renamed
    // all the same. A null editTo keeps the name.
    if (editTo) lift.Name = editTo;
    return editOk;
  }
  void LiftCommand(int command, CLift& lift) override { commands.push_back({command, &lift}); }
  std::vector<CLift*> workMenus, edited;
  std::vector<std::pair<int, CLift*>> commands;
  bool editOk = true;
  const wchar_t* editTo = nullptr;
};

// Keeps each menu's item texts and commands, and chooses the item asked for (none by default).
class RecordingMenus : public vexo::IMenuRunner {
 public:
  QAction* Exec(QMenu& menu, QPoint) override {
    std::vector<std::pair<std::wstring, int>> items;
    QAction* chosen = nullptr;
    // Only the menu's own actions are walked; a submenu appears as one item, without its contents.
    for (QAction* a : menu.actions()) {
      items.push_back({a->isSeparator() ? L"-" : a->text().toStdWString(), a->data().toInt()});
      // Missing data converts to 0, so an item without a command matches the default choose. If
      // several items match, the last one wins.
      if (!a->isSeparator() && a->data().toInt() == choose) chosen = a;
    }
    shown.push_back(items);
    return chosen;
  }
  std::vector<std::vector<std::pair<std::wstring, int>>> shown;
  int choose = 0;
};

class RecordingPrint : public vexo::IJournalPrint {
 public:
  // Leaves the selection as it came and answers with confirm; setting that to false plays a user
  // who cancels.
  bool SelectPrintRange(vexo::journal::LogSelection& s) override {
    selected.push_back(s.lift);
    return confirm;
  }
  void OpenPreview(const vexo::journal::LogSelection& s) override { previews.push_back(s.lift); }
  void Print(vexo::journal::LogSelection&) override { ++prints; }
  void ExportExcel(vexo::journal::LogSelection&) override { ++excel; }
  void ExportCsv(vexo::journal::LogSelection&) override { ++csv; }
  std::vector<CLift*> selected, previews;
  bool confirm = true;
  int prints = 0, excel = 0, csv = 0;
};

// Each resource as a square of its own colour; every request is kept.
class RecordingPictures : public vexo::IStatePictures {
 public:
  QPixmap Picture(std::int32_t resource, QSize size) const override {
    // Picture is const in the interface, hence the mutable list.
    asked.push_back(resource);
    QPixmap p(size);
    // A new QPixmap has undefined contents, so the fill is what makes its pixels comparable with
    // Colour().
    p.fill(Colour(resource));
    return p;
  }
  // Stepping the hue by 37 keeps neighbouring resources apart: 1 gives 37, 2 gives 74 and 10 gives
  // 370 % 360 = 10. Resources 360 apart share a colour, and a negative one would fall outside the
  // hue range.
  static QColor Colour(std::int32_t resource) { return QColor::fromHsv((resource * 37) % 360, 200, 220); }
  mutable std::vector<std::int32_t> asked;
};

// The build folder's place for screenshots and prints of the views' tests.
inline std::filesystem::path ArtifactDir() {
  const std::filesystem::path dir = std::filesystem::path(VEXO_BINARY_DIR) / "artifacts" / "views";
  // An existing folder is no error here; a failure to create one throws.
  std::filesystem::create_directories(dir);
  return dir;
}

inline void Screenshot(QWidget& widget, const std::string& name) {
  // grab() renders the widget without it being on screen. The name needs a suffix such as .png,
  // because save() picks the format from it.
  widget.grab().save(QString::fromStdString((ArtifactDir() / name).string()));
}

}  // namespace viewstest
