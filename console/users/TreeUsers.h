#pragma once
// The users and rights administration tree without its widgets: what its items are (texts,
// pictures, what each holds), which kind an item is by its path, which menu each kind offers and
// what every command of those menus changes in the users document. Every change is written into
// the record (fields, element, modified flag); nothing is sent from here. Qt-free; GUI thread.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/users/LiftAccess.h"
#include "console/users/UserBoxes.h"

class CAlertLift;
class CAlertMsg;
class CGroupDisp;
class CLiftB;
class CNodeB;
class CRootB;
class CRootP;
class CTabUserDisp;
class CUserDisp;

namespace vexo::treeusers {

using Masks = std::array<std::uint32_t, 23>;

// What an item holds: a record of the users document, or a small number (the top items 1 to 3,
// a user's "Профили" 3, a right code).
struct ItemData {
  CNodeB* node = nullptr;
  int code = 0;
  static ItemData Code(int code) { return {nullptr, code}; }
  static ItemData Of(CNodeB* node) { return {node, 0}; }
  // The record's type; 0 for a number.
  int Type() const;
  bool operator==(const ItemData&) const = default;
};

enum Kind : int {
  kNone = 0,
  kUsers = 1,
  kUser = 2,
  kUserGroup = 3,
  kUserGroupRight = 4,
  kGroups = 5,
  kGroup = 6,
  kGroupUser = 7,
  kGroupUserRight = 8,
  kCommonProfiles = 10,
  kCommonProfile = 11,
  kUserProfiles = 12,
  kUserProfile = 13,
  kUserAlerts = 14,
  kAlert = 15,
  kAlertLift = 16,
  kAlertGroup = 17,
};

// The pictures, by their icon numbers.
enum Icon : int {
  kIconUser = 148,
  kIconUserChainAccess = 13153,
  kIconAdmin = 163,
  kIconBlocked = 169,
  kIconRefParams = 254,
  kIconGroup = 161,
  kIconGroupChain = 13151,
  kIconUsers = 13149,
  kIconGroups = 13150,
  kIconRight = 162,
  kIconRightChain = 13152,
  kIconProfile = 182,
  kIconAlerts = 190,
  kIconAlert = 189,
  kIconAlertUnfit = 194,
  kIconAlertServer = 195,
  kIconAlertInherited = 196,
  kIconAlertLift = 138,
};

// The menu pictures.
enum Bitmap : int { kBmpNone = 0, kBmpRemove = 172, kBmpAdd = 173, kBmpChange = 174, kBmpView = 175 };

struct Item {
  std::wstring text;
  int image = 0;
  ItemData data;
  std::vector<Item> children;
};

// The objects on an item's path.
struct Found {
  CUserDisp* user = nullptr;
  CGroupDisp* group = nullptr;
  int right = 0;
  CRootP* profile = nullptr;
  CAlertMsg* alert = nullptr;
  CAlertLift* source = nullptr;
  bool operator==(const Found&) const = default;
};

struct Classified {
  int kind = kNone;
  Found found;
};

// The path's item data from the top-level item down to the item itself.
Classified Classify(const std::vector<ItemData>& path);

// Index path of the item of that kind whose path holds the objects (first match at each level),
// or none. The top items are found by their data.
std::optional<std::vector<int>> FindItem(const std::vector<Item>& tops, int kind, const Found& found);

// The whole tree from the document: "Общие профили" (when there are common profiles),
// "Пользователи", "Группы лифтов", the groups in the sort mode (0 by number, 1 by name). The
// structure gives the lift sources their addresses; none: no lift source is shown.
std::vector<Item> BuildTree(const CTabUserDisp& table, const CRootB* structure, int sortMode);
// The children of "Группы лифтов" in the sort mode.
void SortGroups(std::vector<Item>& groups, int sortMode);
// The ordinal order of the tree's sorted insertion: UTF-16 code units, after equal texts.
void InsertSorted(std::vector<Item>& items, Item item);

// A user's text under "Пользователи", and an alert's text with its check of the lift sources.
std::wstring UserItemText(const CUserDisp& user);
std::wstring AlertItemText(const CAlertMsg& alert, bool* unfit = nullptr);
// Whether a user up the source chain (not the user itself) holds the right on the group.
bool ChainGrants(const CUserDisp& user, int code, int groupNumber);

struct MenuEntry {
  int command = 0;  // 0: a separator
  std::wstring text;
  int bitmap = kBmpNone;
  bool operator==(const MenuEntry&) const = default;
};

// The state the menu depends on beyond the objects.
struct MenuContext {
  int image = 0;             // the right-clicked item's picture
  bool hasChildren = false;  // the right-clicked item has children
  int sortMode = 0;
};
// The popup menu of a kind; empty for kinds without one.
std::vector<MenuEntry> MenuFor(const CTabUserDisp& table, const Classified& item, const MenuContext& context);

// The dialogs the commands open; each answers what the operator chose.
class TreeUsersDialogs {
 public:
  virtual ~TreeUsersDialogs() = default;
  // The user editor; true on OK.
  virtual bool EditUser(CUserDisp& user, bool existing) = 0;
  // The groups chooser offering the groups not in granted; the chosen mask on OK.
  virtual std::optional<std::uint32_t> AddGroups(std::uint32_t granted, const std::wstring& caption) = 0;
  virtual std::optional<Masks> AddRights(std::uint32_t groupMask, const Masks& masks) = 0;
  // The users chooser for the group; true on OK (the chosen users carry the just-added mark).
  virtual bool AddUsers(int groupNumber) = 0;
  virtual CUserDisp* SelectSource(CUserDisp& user) = 0;
  virtual std::optional<std::wstring> SelectDefaultProfile(CUserDisp& user) = 0;
  // The user's lift view; the lift double-clicked in it, or null.
  virtual CLiftB* UserLifts(CUserDisp& user, access::UserLiftsMode mode, const access::Chosen& chosen) = 0;
  // The notification window on the alert; true when it ended with OK.
  virtual bool Notify(CAlertMsg& alert, bool existing, bool readOnly) = 0;
  virtual bool GroupName(CGroupDisp& group) = 0;
  virtual bool RightUsers(CGroupDisp& group) = 0;
  virtual bool RightGroups(CUserDisp& user) = 0;
  virtual void GroupStruct(CGroupDisp& group, bool members) = 0;
  virtual void Beep() = 0;
};

enum class After { kNothing, kRebuild, kResort };

// The tree's state (the last right-clicked item's kind and objects, the group sort mode) and its
// commands.
class TreeUsersRules {
 public:
  TreeUsersRules(CTabUserDisp& table, CRootB* structure, TreeUsersDialogs& dialogs, UserBoxes& boxes)
      : m_table(table), m_structure(structure), m_dialogs(dialogs), m_boxes(boxes) {}

  // A right click: the item's path and picture become the current kind and objects.
  void SetCurrent(const std::vector<ItemData>& path, int image);
  const Classified& Current() const { return m_current; }
  int CurrentImage() const { return m_image; }
  int SortMode() const { return m_sortMode; }
  std::vector<Item> Build() const { return BuildTree(m_table, m_structure, m_sortMode); }
  std::vector<MenuEntry> Menu(bool hasChildren) const;

  // A command of the menus, on the current objects.
  After Run(int command);

 private:
  void ReselectParent();
  After ConfirmThen(const std::wstring& question, bool reselect, const std::function<void()>& change);
  After OnDeleteUser();
  After OnAddRights(std::uint32_t groupMask);
  After OnAddRightsForGroupUsers();
  After OnMakeHeir();
  After OnMakeIndependent();
  After OnDeleteCommonProfile();
  After OnDeleteUserProfile();
  After OnNewAlert();
  After OnDeleteAlert();
  After OnAddAlertLift();
  After OnAddAlertGroups();
  After OnDeleteAlertLift();
  After OnViewLifts(int command);

  CTabUserDisp& m_table;
  CRootB* m_structure;
  TreeUsersDialogs& m_dialogs;
  UserBoxes& m_boxes;
  std::vector<ItemData> m_path;
  Classified m_current;
  int m_image = 0;
  int m_sortMode = 0;
};

// The closing pass of the window: every user takes its source's key and rights, or loses a stale
// key, in table order.
void ApplySources(CTabUserDisp& table);

}  // namespace vexo::treeusers
