#pragma once
// The users document that the dispatch server keeps and an administrator's console edits: users
// with their rights, source users, alert subscriptions and personal placement profiles, the lift
// groups, and the common profiles, one XML document whose root element is "Protect". Each node
// reads and writes only its own element's attributes; element names are compared without regard
// to the case of A to Z. The table lives on the tree's thread (start-up, then the GUI thread) and
// has no lock. A malformed attribute aborts a load with ErrorXML and what was read so far stays.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/model/NodeB.h"
#include "console/model/RootB.h"
#include "console/model/UsersTable.h"
#include "console/users/Profiles.h"
#include "console/users/UserRecords.h"

class CTabUserDisp;
class CUserDisp;
class CUserDispTab;

class CAlertLift : public Journal::AlertLiftA, public CNodeTreeB {
 public:
  static constexpr std::wstring_view kTag = L"AlertLift";
  explicit CAlertLift(CNodeB* parent) : CNodeTreeB(parent) {}
  std::int32_t GetType() const override { return kTypeAlertLift; }
  void XMLLoad(const vexo::XmlNode& node) override;
  void XMLSave() override;
};

class CTabAlertMsg;

class CAlertMsg : public Journal::AlertMsgA, public CNodeTreeB {
 public:
  static constexpr std::wstring_view kTag = L"AlertMsg";
  explicit CAlertMsg(CTabAlertMsg* table);
  std::int32_t GetType() const override { return kTypeAlertMsg; }
  // Its numbers and texts, then the "AlertLift" children.
  void XMLLoad(const vexo::XmlNode& node) override;
  void XMLSave() override;
  // A new subscription's elements: the user's "TabAlertMsg" when it has none yet, then the own
  // "AlertMsg" in it, each filled. ErrorXML 41078 or 41081 when one cannot be made or appended.
  void XMLCreate();

  CTabAlertMsg* m_pTab;  // not owning
};

// A user's alert subscriptions (children: CAlertMsg).
class CTabAlertMsg : public CNodeTreeB {
 public:
  static constexpr std::wstring_view kTag = L"TabAlertMsg";
  explicit CTabAlertMsg(CUserDisp* user);
  std::int32_t GetType() const override { return kTypeTabAlertMsg; }
  // Adds the "AlertMsg" children; a second element's entries join the first's.
  void XMLLoad(const vexo::XmlNode& node) override;
  void XMLSave() override;

  CUserDisp* m_pUser;  // not owning
};

class CUserDisp : public Journal::UserA, public CNodeTreeB {
 public:
  static constexpr std::wstring_view kTag = L"User";
  explicit CUserDisp(CUserDispTab* owner);
  std::int32_t GetType() const override { return kTypeUserDisp; }
  // The attributes, then the "PROFILES" and "TabAlertMsg" children.
  void XMLLoad(const vexo::XmlNode& node) override;
  // The attributes only.
  void XMLSave() override;
  // A new user's "User" element appended to the users table's, then filled. ErrorXML 41078 or
  // 41081 when it cannot be made or appended.
  void XMLCreate();
  // The own flag, the alerts' or the profile lists'.
  bool IsModified() const override;
  void ClearModified() override;

  // Names from the topmost source user down to this one, joined by "\".
  std::wstring GetPathName() const;
  // GetPathName and the comment in brackets when there is one.
  std::wstring GetDisplayPath() const;
  // From the topmost source down: each user's comment, or its name; joined by blanks.
  std::wstring GetChainTitle() const;
  // Whether the user is met following the source links from this one (itself not tested); a
  // null user is not, except for ReachesInSourceChain, for which the chain's end counts.
  bool IsInSourceChain(const CUserDisp* user) const;
  bool ReachesInSourceChain(const CUserDisp* user) const;
  // No user of the table takes its rights from this one.
  bool HasNoHeirs() const;
  // This user or one up its chain has an alert subscription.
  bool HasAlertsInChain() const;

  // Right code 0 to 22 on group 1 to 32, by the own mask or up the source chain; false outside.
  bool HasRight(int code, int groupNumber) const;
  // The chain's masks from the topmost user down, then the own ones, ORed into the array.
  void CollectInheritedAccess(std::array<std::uint32_t, kRights>& masks) const;
  // The source pointer into the record: its key and its chain's masks, then the element
  // rewritten; without a source a set key is cleared and written. Sets no modified flag.
  void ApplySource();
  // The first "PROFILES" list, or null.
  CProfilesP* Profiles() const { return FirstProfiles(*this); }

  CTabAlertMsg TabAlertMsg;
  CUserDispTab* m_pTab;         // not owning
  CUserDisp* m_pSrc = nullptr;  // the source user, not owning
  bool m_justAdded = false;     // run time: given access to a group by the users chooser
};

class CGroupDisp : public Journal::GroupUserA, public CNodeTreeB {
 public:
  static constexpr std::wstring_view kTag = L"Group";
  explicit CGroupDisp(class CGroupDispTab* owner);
  std::int32_t GetType() const override { return kTypeGroupDisp; }
  void XMLLoad(const vexo::XmlNode& node) override;
  void XMLSave() override;

  CGroupDispTab* m_pTab;  // not owning
};

// The users (children: CUserDisp, users without a source first after a load).
class CUserDispTab : public CNodeTreeB {
 public:
  static constexpr std::wstring_view kTag = L"TabUserDisp";
  explicit CUserDispTab(CTabUserDisp* table);
  std::int32_t GetType() const override { return kTypeUserDispTab; }
  // The "User" children, their sources resolved, sorted by their depth in the source chains.
  void XMLLoad(const vexo::XmlNode& node) override;
  void XMLSave() override;
  // The first user whose name equals the text without regard to the case of A to Z.
  CUserDisp* FindByName(std::wstring_view name) const;
  void DeleteUsers();

  CTabUserDisp* m_pTab;  // not owning

 private:
  void ResolveSources();
};

// The lift groups (children: CGroupDisp, by Number).
class CGroupDispTab : public CNodeTreeB {
 public:
  static constexpr std::wstring_view kTag = L"TabGroupDisp";
  explicit CGroupDispTab(CTabUserDisp* table);
  std::int32_t GetType() const override { return kTypeGroupDispTab; }
  void XMLLoad(const vexo::XmlNode& node) override;
  void XMLSave() override;
  void DeleteGroups();

  CTabUserDisp* m_pTab;  // not owning
};

// The document (children: the common "PROFILES" lists) with its users and groups.
class CTabUserDisp : public CRootB, public IUsersTable {
 public:
  static constexpr std::wstring_view kTag = L"Protect";

  CTabUserDisp();
  ~CTabUserDisp() override;
  std::int32_t GetType() const override { return kTypeTabUserDisp; }

  // IUsersTable
  void Clear() override;
  // "TabUserDisp", "TabGroupDisp" and "PROFILES" children; others are skipped.
  void XMLLoad(const vexo::XmlNode& node) override;
  void XMLSave() override;
  // The own flag, the users' or the groups'; the common profiles are not asked.
  bool IsModified() const override;
  void ClearModified() override;
  vexo::XmlDocument& Document() override { return m_document; }
  // The text parsed into a new document; then the content cleared and the first "Protect"
  // element loaded. A text without one leaves the table empty.
  void LoadXMLText(std::wstring_view text) override;
  // Over the first profile list of the table and of each user.
  void RemovePunctFromProfiles(std::int32_t idPunct) override;
  void RemoveLiftFromPunct(std::int32_t idPunct, const GuidBytes& guid) override;

  CProfilesP* Profiles() const { return FirstProfiles(*this); }

  CUserDispTab Users;
  CGroupDispTab Groups;
};

// The table the console root holds. Its reports (a source link that would close a cycle) go to
// the log function; none: nowhere.
class CTabUserDispCfg : public CTabUserDisp {
 public:
  using Log = std::function<void(const std::wstring&)>;
  explicit CTabUserDispCfg(Log log = {}) : m_log(std::move(log)) {}
  void Message(const std::wstring& text, bool) override {
    if (m_log) m_log(text);
  }
  void MessageF(const std::wstring& text, std::uint32_t, bool show) override { Message(text, show); }

 private:
  Log m_log;
};

// The ASCII-case rule of the document's names: A to Z without regard to case, all else exact.
bool NamesEqualNoCase(std::wstring_view a, std::wstring_view b);
