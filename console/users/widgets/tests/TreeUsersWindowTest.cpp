// The users administration window offscreen, driven by right clicks and menu commands: what the
// menus show, the rebuild and the selection after a change, the sort of the groups, the dialogs
// the commands open, the closing pass and the remembered place; a screenshot under the build
// folder.
#include "console/users/widgets/TreeUsers.h"

#include <QMenu>
#include <QTest>

#include <filesystem>

#include <gtest/gtest.h>

#include "console/users/TabUserDisp.h"
#include "console/users/tests/UsersFixture.h"
#include "console/users/widgets/Choosers.h"
#include "platform/profile/AppProfile.h"
#include "platform/testsupport/TempDir.h"

namespace {

using namespace vexo::treeusers;

// Writes the widget's picture to the screenshots folder under the build folder, creating the
// folder on first use. A failed save is recorded as a failure without ending the test.
void Screenshot(QWidget& window, const char* name) {
  const auto folder = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
}

// Answers Yes to the three-way question at once, so a command that asks goes through. Questions
// and messages are kept apart, which lets a test tell a confirmation from an error report.
struct Boxes : vexo::UserBoxes {
  void Message(const std::wstring& text, vexo::UserBoxIcon) override { messages.push_back(text); }
  CloseAnswer AskYesNoCancel(const std::wstring& text) override {
    asked.push_back(text);
    return CloseAnswer::kYes;
  }
  std::vector<std::wstring> asked, messages;
};

QString Q(const wchar_t* text) { return QString::fromWCharArray(text); }

class TreeUsersWindowTest : public ::testing::Test, public vexo::test::UsersFixture {
 protected:
  // Builds the window's surroundings from the fixture's own members. The host holds plain pointers
  // and a lambda with this, so the windows must not outlive the fixture; the tests keep them as
  // locals. Each call gives a new host that a test can extend before passing it on.
  TreeUsersHost Host() {
    TreeUsersHost host;
    host.table = &table;
    host.structure = &park;
    host.profile = &profile;
    host.boxes = &boxes;
    // Replaces the modal run of a dialog: notes its object name, then lets runDialog act as the
    // user. With no runDialog set the result is 2, which the commands take as a cancelled dialog.
    host.run = [this](QDialog& dialog) {
      opened.push_back(dialog.objectName().toStdString());
      return runDialog ? runDialog(dialog) : 2;
    };
    return host;
  }
  // The item by its texts from a top item down, made visible.
  static QTreeWidgetItem* Item(CTreeUsers& tree, const std::vector<const wchar_t*>& texts) {
    QTreeWidgetItem* item = nullptr;
    for (const wchar_t* text : texts) {
      QTreeWidgetItem* next = nullptr;
      // Goes down one level per text: the top items first, then the children of the item found so
      // far. The first child with exactly that text wins.
      const int count = item ? item->childCount() : tree.topLevelItemCount();
      for (int i = 0; i < count && !next; ++i) {
        QTreeWidgetItem* c = item ? item->child(i) : tree.topLevelItem(i);
        if (c->text(0) == Q(text)) next = c;
      }
      // A text not found at its level ends the search with null, which tests also use to show that
      // an item is gone.
      if (!next) return nullptr;
      // Expands the parent once the child is found, so the target can have a place on screen. For
      // "Пользователи", "disp1" the first is expanded and disp1 is left as it was.
      if (item) item->setExpanded(true);
      item = next;
    }
    tree.scrollToItem(item);
    return item;
  }
  // A right click on the item; the menu's texts are kept and the command picked (0: none).
  QStringList RightClick(CTreeUsers& tree, const std::vector<const wchar_t*>& texts, int pick = 0) {
    QTreeWidgetItem* item = Item(tree, texts);
    if (!item) {
      // The function returns a value, so a fatal ASSERT cannot be used here; the failure is
      // recorded and an empty list returned.
      ADD_FAILURE() << "no item";
      return {};
    }
    QStringList shown;
    // The handler stays in the tree after this call but refers to this call's locals. A test that
    // clicks by other means must therefore set its own m_runMenu first, as those below do.
    tree.m_runMenu = [&](QMenu& menu, const QPoint&) {
      // A separator is noted as "-", so a comparison with the expected list checks the grouping as
      // well as the texts.
      for (QAction* a : menu.actions()) shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
      return pick;
    };
    // The click is handled before mouseClick returns, and with it the command picked. The list
    // returned is thus the menu as it stood before that command took effect.
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(item).center());
    return shown;
  }

  // Declared before the profile, which keeps its file in this folder: members are built in this
  // order and destroyed in reverse.
  vexo::test::TempDir dir;
  vexo::AppProfile profile{L"Zarvo", dir.Path() / "hive.xml"};
  Boxes boxes;
  std::vector<std::string> opened;
  // What the user does in the next dialog, returning its result; left empty, the dialog counts as
  // cancelled.
  std::function<int(QDialog&)> runDialog;
};

}  // namespace

TEST_F(TreeUsersWindowTest, TheAdministratorsMenuHasNoAccessRightsProfileOrAlertItems) {
  DialTreeUsers window(Host());
  window.show();
  CTreeUsers& tree = *window.Tree();
  ASSERT_EQ(tree.topLevelItemCount(), 3);
  EXPECT_EQ(tree.topLevelItem(0)->text(0), Q(L"Общие профили"));
  EXPECT_EQ(tree.topLevelItem(1)->text(0), Q(L"Пользователи"));
  EXPECT_EQ(tree.topLevelItem(2)->text(0), Q(L"Группы лифтов"));
  EXPECT_EQ(tree.iconSize(), QSize(32, 32));
  // The lists are compared whole, so an extra item, a separator or another order would fail here
  // too.
  EXPECT_EQ(RightClick(tree, {L"Пользователи", L"ADMIN"}),
            (QStringList{Q(L"Вставить пользователя..."), Q(L"Изменить пользователя..."),
                         Q(L"Удалить права администратора"), Q(L"Блокировать пользователя")}));
  // The right click also makes the item current, which the commands and the rebuild rely on.
  EXPECT_EQ(tree.currentItem()->text(0), Q(L"ADMIN"));
  // The menu items carry their marks.
  tree.m_runMenu = [&](QMenu& menu, const QPoint&) {
    for (QAction* a : menu.actions())
      if (!a->isSeparator()) EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    return 0;
  };
  QTest::mouseClick(tree.viewport(), Qt::RightButton, {},
                    tree.visualItemRect(Item(tree, {L"Пользователи", L"disp1"})).center());
  // A right click on empty space shows nothing.
  bool shown = false;
  // The comma expression sets the flag and still returns 0, no command, to the tree.
  tree.m_runMenu = [&](QMenu&, const QPoint&) { return shown = true, 0; };
  // Two pixels above the lower edge, below the last row; this holds as long as the rows do not
  // fill the viewport.
  QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, QPoint(5, tree.viewport()->height() - 2));
  EXPECT_FALSE(shown);
}

TEST_F(TreeUsersWindowTest, AfterAChangeTheTreeRebuildsAndSelectsTheParent) {
  DialTreeUsers window(Host());
  window.show();
  CTreeUsers& tree = *window.Tree();
  const QStringList menu = RightClick(tree, {L"Пользователи", L"disp1", L"Ленина центр"}, 34014);
  EXPECT_EQ(menu, (QStringList{
                      Q(L"Добавить пользователю \"disp1\" права на действия с лифтами группы \"Ленина\"..."),
                      Q(L"Удалить пользователю \"disp1\" доступ к лифтам группы \"Ленина\"")}));
  EXPECT_EQ(boxes.asked,
            std::vector<std::wstring>{L"Удалить пользователю \"disp1\" доступ к лифтам группы \"Ленина\" ?"});
  ASSERT_NE(tree.currentItem(), nullptr);
  // The item for the group went with the access, so the selection moves up to its user, left
  // expanded to show what remains.
  EXPECT_EQ(tree.currentItem()->text(0), Q(L"disp1"));
  EXPECT_TRUE(tree.currentItem()->isExpanded());
  EXPECT_EQ(Item(tree, {L"Пользователи", L"disp1", L"Ленина центр"}), nullptr);
  // disp1 starts with 3, groups 1 and 2. Taking away group 1 clears bit 0 and leaves 2.
  EXPECT_EQ(User(L"disp1").Access[0], 2u);
  // An item whose object is gone selects nothing.
  RightClick(tree, {L"Пользователи", L"disp1", L"Мира м"});
  // Changes the record behind the tree's back while "Мира м" is current, so the rebuild finds no
  // item for the remembered object. The result is no selection at all, not a neighbour.
  User(L"disp1").Access[0] = 0;
  tree.Fill();
  EXPECT_EQ(tree.currentItem(), nullptr);
}

TEST_F(TreeUsersWindowTest, GroupsSortByNameAndTheNextMenuOffersTheNumber) {
  DialTreeUsers window(Host());
  window.show();
  CTreeUsers& tree = *window.Tree();
  // Fetches the groups item anew on each call, so it keeps no pointer across the rebuild that a
  // sort causes.
  const auto order = [&] {
    QStringList names;
    QTreeWidgetItem* groups = tree.topLevelItem(2);
    for (int i = 0; i < groups->childCount(); ++i) names << groups->child(i)->text(0);
    return names;
  };
  // By number at first: "Ленина" is 1, "Мира" 2 and "Садовая" 5, an order the names alone would
  // not give.
  EXPECT_EQ(order(),
            (QStringList{Q(L"Ноль "), Q(L"Ленина центр"), Q(L"Мира м"), Q(L"Садовая с"), Q(L"Лишняя ")}));
  // The returned menu is from before the sort, so it still offers the name; the last line of the
  // test sees the offer turned round to the number.
  EXPECT_EQ(RightClick(tree, {L"Группы лифтов"}, 34370),
            QStringList{Q(L"Сортировать по наименованию группы")});
  EXPECT_EQ(order(),
            (QStringList{Q(L"Ленина центр"), Q(L"Лишняя "), Q(L"Мира м"), Q(L"Ноль "), Q(L"Садовая с")}));
  // The items kept their records: a group's menu still names its own group.
  EXPECT_EQ(RightClick(tree, {L"Группы лифтов", L"Лишняя "}).value(0),
            Q(L"Разрешить пользователям доступ к лифтам группы \"Лишняя\"..."));
  EXPECT_EQ(RightClick(tree, {L"Группы лифтов"}), QStringList{Q(L"Сортировать по номеру группы")});
}

TEST_F(TreeUsersWindowTest, CommandsOpenTheirDialogsAndTakeWhatTheyChose) {
  DialTreeUsers window(Host());
  window.show();
  CTreeUsers& tree = *window.Tree();
  // The groups chooser: the test checks "Садовая с" and confirms.
  runDialog = [](QDialog& dialog) {
    // A cast to a reference throws if the command opened some other dialog, so the test fails here
    // and does not work on the wrong window.
    auto& chooser = dynamic_cast<vexo::choose::CDialAddGroup&>(dialog);
    QTreeWidget* list = chooser.Tree();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(0) == Q(L"Садовая с"))
        list->topLevelItem(i)->setCheckState(0, Qt::Checked);
    // Confirms by calling OnOK directly; the dialog's result is then handed back as its modal run
    // would return it.
    chooser.OnOK();
    return dialog.result();
  };
  RightClick(tree, {L"Пользователи", L"disp1"}, 34015);
  EXPECT_EQ(opened, std::vector<std::string>{"d170"});
  // Group 5 is bit 4, worth 16. The chooser adds it to the old 3, giving 19, so the groups the
  // user had are kept.
  EXPECT_EQ(User(L"disp1").Access[0], 3u | 16u);
  EXPECT_NE(Item(tree, {L"Пользователи", L"disp1", L"Садовая с"}), nullptr);
  // Cancelled dialogs change nothing; the group's name dialog is the group editor's.
  runDialog = nullptr;
  opened.clear();
  RightClick(tree, {L"Группы лифтов", L"Мира м"}, 2914);
  RightClick(tree, {L"Пользователи", L"disp1"}, 2790);
  // Both commands reached the point of opening a dialog, and the result 2 ended them there.
  EXPECT_EQ(opened.size(), 2u);
  // A new alert goes through the console's notification window.
  User(L"blocked").Flags = 0;
  tree.Fill();
  std::vector<std::string> notified;
  TreeUsersHost host = Host();
  // Plays the notification window: fills the rule in the store and saves it before returning true.
  // The two flags are written down as text, so a plain "new" proves that neither existing nor
  // readOnly was set.
  host.notify = [&](vexo::IAlertRuleStore& store, bool existing, bool readOnly, QWidget*) {
    notified.push_back(std::string(existing ? "existing" : "new") + (readOnly ? " read only" : ""));
    store.Rule().NumMsg = 8;
    store.Rule().Comment = L"Авария";
    store.Rule().Flags = 0x20;  // all the user's lifts
    store.SaveRule(existing);
    return true;
  };
  // The host is passed with notify already set; this second window shows the same table as the
  // first.
  DialTreeUsers second(host);
  second.show();
  RightClick(*second.Tree(), {L"Пользователи", L"blocked"}, 34234);
  EXPECT_EQ(notified, std::vector<std::string>{"new"});
  QTreeWidgetItem* alert =
      Item(*second.Tree(), {L"Пользователи", L"blocked", L"Оповещения", L"  8 - Авария//"});
  ASSERT_NE(alert, nullptr);
  // Looks in the raw text of the document, so the alert must have reached the XML and not just the
  // tree.
  EXPECT_NE(table.Document().Text(vexo::XmlLayout::Raw).find(L"NumMsg=\"8\" Comment=\"Авария\""),
            std::wstring::npos);
}

TEST_F(TreeUsersWindowTest, AnInheritedAlertOnlyOffersViewing) {
  DialTreeUsers window(Host());
  window.show();
  CTreeUsers& tree = *window.Tree();
  QTreeWidgetItem* inherited =
      Item(tree, {L"Пользователи", L"            ночь - disp3", L"Оповещения", L" 12 - Стоп//"});
  ASSERT_NE(inherited, nullptr);
  // Copies of a QIcon share one cache key. Equal keys mean the item uses the very icon Picture
  // hands out, which a comparison of looks would not prove.
  EXPECT_EQ(inherited->icon(0).cacheKey(), CTreeUsers::Picture(kIconAlertInherited).cacheKey());
  EXPECT_EQ(RightClick(tree, {L"Пользователи", L"            ночь - disp3", L"Оповещения", L" 12 - Стоп//"}),
            QStringList{Q(L"Посмотреть оповещение... ")});
  bool shown = false;
  tree.m_runMenu = [&](QMenu&, const QPoint&) { return shown = true, 0; };
  // A line below the alert has no menu of its own, yet the right click still makes it current.
  QTreeWidgetItem* sub = inherited->child(0);
  ASSERT_NE(sub, nullptr);
  tree.scrollToItem(sub);
  QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(sub).center());
  EXPECT_FALSE(shown);
  EXPECT_EQ(tree.currentItem(), sub);
}

TEST_F(TreeUsersWindowTest, EveryPictureAndMarkIsDrawn) {
  for (const int id :
       {148, 13153, 163, 169, 254, 161, 13151, 13149, 13150, 162, 13152, 182, 190, 189, 194, 195, 196, 138}) {
    SCOPED_TRACE(id);
    // value(0) of an empty list is an invalid size, so a picture that was not drawn fails the
    // comparison and does not crash the loop.
    EXPECT_EQ(CTreeUsers::Picture(id).availableSizes().value(0), QSize(32, 32));
  }
  // For the menu marks it is enough that they exist; their size is not fixed here.
  for (const int id : {172, 173, 174, 175}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(CTreeUsers::Picture(id).isNull());
  }
}

TEST_F(TreeUsersWindowTest, ClosingAppliesTheSourcesAndKeepsThePlace) {
  // Group 3 is bit 2, worth 4. It is given to disp1 alone, so finding it at disp3 later shows that
  // closing passed the access on.
  User(L"disp1").Access[0] |= 4;  // group 3
  {
    DialTreeUsers window(Host());
    window.show();
    window.setGeometry(40, 30, 500, 640);
    // Closing by reject still does the closing work: the access is passed on and the window's
    // place is stored.
    window.reject();
  }
  EXPECT_EQ(User(L"disp3").Access[0] & 4u, 4u);
  // The order is height, width, top, left: a window at x 40, y 30, 500 wide and 640 high becomes
  // 640,500,30,40.
  EXPECT_EQ(profile.GetProfileString(L"Settings", L"TreeUsersPos"), L"640,500,30,40");
  {
    DialTreeUsers window(Host());
    EXPECT_EQ(window.geometry(), QRect(40, 30, 500, 640));
  }
  // Values that do not read as four numbers parted by commas, such as three numbers, semicolons or
  // letters, must leave the window at its default 420 by 560.
  for (const wchar_t* bad : {L"", L"640,500,30", L"640;500;30;40", L"a,b,c,d"}) {
    SCOPED_TRACE(QString::fromWCharArray(bad).toStdString());
    // ASSERT, because after a failed write the window would be tested against the previous value.
    ASSERT_TRUE(profile.WriteProfileString(L"Settings", L"TreeUsersPos", bad));
    DialTreeUsers window(Host());
    EXPECT_EQ(window.size(), QSize(420, 560));
  }
}

TEST_F(TreeUsersWindowTest, Screenshot) {
  // Set before the window is built, so that the first filling of the tree already shows it.
  User(L"disp3").Profil = L"Второй";
  DialTreeUsers window(Host());
  window.show();
  CTreeUsers& tree = *window.Tree();
  tree.expandAll();
  Item(tree, {L"Пользователи", L"disp1", L"Оповещения"});
  // Puts the users' branch at the top of the view, so the picture shows it and not whatever the
  // previous scroll left there.
  tree.scrollToItem(tree.topLevelItem(1), QAbstractItemView::PositionAtTop);
  Screenshot(window, "DialTreeUsers.png");
}

TEST_F(TreeUsersWindowTest, ADocumentThatRefusesAnElementIsReportedAndChangesNothing) {
  CAlertMsg& msg44 = *static_cast<CAlertMsg*>(User(L"disp1").TabAlertMsg.m_children[1]);
  // With an empty element the alert has nothing to hang a child on, which makes the creation of
  // AlertLift fail.
  msg44.m_element = {};
  std::vector<vexo::access::UserLiftsMode> modes;
  TreeUsersHost host = Host();
  // Stands in for the window that picks a lift: notes the mode asked for and returns lift 2 as the
  // choice.
  host.userLifts = [&](CUserDisp&, vexo::access::UserLiftsMode mode, const vexo::access::Chosen&, QWidget*) {
    modes.push_back(mode);
    return &park.Lift(2);
  };
  DialTreeUsers window(host);
  window.show();
  RightClick(*window.Tree(), {L"Пользователи", L"disp1", L"Оповещения", L" 44 - Сообщение//"}, 34244);
  EXPECT_EQ(modes, std::vector<vexo::access::UserLiftsMode>{vexo::access::UserLiftsMode::kEveryChosen});
  EXPECT_EQ(boxes.messages, std::vector<std::wstring>{L"Ошибка при создании элемента AlertLift"});
  // The refused element leaves no half-made child in memory, so the records and the document still
  // agree.
  EXPECT_TRUE(msg44.m_children.empty());
}

TEST_F(TreeUsersWindowTest, TheRebuildKeepsTheFirstVisibleItem) {
  DialTreeUsers window(Host());
  window.show();
  window.resize(420, 200);  // six rows: the current item is in sight from either place
  CTreeUsers& tree = *window.Tree();
  // No command is picked; the click is there to make the group current.
  RightClick(tree, {L"Группы лифтов", L"Мира м"});
  tree.currentItem()->setExpanded(true);  // as the rebuild leaves it
  QTreeWidgetItem* first = Item(tree, {L"Группы лифтов", L"Ленина центр"});
  ASSERT_NE(first, nullptr);
  tree.scrollToItem(first, QAbstractItemView::PositionAtTop);
  // Checks the starting position, without which the comparison after the rebuild would prove
  // nothing.
  ASSERT_EQ(tree.itemAt(0, 0), first);
  tree.Fill();
  ASSERT_NE(tree.itemAt(0, 0), nullptr);
  // Compared by text, since first points to an item from before the rebuild.
  EXPECT_EQ(tree.itemAt(0, 0)->text(0), Q(L"Ленина центр"));
  EXPECT_EQ(tree.currentItem()->text(0), Q(L"Мира м"));
}
