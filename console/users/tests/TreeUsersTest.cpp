// The users administration tree's rules on the users fixture: what the tree shows, how an item's
// path classifies, the menus by kind, the composed texts and what each command changes.
#include "console/users/TreeUsers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "common/link/errors/ErrorXML.h"
#include "console/users/AlertRuleStore.h"
#include "console/users/tests/UsersFixture.h"

namespace {

using namespace vexo::treeusers;

// Stands in for the message boxes. It keeps each text so that a test can compare wording, ignores
// the icon, and turns a question into Yes or No from answer. Cancel is never returned, so no test
// here covers that branch.
struct Boxes : vexo::UserBoxes {
  void Message(const std::wstring& text, vexo::UserBoxIcon) override { messages.push_back(text); }
  CloseAnswer AskYesNoCancel(const std::wstring& text) override {
    asked.push_back(text);
    return answer ? CloseAnswer::kYes : CloseAnswer::kNo;
  }
  std::vector<std::wstring> messages, asked;
  bool answer = true;
};

// The dialogs answer what the test set and record that they were opened.
struct Dialogs : TreeUsersDialogs {
  // An empty editName plays a cancelled window: the user stays untouched and false comes back. Any
  // other value is written to the user before true is returned, so the caller finds the new name
  // already in the record.
  bool EditUser(CUserDisp& user, bool existing) override {
    opened.push_back(existing ? "edit" : "new");
    if (editName.empty()) return false;
    user.Name = editName;
    return true;
  }
  // Keeps what the rules passed in, so that a test can check the starting mask and the caption
  // apart from the answer. With groups left unset it returns nullopt, which counts as a cancelled
  // choice.
  std::optional<std::uint32_t> AddGroups(std::uint32_t granted, const std::wstring& caption) override {
    opened.push_back("groups");
    grantedSeen = granted;
    captionSeen = caption;
    return groups;
  }
  std::optional<Masks> AddRights(std::uint32_t groupMask, const Masks& masks) override {
    opened.push_back("rights");
    groupMaskSeen = groupMask;
    masksSeen = masks;
    return rights;
  }
  // This stub and the others that return false or nullopt without recording leave no trace in
  // opened. A test that needs to see one of these windows must first make it push a name.
  bool AddUsers(int) override { return false; }
  CUserDisp* SelectSource(CUserDisp&) override { return source; }
  std::optional<std::wstring> SelectDefaultProfile(CUserDisp&) override { return std::nullopt; }
  // Returns the lift set by the test; the default null means that none was chosen. The mode and
  // the chosen rights are kept because the rules decide which lifts the window may offer.
  CLiftB* UserLifts(CUserDisp&, vexo::access::UserLiftsMode mode,
                    const vexo::access::Chosen& chosen) override {
    opened.push_back("lifts");
    modeSeen = mode;
    chosenSeen = chosen;
    return lift;
  }
  // The callback runs whatever notifyOk says, so a test can change the alert and still cancel. The
  // recorded name spells out both flags, for example "notify existing read only", and one string
  // comparison then checks them together.
  bool Notify(CAlertMsg& alert, bool existing, bool readOnly) override {
    opened.push_back(std::string("notify") + (existing ? " existing" : " new") +
                     (readOnly ? " read only" : ""));
    if (notify) notify(alert);
    return notifyOk;
  }
  bool GroupName(CGroupDisp&) override { return false; }
  bool RightUsers(CGroupDisp&) override { return false; }
  bool RightGroups(CUserDisp&) override { return false; }
  void GroupStruct(CGroupDisp&, bool) override {}
  // Goes into the same list as the windows, so the order can be checked too: "lifts" and then
  // "beep" means that the choice was made first and refused afterwards.
  void Beep() override { opened.push_back("beep"); }

  std::vector<std::string> opened;
  std::wstring editName;
  std::optional<std::uint32_t> groups;
  std::optional<Masks> rights;
  CUserDisp* source = nullptr;
  CLiftB* lift = nullptr;
  std::function<void(CAlertMsg&)> notify;
  bool notifyOk = false;
  std::uint32_t grantedSeen = 0, groupMaskSeen = 0;
  std::wstring captionSeen;
  Masks masksSeen{};
  vexo::access::UserLiftsMode modeSeen{};
  vexo::access::Chosen chosenSeen{};
};

class TreeUsersTest : public ::testing::Test, public vexo::test::UsersFixture {
 protected:
  // Passes sort mode 0 whatever the rules hold. After a change of sorting use rules.Build()
  // instead, as this helper would still show the groups by number.
  std::vector<Item> Tree() const { return BuildTree(table, &park, 0); }
  std::wstring Doc() { return table.Document().Text(vexo::XmlLayout::Raw); }
  // Looks a group up by its Number, not by its place in the list. It throws when there is none,
  // since a reference cannot stand for a missing group.
  CGroupDisp& Group(int number) {
    for (CNodeB* n : table.Groups.m_children)
      if (static_cast<CGroupDisp*>(n)->Number == number) return *static_cast<CGroupDisp*>(n);
    throw std::logic_error("no group");
  }

  // The item reached by the texts from a top item down; fails the test when one is missing.
  static const Item* At(const std::vector<Item>& tops, const std::vector<std::wstring>& texts,
                        std::vector<ItemData>* path = nullptr, std::vector<int>* indexes = nullptr) {
    const std::vector<Item>* level = &tops;
    const Item* item = nullptr;
    // Each text is looked for only among the children of the item found before it, and the first
    // equal text wins. The result points into tops, so the caller must keep that vector in a
    // variable for as long as it uses the item.
    for (const std::wstring& text : texts) {
      const auto it =
          std::find_if(level->begin(), level->end(), [&](const Item& i) { return i.text == text; });
      if (it == level->end()) {
        // Prints only the length, because the wide Cyrillic text does not survive narrowing to
        // char. The failure is recorded here, so callers may simply skip a null result without
        // hiding it.
        ADD_FAILURE() << "no item " << std::string(text.begin(), text.end()).size() << " chars";
        return nullptr;
      }
      item = &*it;
      // Both outputs grow from the top item down, one entry per text. When a later text is missing
      // they hold the part matched so far, so they are usable only after a non-null return.
      if (path) path->push_back(item->data);
      if (indexes) indexes->push_back(static_cast<int>(it - level->begin()));
      level = &item->children;
    }
    return item;
  }
  static std::vector<std::wstring> Texts(const std::vector<Item>& items) {
    std::vector<std::wstring> out;
    for (const Item& i : items) out.push_back(i.text);
    return out;
  }
  static std::vector<int> Commands(const std::vector<MenuEntry>& menu) {
    std::vector<int> out;
    for (const MenuEntry& e : menu) out.push_back(e.command);
    return out;
  }
  // Right-clicks the item at the texts.
  void Click(const std::vector<std::wstring>& texts) {
    // The tree is built anew on each click because item texts come from the records as they are
    // now. A test that renames a user or adds a lift must click by the new text.
    const auto tops = BuildTree(table, &park, rules.SortMode());
    std::vector<ItemData> path;
    const Item* item = At(tops, texts, &path);
    // ASSERT_NE needs a function returning void and leaves only this one. After a failed lookup
    // the test goes on with the selection it had before, so later failures in the same test may
    // just follow from this one.
    ASSERT_NE(item, nullptr);
    // The rules get the path and the image but not the tree, which ends with this function.
    // Whatever is selected must therefore be reachable from the item data alone.
    rules.SetCurrent(path, item->image);
  }
  // Selects the item and lists its commands, telling the rules whether it has children. A missing
  // item gives an empty list, yet a case that expects an empty menu still fails, because the
  // lookup has already recorded the failure.
  std::vector<int> MenuAt(const std::vector<std::wstring>& texts) {
    const auto tops = BuildTree(table, &park, rules.SortMode());
    const Item* item = At(tops, texts);
    if (!item) return {};
    Click(texts);
    return Commands(rules.Menu(!item->children.empty()));
  }
  std::wstring MenuText(int command) const {
    for (const MenuEntry& e : rules.Menu(true))
      if (e.command == command) return e.text;
    return L"<none>";
  }

  // Members are built in the order of declaration. The rules are handed the dialogs and boxes, so
  // they have to stay below both; table and park come from the base class and exist earlier still.
  Boxes boxes;
  Dialogs dialogs;
  TreeUsersRules rules{table, &park, dialogs, boxes};
};

const std::wstring kTUsers = L"Пользователи";
const std::wstring kTGroups = L"Группы лифтов";
const std::wstring kAlerts = L"Оповещения";
// Six blanks stand for each step down the chain of sources: disp2 inherits from disp1 and gets 6,
// disp3 inherits from disp2 and gets 12. A user's comment, here "ночь", goes before the name.
const std::wstring kDisp2 = L"      disp2";
const std::wstring kDisp3 = L"            ночь - disp3";
// The event number is padded to three places, as in "  8" and " 44". The tail after the second
// dash appears only while the alert's lift sources do not suit its event, so the same alert has a
// different text once a lift is added.
const std::wstring kAlarm8 = L"  8 - Авария/ф/а - нужно указать лифты (все/группы/отдельные) !!!";
const std::wstring kMsg44 = L" 44 - Сообщение//";
const std::wstring kServer = L"ошибка/сервер";
const std::wstring kStop12 = L" 12 - Стоп//";

}  // namespace

TEST_F(TreeUsersTest, TopItemsUsersInChainOrderAndTheAdministratorAlone) {
  const auto tops = Tree();
  EXPECT_EQ(Texts(tops), (std::vector<std::wstring>{L"Общие профили", kTUsers, kTGroups}));
  // Heirs follow their source instead of taking their own alphabetical place, which is why disp2
  // and disp3 come between disp1 and new.
  EXPECT_EQ(Texts(tops[1].children),
            (std::vector<std::wstring>{L"ADMIN", L"blocked", L"disp1", kDisp2, kDisp3, L"new"}));
  const Item* admin = At(tops, {kTUsers, L"ADMIN"});
  ASSERT_NE(admin, nullptr);
  EXPECT_EQ(admin->image, kIconAdmin);
  EXPECT_TRUE(admin->children.empty());
  // The administrator must not be listed under any group, although he has every right; the rights
  // test further down depends on his masks not narrowing anything.
  for (const Item& group : tops[2].children) {
    SCOPED_TRACE(std::to_string(group.children.size()));
    for (const Item& user : group.children) EXPECT_NE(user.text, L"ADMIN");
  }
  // Without common profiles the first top item goes.
  std::unique_ptr<CProfilesP> profiles(table.Profiles());
  // The unique_ptr now owns the list and deletes it at the end of the test. It must therefore
  // leave the table's children as well, or the table would keep a pointer to a deleted record.
  profiles->m_parent = nullptr;
  table.m_children.Remove(profiles.get());
  EXPECT_EQ(Texts(Tree()), (std::vector<std::wstring>{kTUsers, kTGroups}));
}

TEST_F(TreeUsersTest, UserTextsIndentByDepthAndTheCommentLeadsTheSortKey) {
  CUserDisp& disp3 = User(L"disp3");
  disp3.Profil = L"Свой";
  User(L"ADMIN").Profil = L"Свой";
  struct Case {
    const wchar_t* user;
    std::wstring text;
  };
  const Case cases[] = {
      {L"disp1", L"disp1"},
      {L"disp3", L"            ночь - disp3    Профиль: Свой"},
      {L"ADMIN", L"ADMIN"},  // an administrator shows no profile
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user, c.user + wcslen(c.user)));
    EXPECT_EQ(UserItemText(User(c.user)), c.text);
  }
  // A comment "Альфа" sorts disp2's heir... not after "disp1 disp2" by name but by the comment.
  User(L"new").Comment = L"aaa";
  // With "aaa" as its key, new moves from last place to just before blocked. disp2 gets "zz" but
  // stays right below disp1, because the key orders only users on the same level and an heir never
  // leaves its source.
  User(L"disp2").Comment = L"zz";
  const auto tops = Tree();
  EXPECT_EQ(Texts(tops[1].children),
            (std::vector<std::wstring>{L"ADMIN", L"aaa - new", L"blocked", L"disp1", L"      zz - disp2",
                                       L"            ночь - disp3    Профиль: Свой"}));
}

TEST_F(TreeUsersTest, ImagesShowAccessAndRightsGrantedByTheChain) {
  const auto tops = Tree();
  struct Case {
    const char* name;
    std::vector<std::wstring> path;
    int image;
  };
  // The pairs contrast a bit in the user's own mask with one that comes from a source: disp1 holds
  // group 1 itself, disp2 sees it only through disp1 and gets the chain image. Under a group an
  // heir is named by its whole chain, with the comment in brackets at the end.
  const Case cases[] = {
      {"own access", {kTUsers, L"disp1", L"Ленина центр"}, kIconGroup},
      {"access through the chain", {kTUsers, kDisp2, L"Ленина центр"}, kIconGroupChain},
      {"own access on group 5", {kTUsers, kDisp2, L"Садовая с"}, kIconGroup},
      {"own right", {kTUsers, L"disp1", L"Ленина центр", L"управление"}, kIconRight},
      {"right through the chain", {kTUsers, kDisp3, L"Ленина центр", L"управление"}, kIconRightChain},
      {"own right on 5", {kTUsers, kDisp2, L"Садовая с", L"выключение лифта"}, kIconRight},
      {"blocked", {kTUsers, L"blocked"}, kIconBlocked},
      {"heir under a group", {kTGroups, L"Ленина центр", L"disp1\\disp2"}, kIconUserChainAccess},
      {"source under a group", {kTGroups, L"Ленина центр", L"disp1"}, kIconUser},
      {"heir with comment", {kTGroups, L"Садовая с", L"disp1\\disp2\\disp3 (ночь)"}, kIconUserChainAccess},
      {"profiles folder", {kTUsers, L"disp1", L"Профили", L"второй"}, kIconProfile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Item* item = At(tops, c.path);
    if (item) EXPECT_EQ(item->image, c.image);
  }
  // "Оповещения" stands above "Профили", and both above the groups.
  const Item* disp1 = At(tops, {kTUsers, L"disp1"});
  ASSERT_NE(disp1, nullptr);
  EXPECT_EQ(Texts(disp1->children),
            (std::vector<std::wstring>{kAlerts, L"Профили", L"Ленина центр", L"Мира м"}));
}

TEST_F(TreeUsersTest, AlertTextsCheckTheirLiftSourcesAndHeirsSeeTheSourcesAlerts) {
  const auto tops = Tree();
  const Item* own = At(tops, {kTUsers, L"disp1", kAlerts});
  ASSERT_NE(own, nullptr);
  // The tree's sorted insertion compares code units: blanks before digits, digits before letters.
  EXPECT_EQ(Texts(own->children), (std::vector<std::wstring>{kAlarm8, kStop12, kMsg44, kServer}));
  const Item* profiles = At(tops, {kTUsers, L"disp1", L"Профили"});
  ASSERT_NE(profiles, nullptr);
  EXPECT_EQ(Texts(profiles->children), (std::vector<std::wstring>{L"Свой", L"второй"}));  // С 0x421, в 0x432
  // Keyed by text, so this check covers only the images; the order of the alerts has its own check
  // above.
  std::map<std::wstring, int> images;
  for (const Item& a : own->children) images[a.text] = a.image;
  EXPECT_EQ(images, (std::map<std::wstring, int>{{kAlarm8, kIconAlertUnfit},
                                                 {kMsg44, kIconAlert},
                                                 {kServer, kIconAlertServer},
                                                 {kStop12, kIconAlert}}));
  // Only the lift found in the park is shown; the group follows the lifts.
  const Item* stop = At(tops, {kTUsers, L"disp1", kAlerts, kStop12});
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(Texts(stop->children), (std::vector<std::wstring>{L"Центр,Ленина,дом 1,па", L"Мира м"}));
  // disp3 has none of its own: it sees disp1's, read only, with sub-items that hold nothing.
  const Item* inherited = At(tops, {kTUsers, kDisp3, kAlerts});
  ASSERT_NE(inherited, nullptr);
  ASSERT_EQ(inherited->children.size(), 4u);
  for (const Item& a : inherited->children) {
    SCOPED_TRACE(std::string(a.text.begin(), a.text.end()).size());
    EXPECT_EQ(a.image, kIconAlertInherited);
    // Empty data keeps these lines from being taken for the source's own lifts and groups. A path
    // ending in one classifies as kNone, and its menu is empty.
    for (const Item& sub : a.children) EXPECT_EQ(sub.data, ItemData{});
  }
  // A lift on an event that takes none is refused in the text.
  CAlertMsg& msg44 = *static_cast<CAlertMsg*>(User(L"disp1").TabAlertMsg.m_children[1]);
  // Event 1 takes no lifts while the mask below names group 1, so the two contradict each other
  // and the text must say so.
  msg44.NumMsg = 1;
  msg44.GroupMask = 1;
  bool unfit = false;
  EXPECT_EQ(AlertItemText(msg44, &unfit),
            L"  1 - Сообщение// - нельзя указывать лифты (все/группы/отдельные) !!!");
  EXPECT_TRUE(unfit);
  msg44.NumMsg = 44;  // 44 is never checked
  EXPECT_EQ(AlertItemText(msg44, &unfit), kMsg44);
  // The flag was true from the call before, so this also shows that AlertItemText writes false
  // itself. The mask is still 1 here; only the change of event made the text plain again.
  EXPECT_FALSE(unfit);
}

TEST_F(TreeUsersTest, EveryItemClassifiesAndIsFoundAgain) {
  const auto tops = Tree();
  struct Case {
    const char* name;
    std::vector<std::wstring> path;
    int kind;
  };
  const Case cases[] = {
      {"users", {kTUsers}, vexo::treeusers::kUsers},
      {"user", {kTUsers, L"disp1"}, kUser},
      {"user's group", {kTUsers, L"disp1", L"Мира м"}, kUserGroup},
      {"user's right", {kTUsers, L"disp1", L"Ленина центр", L"управление"}, kUserGroupRight},
      {"user's profiles", {kTUsers, L"disp1", L"Профили"}, kUserProfiles},
      {"user's profile", {kTUsers, L"disp1", L"Профили", L"Свой"}, kUserProfile},
      {"user's alerts", {kTUsers, L"disp1", kAlerts}, kUserAlerts},
      {"alert", {kTUsers, L"disp1", kAlerts, kStop12}, kAlert},
      {"alert lift", {kTUsers, L"disp1", kAlerts, kStop12, L"Центр,Ленина,дом 1,па"}, kAlertLift},
      {"alert group", {kTUsers, L"disp1", kAlerts, kStop12, L"Мира м"}, kAlertGroup},
      {"inherited alert lift", {kTUsers, kDisp3, kAlerts, kStop12, L"Мира м"}, kNone},
      {"groups", {kTGroups}, vexo::treeusers::kGroups},
      {"group", {kTGroups, L"Мира м"}, kGroup},
      {"group's user", {kTGroups, L"Мира м", L"disp1"}, kGroupUser},
      {"group's user's right", {kTGroups, L"Ленина центр", L"disp1", L"управление"}, kGroupUserRight},
      {"common profiles", {L"Общие профили"}, kCommonProfiles},
      {"common profile", {L"Общие профили", L"Общий"}, kCommonProfile},
  };
  // A round trip: the path of each item is classified, and the kind and records found must lead
  // back to the same indexes. Selecting an item again after a rebuild rests on this, so a new kind
  // of item needs support in both directions.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ItemData> path;
    std::vector<int> indexes;
    if (!At(tops, c.path, &path, &indexes)) continue;
    const Classified got = Classify(path);
    EXPECT_EQ(got.kind, c.kind);
    // An item without a kind carries no record to search by, so there is no way back to check.
    if (got.kind == kNone) continue;
    EXPECT_EQ(FindItem(tops, got.kind, got.found), indexes);
  }
  const Classified right = Classify([&] {
    std::vector<ItemData> p;
    At(tops, {kTGroups, L"Ленина центр", L"disp1", L"управление"}, &p);
    return p;
  }());
  EXPECT_EQ(right.found.user, &User(L"disp1"));
  EXPECT_EQ(right.found.group->Number, 1);
  // The right is given as its index in the Access array: 1 is "управление", and index 0 is the
  // access to the group itself.
  EXPECT_EQ(right.found.right, 1);
  EXPECT_EQ(Classify({}).kind, kNone);
  EXPECT_EQ(Classify({ItemData::Code(7)}).kind, kNone);
  // A record that is gone is not found.
  Found gone;
  // Both records exist, but the tree has no item joining them. The search must then give nullopt
  // rather than the nearest item, such as the user.
  gone.user = &User(L"disp1");
  gone.group = &Group(5);  // disp1 has no access to group 5
  EXPECT_EQ(FindItem(tops, kUserGroup, gone), std::nullopt);
}

TEST_F(TreeUsersTest, MenusByKind) {
  struct Case {
    const char* name;
    std::vector<std::wstring> path;
    std::vector<int> commands;
  };
  // A 0 stands for the line between blocks of commands. Commands that take something away depend
  // on where it comes from: 34014 is offered for disp1's own group but not for disp2, who has it
  // through disp1. Likewise the top of a chain gets 34028, and an heir gets 34029 in its place.
  const Case cases[] = {
      {"users", {kTUsers}, {2784}},
      {"administrator", {kTUsers, L"ADMIN"}, {2784, 2790, 2787, 2788}},
      {"blocked", {kTUsers, L"blocked"}, {2789}},
      {"top of a chain",
       {kTUsers, L"disp1"},
       {34015, 34017, 34040, 0, 2784, 2790, 2788, 34028, 34046, 0, 34234, 0, 34024, 34025, 34026, 34027}},
      {"without a key",
       {kTUsers, L"new"},
       {34015, 34040, 0, 2784, 2790, 2786, 2788, 34028, 0, 2785, 34046, 0, 34234, 0, 34024, 34025, 34026,
        34027}},
      {"heir",
       {kTUsers, kDisp2},
       {34015, 34017, 34040, 0, 2784, 2790, 2788, 34029, 34046, 0, 34234, 0, 34024, 34025, 34026, 34027}},
      {"own group", {kTUsers, L"disp1", L"Мира м"}, {34016, 34014}},
      {"group through the chain", {kTUsers, kDisp2, L"Мира м"}, {34016}},
      {"own right", {kTUsers, L"disp1", L"Ленина центр", L"управление"}, {34013, 34018}},
      {"right through the chain", {kTUsers, kDisp2, L"Ленина центр", L"управление"}, {34018}},
      {"groups", {kTGroups}, {34370}},
      {"group with users", {kTGroups, L"Мира м"}, {34023, 34021, 34022, 0, 2914, 34039, 0, 2922, 2923}},
      {"group's user", {kTGroups, L"Мира м", L"disp1"}, {34020, 34014}},
      {"group's heir", {kTGroups, L"Мира м", L"disp1\\disp2"}, {34020}},
      {"group's user's right", {kTGroups, L"Ленина центр", L"disp1", L"управление"}, {34013, 34019}},
      {"group's heir's right", {kTGroups, L"Ленина центр", L"disp1\\disp2", L"управление"}, {34019}},
      {"common profiles", {L"Общие профили"}, {}},
      {"common profile", {L"Общие профили", L"Общий"}, {34044}},
      {"user's profiles", {kTUsers, L"disp1", L"Профили"}, {}},
      {"user's profile", {kTUsers, L"disp1", L"Профили", L"Свой"}, {34045}},
      {"alerts", {kTUsers, L"disp1", kAlerts}, {34234}},
      {"alert needing lifts", {kTUsers, L"disp1", kAlerts, kAlarm8}, {34242, 34243, 0, 34244, 34245}},
      {"operator message", {kTUsers, L"disp1", kAlerts, kMsg44}, {34242, 34243, 0, 34244, 34245}},
      {"server errors", {kTUsers, L"disp1", kAlerts, kServer}, {34242, 34243}},
      {"inherited alert", {kTUsers, kDisp3, kAlerts, kStop12}, {34356}},
      {"inherited alert's lift", {kTUsers, kDisp3, kAlerts, kStop12, L"Центр,Ленина,дом 1,па"}, {}},
      {"alert lift", {kTUsers, L"disp1", kAlerts, kStop12, L"Центр,Ленина,дом 1,па"}, {34244, 34247}},
      {"alert group", {kTUsers, L"disp1", kAlerts, kStop12, L"Мира м"}, {34245, 34246}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MenuAt(c.path), c.commands);
  }
  // An alert whose groups are the user's access offers no more groups.
  static_cast<CAlertMsg*>(User(L"disp1").TabAlertMsg.m_children[3])->GroupMask = User(L"disp1").Access[0];
  // The mask was 2 while disp1 has access to groups 1 and 2, mask 3, so 34245 still had group 1 to
  // offer. With the masks equal nothing is left, and the command goes.
  EXPECT_EQ(MenuAt({kTUsers, L"disp1", kAlerts, kStop12}), (std::vector<int>{34242, 34243, 0, 34244}));
}

TEST_F(TreeUsersTest, AdministratorRightsOnlyForAUserWithNothingToLose) {
  using Change = std::function<void(vexo::test::UsersFixture&, CUserDisp&)>;
  struct Case {
    const char* name;
    Change change;
    bool offered;
  };
  // Each change alone is enough to withhold command 2786. Even an empty profiles list or a blank
  // alert counts, as does being the source of somebody else, which shows only in the other user's
  // m_pSrc.
  const Case cases[] = {
      {"clean", [](vexo::test::UsersFixture&, CUserDisp&) {}, true},
      {"a right mask", [](vexo::test::UsersFixture&, CUserDisp& u) { u.Access[22] = 4; }, false},
      {"a default profile", [](vexo::test::UsersFixture&, CUserDisp& u) { u.Profil = L"Общий"; }, false},
      {"a profiles list", [](vexo::test::UsersFixture&, CUserDisp& u) { u.AddChild(new CProfilesP(&u)); },
       false},
      {"a source", [](vexo::test::UsersFixture& f, CUserDisp& u) { u.m_pSrc = &f.User(L"blocked"); }, false},
      {"an heir", [](vexo::test::UsersFixture& f, CUserDisp& u) { f.User(L"blocked").m_pSrc = &u; }, false},
      {"an alert of its own",
       [](vexo::test::UsersFixture&, CUserDisp& u) { u.TabAlertMsg.AddChild(new CAlertMsg(&u.TabAlertMsg)); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case keeps one change from deciding the next. The user and the change
    // must both refer to this fixture, not to the one the test class inherits.
    vexo::test::UsersFixture fresh;
    CUserDisp& user = fresh.User(L"new");
    c.change(fresh, user);
    // The item is put together by hand because a change such as a new source also changes the text
    // and place of the user in the tree, and a search by text would miss it.
    Classified item{kUser, {}};
    item.found.user = &user;
    const auto menu = MenuFor(fresh.table, item, {});
    const bool offered =
        std::any_of(menu.begin(), menu.end(), [](const MenuEntry& e) { return e.command == 2786; });
    EXPECT_EQ(offered, c.offered);
  }
}

TEST_F(TreeUsersTest, ComposedTexts) {
  CUserDisp& disp1 = User(L"disp1");
  disp1.Name = L"Иванов";
  // Bit 2 in a mask stands for group 2. Without it there would be no "управление" item below that
  // group, and the cases for 34013 and 34019 could not click it.
  disp1.Access[1] |= 2;  // control on group 2 as well
  // The item reads "Север м", but the composed texts quote only the group's name, "Север".
  // Changing the name makes a mix-up of the two visible.
  Group(2).Name = L"Север";
  struct Case {
    std::vector<std::wstring> path;
    int command;
    std::wstring text;
  };
  const Case cases[] = {
      {{kTUsers, L"Иванов", L"Север м"},
       34016,
       L"Добавить пользователю \"Иванов\" права на действия с лифтами группы \"Север\"..."},
      {{kTUsers, L"Иванов", L"Север м"},
       34014,
       L"Удалить пользователю \"Иванов\" доступ к лифтам группы \"Север\""},
      {{kTUsers, L"Иванов", L"Север м", L"управление"},
       34013,
       L"Удалить пользователю \"Иванов\" право \"управление\" на лифты группы \"Север\""},
      {{kTUsers, L"Иванов", L"Север м", L"управление"},
       34018,
       L"Удалить пользователю \"Иванов\" право \"управление\" на лифты всех доступных групп"},
      {{kTGroups, L"Север м"},
       34021,
       L"Добавить всем пользователям, имеющим доступ к лифтам группы \"Север\", права на действия с "
       L"лифтами..."},
      {{kTGroups, L"Север м"}, 34023, L"Разрешить пользователям доступ к лифтам группы \"Север\"..."},
      {{kTGroups, L"Север м", L"Иванов", L"управление"},
       34019,
       L"Удалить всем пользователям право \"управление\" на лифты группы \"Север\""},
      {{kTUsers, kDisp2},
       34029,
       L"Сделать пользователя \"Иванов\\disp2\" самостоятельным (не наследником пользователя \"Иванов\")"},
      {{kTUsers, L"Иванов"}, 34028, L"Сделать пользователя \"Иванов\" наследником другого пользователя..."},
      {{kTUsers, L"Иванов"}, 34234, L"Добавить пользователю \"Иванов\" оповещения о событиях..."},
      {{kTUsers, L"Иванов"}, 34026, L"Лифты, на которые пользователь \"Иванов\" имеет все выбранные права"},
      {{kTUsers, L"new"}, 2785, L"Удалить пользователя \"new\""},
      {{kTUsers, L"Иванов", L"Профили", L"Свой"}, 34045, L"Удалить пользователю \"Иванов\" профиль \"Свой\""},
      {{L"Общие профили", L"Общий"}, 34044, L"Удалить общий профиль \"Общий\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Click(c.path);
    EXPECT_EQ(MenuText(c.command), c.text);
  }
}

TEST_F(TreeUsersTest, RemovingAccessClearsEveryRightOnTheGroupAndSelectsTheUser) {
  CUserDisp& disp1 = User(L"disp1");
  Click({kTUsers, L"disp1", L"Ленина центр"});
  // The first run answers No and must leave the record as it was; the same selection then serves
  // for the second run.
  boxes.answer = false;
  EXPECT_EQ(rules.Run(34014), After::kNothing);
  EXPECT_EQ(disp1.Access[1], 1u);
  boxes.answer = true;
  EXPECT_EQ(rules.Run(34014), After::kRebuild);
  EXPECT_EQ(boxes.asked.back(), L"Удалить пользователю \"disp1\" доступ к лифтам группы \"Ленина\" ?");
  // Losing access to group 1 clears its bit in every mask, not only in Access[0]. A right left
  // behind would come back into force as soon as access was granted again.
  for (std::size_t code = 0; code < disp1.Access.size(); ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(disp1.Access[code] & 1u, 0u);
  }
  // Access was 3, groups 1 and 2; without bit 1 it is 2, so the other group is untouched.
  EXPECT_EQ(disp1.Access[0], 2u);
  EXPECT_TRUE(disp1.m_modified);
  // The element is rewritten at once, with the masks separated by commas from index 0: 2 for
  // access, then 0 for the right that was 1.
  EXPECT_EQ(disp1.m_element.GetAttribute(L"Access").value_or(L"").substr(0, 4), L"2,0,");
  // The parent is selected again after the rebuild.
  EXPECT_EQ(rules.Current().kind, kUser);
  EXPECT_EQ(rules.Current().found.user, &disp1);
  // A group under the user is gone; so is its item.
  Found was;
  was.user = &disp1;
  was.group = &Group(1);
  EXPECT_EQ(FindItem(rules.Build(), kUserGroup, was), std::nullopt);
}

TEST_F(TreeUsersTest, RightsForAGroupsUsersStartFromWhatAllOfThemHave) {
  CUserDisp& disp1 = User(L"disp1");
  CUserDisp& blocked = User(L"blocked");
  // With this bit blocked has its own access to group 2 and takes part beside disp1. Being blocked
  // does not exclude the user.
  blocked.Access[0] = 2;
  blocked.Access[1] = 2 | 8;
  disp1.Access[1] = 3;
  disp1.Access[5] = 2;
  Click({kTGroups, L"Мира м"});
  Masks add{};
  add[7] = 2;
  dialogs.rights = add;
  EXPECT_EQ(rules.Run(34021), After::kRebuild);
  EXPECT_EQ(dialogs.groupMaskSeen, 2u);
  // The window starts from the rights shared by all users with access of their own to the group.
  // In Access[0] that is 3 & 2 = 2, in Access[1] 3 & 10 = 2, and in Access[5] 2 & 0 = 0 because
  // blocked lacks that one.
  EXPECT_EQ(dialogs.masksSeen[0], 2u);
  EXPECT_EQ(dialogs.masksSeen[1], 2u);  // disp1 3, blocked 10, the administrator all
  EXPECT_EQ(dialogs.masksSeen[5], 0u);
  EXPECT_EQ(disp1.Access[7], 2u);
  EXPECT_EQ(blocked.Access[7], 2u);
  EXPECT_EQ(User(L"disp2").Access[7], 0u);  // no own access on group 2
}

TEST_F(TreeUsersTest, LiftSourcesAreAddedOnceAndRemoved) {
  CUserDisp& disp1 = User(L"disp1");
  // These indexes follow the stored list, not the tree, which sorts by text: the alarm is 0, the
  // message 44 is 1 and the stop is 3.
  CAlertMsg& alarm = *static_cast<CAlertMsg*>(disp1.TabAlertMsg.m_children[0]);
  Click({kTUsers, L"disp1", kAlerts, kAlarm8});
  dialogs.lift = &park.Lift(2);
  EXPECT_EQ(rules.Run(34244), After::kRebuild);
  // The lifts on offer are those on which the user has every chosen right. Here the only right
  // checked is index 0, plain access.
  EXPECT_EQ(dialogs.modeSeen, vexo::access::UserLiftsMode::kEveryChosen);
  EXPECT_TRUE(dialogs.chosenSeen[0]);
  ASSERT_EQ(alarm.m_children.size(), 1u);
  EXPECT_TRUE(alarm.m_modified);
  EXPECT_EQ(alarm.m_element.FirstChild().GetAttribute(L"CodLift"), L"102");
  EXPECT_NE(Doc().find(L"<AlertLift CodAlertLift=\"0\" CodLift=\"102\"/></AlertMsg>"), std::wstring::npos);
  const auto tops = rules.Build();
  const Item* fixed = At(tops, {kTUsers, L"disp1", kAlerts, L"  8 - Авария/ф/а"});
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->image, kIconAlert);
  // The same lift again only beeps.
  dialogs.opened.clear();
  EXPECT_EQ(rules.Run(34244), After::kNothing);
  // The duplicate is found after the choice, so the window opens again before the beep.
  EXPECT_EQ(dialogs.opened, (std::vector<std::string>{"lifts", "beep"}));
  EXPECT_EQ(alarm.m_children.size(), 1u);
  // An alert whose element cannot take a child keeps its sources.
  CAlertMsg& msg44 = *static_cast<CAlertMsg*>(disp1.TabAlertMsg.m_children[1]);
  // Kept aside so that the alert can be joined to its element again below; the later clicks and
  // the end of the test need the record whole.
  const vexo::XmlNode element = msg44.m_element;
  msg44.m_element = {};
  Click({kTUsers, L"disp1", kAlerts, kMsg44});
  // Caught by hand because the wording is checked as well as the type.
  try {
    rules.Run(34244);
    ADD_FAILURE() << "no ErrorXML";
  } catch (const ErrorXML& e) {
    EXPECT_EQ(e.Text(), L"Ошибка при создании элемента AlertLift");
  }
  // The failed element must not leave a source in memory alone, or the tree would show a lift that
  // the document does not hold.
  EXPECT_TRUE(msg44.m_children.empty());
  msg44.m_element = element;
  Click({kTUsers, L"disp1", kAlerts, L"  8 - Авария/ф/а"});
  // Removing it asks with the lift's address.
  Click({kTUsers, L"disp1", kAlerts, L"  8 - Авария/ф/а", L"Центр,Ленина,дом 2,п2"});
  EXPECT_EQ(rules.Run(34247), After::kRebuild);
  EXPECT_EQ(boxes.asked.back(), L"Удалить Центр,Ленина,дом 2,п2 ?");
  EXPECT_TRUE(alarm.m_children.empty());
  EXPECT_TRUE(alarm.m_element.FirstChild().IsNull());
  // The removed lift can no longer be selected, so the selection goes up to the alert that held
  // it.
  EXPECT_EQ(rules.Current().kind, kAlert);
}

TEST_F(TreeUsersTest, GroupSourcesOfAnAlert) {
  CUserDisp& disp1 = User(L"disp1");
  CAlertMsg& stop = *static_cast<CAlertMsg*>(disp1.TabAlertMsg.m_children[3]);
  Click({kTUsers, L"disp1", kAlerts, kStop12});
  dialogs.groups = 1;
  EXPECT_EQ(rules.Run(34245), After::kRebuild);
  EXPECT_EQ(dialogs.captionSeen, L"Добавляемые к оповещению группы лифтов");
  // The user has 3 and the alert 2, so 3 ^ 2 = 1 and the complement sets every bit except group 1.
  // Groups marked this way count as already granted, which leaves group 1 as the only one to add.
  EXPECT_EQ(dialogs.grantedSeen, ~(3u ^ 2u));  // only group 1 differs
  EXPECT_EQ(stop.GroupMask, 3u);
  Click({kTUsers, L"disp1", kAlerts, kStop12, L"Мира м"});
  EXPECT_EQ(rules.Run(34246), After::kRebuild);
  EXPECT_EQ(boxes.asked.back(), L"Удалить из оповещения группу лифтов Мира\" ?");
  // Taking group 2 out of 3 leaves 1: only the clicked group's bit is cleared.
  EXPECT_EQ(stop.GroupMask, 1u);
  EXPECT_EQ(stop.m_element.GetAttribute(L"GroupMask"), L"1");
}

TEST_F(TreeUsersTest, AlertsAreCreatedThroughTheNotificationWindowAndDeletedWithTheirList) {
  CUserDisp& blocked = User(L"blocked");
  // While the user is blocked its menu holds nothing but 2789, so the flag is cleared before
  // alerts are added.
  blocked.Flags = 0;
  Click({kTUsers, L"blocked"});
  // Cancel leaves nothing behind.
  EXPECT_EQ(rules.Run(34234), After::kNothing);
  EXPECT_TRUE(blocked.TabAlertMsg.m_children.empty());
  dialogs.notifyOk = true;
  // Plays the OK button: it fills in the alert and stores it, as the window is expected to do that
  // itself. The owner's number is already set when the window opens.
  dialogs.notify = [&](CAlertMsg& alert) {
    EXPECT_EQ(alert.OwnerNumber, 5);
    alert.NumMsg = 44;
    alert.Comment = L"Новое";
    vexo::AlertRuleStore(alert, false).SaveRule(false);
  };
  EXPECT_EQ(rules.Run(34234), After::kRebuild);
  ASSERT_EQ(blocked.TabAlertMsg.m_children.size(), 1u);
  EXPECT_NE(Doc().find(L"<TabAlertMsg><AlertMsg CodAlertMsg=\"0\" NumMsg=\"44\" Comment=\"Новое\""),
            std::wstring::npos);
  EXPECT_TRUE(blocked.IsModified());
  Click({kTUsers, L"blocked", kAlerts, L" 44 - Новое//"});
  EXPECT_EQ(rules.Run(34243), After::kRebuild);
  EXPECT_EQ(boxes.asked.back(), L"Удалить Новое ?");
  EXPECT_TRUE(blocked.TabAlertMsg.m_children.empty());
  EXPECT_EQ(Doc().find(L"Новое"), std::wstring::npos);
  // Deleting the last alert also takes the enclosing TabAlertMsg element out of the document, so
  // no empty one stays behind.
  EXPECT_TRUE(blocked.TabAlertMsg.m_element.IsNull());
  EXPECT_NE(Doc().find(L"<PULT Name=\"ОБЩИЙ\"/><PULT Name=\"Свой\"/></PROFILES></User>"), std::wstring::npos);
  EXPECT_EQ(rules.Current().kind, kUserAlerts);
  // An inherited alert only opens for viewing and changes nothing.
  dialogs.opened.clear();
  // The callback has to go, or it would rewrite disp1's alert when the inherited one is opened.
  // notifyOk is still true, so the result below shows that even an OK changes nothing in a
  // read-only window.
  dialogs.notify = nullptr;
  Click({kTUsers, kDisp3, kAlerts, kStop12});
  EXPECT_EQ(rules.Run(34356), After::kNothing);
  EXPECT_EQ(dialogs.opened, std::vector<std::string>{"notify existing read only"});
  // Run checks ownership itself and does not rely on the menu having left the command out.
  EXPECT_EQ(rules.Run(34243), After::kNothing);  // not the user's own
  EXPECT_EQ(User(L"disp1").TabAlertMsg.m_children.size(), 4u);
}

TEST_F(TreeUsersTest, AnExistingRuleIsRewrittenInPlace) {
  CAlertMsg& stop = *static_cast<CAlertMsg*>(User(L"disp1").TabAlertMsg.m_children[3]);
  vexo::AlertRuleStore store(stop, true);
  EXPECT_TRUE(store.ExcludesSmsAndSip());
  // Rule() is the alert itself and not a copy, so an edit reaches the record at once; SaveRule
  // then marks it and writes the element. Passing true for an existing alert keeps the list at
  // four, where a new one would be added.
  EXPECT_EQ(&store.Rule(), static_cast<CEventMsg*>(&stop));
  store.Rule().Filter = L"новый";
  store.SaveRule(true);
  EXPECT_TRUE(stop.m_modified);
  EXPECT_EQ(stop.m_element.GetAttribute(L"Filter"), L"новый");
  EXPECT_EQ(User(L"disp1").TabAlertMsg.m_children.size(), 4u);
}

TEST_F(TreeUsersTest, DeletingAUserTakesItsElementAndItsItem) {
  CUserDisp* fresh = &User(L"new");
  Click({kTUsers, L"new"});
  EXPECT_EQ(rules.Run(2785), After::kRebuild);
  EXPECT_EQ(boxes.asked.back(), L"Удалить пользователя \"new\" ?");
  EXPECT_EQ(table.Users.FindByName(L"new"), nullptr);
  EXPECT_EQ(table.Document().Text(vexo::XmlLayout::Raw).find(L"Name=\"new\""), std::wstring::npos);
  EXPECT_EQ(rules.Current().kind, vexo::treeusers::kUsers);
  (void)fresh;
}

TEST_F(TreeUsersTest, HeirsAndIndependence) {
  CUserDisp& blocked = User(L"blocked");
  CUserDisp& disp1 = User(L"disp1");
  Click({kTUsers, L"blocked"});
  blocked.Flags = 0;
  // A default profile prevents becoming an heir. The refusal comes before any source is asked for,
  // and the field must be emptied first.
  blocked.Profil = L"Свой";
  EXPECT_EQ(rules.Run(34028), After::kNothing);
  EXPECT_EQ(boxes.messages.back(),
            L"Пользователю \"blocked\" назначен профиль по умолчанию, очистите профиль по умолчанию, что бы "
            L"сделать "
            L"пользователя наследником");
  blocked.Profil.clear();
  dialogs.source = &disp1;
  EXPECT_EQ(rules.Run(34028), After::kRebuild);
  EXPECT_EQ(blocked.m_pSrc, &disp1);
  // The new heir takes over the source's id and its rights at once, here 2 for disp1 and the
  // control on group 1.
  EXPECT_EQ(blocked.IdDBSrc, 2);
  EXPECT_EQ(blocked.Access[1], 1u);  // the source's control on group 1
  // disp2 cannot leave its chain while its heir disp3 has a default profile.
  CUserDisp& disp2 = User(L"disp2");
  // disp3 hangs on disp2, so its default profile holds disp2 back as well, and the message names
  // both users.
  User(L"disp3").Profil = L"Второй";
  Click({kTUsers, kDisp2});
  EXPECT_EQ(rules.Run(34029), After::kNothing);
  EXPECT_EQ(
      boxes.messages.back(),
      L"Пользователю-наследнику \"disp3\" назначен профиль по умолчанию, очистите профиль по умолчанию, что "
      L"бы сделать пользователя \"disp2\" самостоятельным");
  User(L"disp3").Profil.clear();
  EXPECT_EQ(rules.Run(34029), After::kRebuild);
  EXPECT_EQ(disp2.m_pSrc, nullptr);
  // Its own group 5 is bit 16, and groups 1 and 2 came from disp1 as 3, together 19. Leaving the
  // chain copies the inherited bits into the user's own mask, so no access is lost.
  EXPECT_EQ(disp2.Access[0], 16u | 3u);  // keeps what it had through disp1
  EXPECT_EQ(disp2.IdDBSrc, 2);           // until the window closes
  ApplySources(table);
  EXPECT_EQ(disp2.IdDBSrc, 0);
  EXPECT_EQ(disp2.m_element.GetAttribute(L"IdDBSrc"), L"0");
}

TEST_F(TreeUsersTest, TheClosingPassGivesHeirsTheirSourcesAccess) {
  CUserDisp& disp1 = User(L"disp1");
  CUserDisp& disp3 = User(L"disp3");
  disp1.Access[0] |= 4;  // group 3
  // Cleared so that any mark found later can only come from the pass itself.
  disp1.ClearModified();
  disp3.ClearModified();
  ApplySources(table);
  // The bit travels two steps, from disp1 through disp2 to disp3. The heir is not marked as
  // modified, as the check below shows, although its mask has changed.
  EXPECT_EQ(disp3.Access[0] & 4u, 4u);
  EXPECT_FALSE(disp3.m_modified);
  // It keeps the bit when its source goes later.
  disp3.m_pSrc = nullptr;
  ApplySources(table);
  EXPECT_EQ(disp3.Access[0] & 4u, 4u);
  EXPECT_EQ(disp3.IdDBSrc, 0);
}

TEST_F(TreeUsersTest, GroupsSortByNumberOrByNameInCodeUnits) {
  Group(1).Name = L"аб";
  Group(5).Name = L"Бв";
  // Builds through the rules on every call, because they hold the sort mode that 34370 and 34371
  // switch. The groups are the third top item, after the common profiles and the users.
  const auto byNumber = [&] {
    std::vector<int> numbers;
    const auto tops = rules.Build();
    for (const Item& g : tops[2].children)
      numbers.push_back(static_cast<CGroupDisp*>(g.data.node)->Number);
    return numbers;
  };
  EXPECT_EQ(byNumber(), (std::vector<int>{0, 1, 2, 5, 33}));
  // The menu offers only the other order: 34370 while sorting by number, 34371 while sorting by
  // name.
  EXPECT_EQ(MenuAt({kTGroups}), std::vector<int>{34370});
  EXPECT_EQ(rules.Run(34370), After::kResort);
  // "Б" (0x411) before "Л", "Л" before "М", "М" before "Н", all before "а" (0x430).
  EXPECT_EQ(byNumber(), (std::vector<int>{5, 33, 2, 0, 1}));
  EXPECT_EQ(MenuAt({kTGroups}), std::vector<int>{34371});
  EXPECT_EQ(rules.Run(34371), After::kResort);
  EXPECT_EQ(MenuAt({kTGroups}), std::vector<int>{34370});
}

TEST_F(TreeUsersTest, FlagsAndProfileCommands) {
  CUserDisp& fresh = User(L"new");
  struct Case {
    int command;
    std::uint32_t flags;
  };
  // The order matters, since each command starts from the flags left by the one before: 2786 sets
  // 2, 2788 adds 1 to give 3, 2787 takes 2 away and leaves 1, and 2789 clears that to 0. One click
  // is enough, as the selection outlives each rebuild.
  const Case cases[] = {{2786, 2}, {2788, 3}, {2787, 1}, {2789, 0}};
  Click({kTUsers, L"new"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(rules.Run(c.command), After::kRebuild);
    EXPECT_EQ(fresh.Flags, c.flags);
    EXPECT_EQ(fresh.m_element.GetAttribute(L"Flags"), std::to_wstring(c.flags));
  }
  // A common profile that is some independent user's default cannot go.
  User(L"blocked").Profil = L"Общий";
  Click({L"Общие профили", L"Общий"});
  EXPECT_EQ(rules.Run(34044), After::kNothing);
  EXPECT_EQ(
      boxes.messages.back(),
      L"Общий профиль \"Общий\" назначен пользователю \"blocked\" в качестве профиля по умолчанию, удаление "
      L"невозможно");
  User(L"blocked").Profil.clear();
  EXPECT_EQ(rules.Run(34044), After::kRebuild);
  EXPECT_EQ(table.Profiles()->m_children.size(), 1u);
  EXPECT_TRUE(table.m_modified);
  EXPECT_EQ(rules.Current().kind, kCommonProfiles);
  // A user's profile that its heir uses cannot go.
  // Profile names compare without regard to the case of A to Z.
  User(L"disp1").Profiles()->m_children[0]->Name = L"Day";
  // disp3 is two steps below disp1, so the whole chain must be searched for users of the profile,
  // not only direct heirs.
  User(L"disp3").Profil = L"DAY";
  Click({kTUsers, L"disp1", L"Профили", L"Day"});
  EXPECT_EQ(rules.Run(34045), After::kNothing);
  // Compares just the first 25 characters, which reach one letter past the quoted profile name;
  // the rest of the wording is not checked here.
  EXPECT_EQ(boxes.messages.back().substr(0, 25), L"Групповой профиль \"Day\" н");
  User(L"disp3").Profil.clear();
  EXPECT_EQ(rules.Run(34045), After::kRebuild);
  EXPECT_EQ(User(L"disp1").Profiles()->m_children.size(), 1u);
  EXPECT_TRUE(User(L"disp1").IsModified());
}

TEST_F(TreeUsersTest, NewUsersJoinTheTableOnlyOnOk) {
  Click({kTUsers});
  // Counted before the cancelled window, to show that the record made for editing does not stay in
  // the table.
  const std::size_t before = table.Users.m_children.size();
  EXPECT_EQ(rules.Run(2784), After::kNothing);
  EXPECT_EQ(table.Users.m_children.size(), before);
  dialogs.editName = L"Петров";
  EXPECT_EQ(rules.Run(2784), After::kRebuild);
  ASSERT_NE(table.Users.FindByName(L"Петров"), nullptr);
  // The new user must point back to the list that holds it, besides being found there by name.
  EXPECT_EQ(table.Users.FindByName(L"Петров")->m_parent, &table.Users);
}
