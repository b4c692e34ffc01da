/*
 * Holds the decisions behind two dialogs: checking a local password entry, and asking the server
 * to change the user. Both take their surroundings as an env structure whose callbacks and
 * pointers may be unset; a missing message box just means silence, while a missing profile or
 * change callback means refusal.
 */
#include "console/users/PasswEntry.h"

#include <algorithm>

#include "common/link/errors/ErrorXML.h"
#include "console/model/ListDisp.h"
#include "console/users/LocalPassw.h"

namespace vexo {

namespace {
constexpr std::uint32_t kStrWrongPassw = 33391;
constexpr std::uint32_t kEventSettings = 22, kEventOnLift = 23;
constexpr std::uint32_t kStrEventSettings = 42039, kStrEventOnLift = 42040;
constexpr std::uint32_t kStrNoName = 34059, kStrNoPassword = 34060;
constexpr std::uint32_t kStrFirstRefusal = 34061, kStrOtherRefusal = 34066;
}  // namespace

int InpPasswOnOK(int mode, const std::wstring& entry, const InpPasswEnv& env) {
  // Without a profile the stored value is empty, which matches nothing, so the entry is refused
  // but still journalled.
  const std::wstring stored = env.profile ? passw::StoredValue(*env.profile, mode) : std::wstring();
  // Every attempt is journalled, the refused ones too.
  if (env.journal) {
    if (mode == kPasswOnLift)
      env.journal(kEventOnLift, StrFromRes(kStrEventOnLift));
    else
      env.journal(kEventSettings, StrFromRes(kStrEventSettings));
  }
  if (passw::Matches(entry, stored)) return 1;
  if (env.boxes) env.boxes->Message(StrFromRes(kStrWrongPassw), UserBoxIcon::kNone);
  return 2;
}

// The search covers the names gathered so far from all lists, so a name in two lists stays at its
// first place: lists (a, b) and (a, c) with current b give a, c.
std::vector<std::wstring> ChangeUserNames(const std::vector<UserList>& lists, const std::wstring& current) {
  std::vector<std::wstring> names;
  for (const UserList& list : lists)
    for (const std::wstring& user : list.Users)
      if (user != current && std::find(names.begin(), names.end(), user) == names.end())
        names.push_back(user);
  return names;
}

bool ChangeUserOnOK(const std::wstring& name, const std::wstring& password, const ChangeUserEnv& env) {
  const auto say = [&](std::uint32_t id) {
    if (env.boxes) env.boxes->Message(StrFromRes(id), UserBoxIcon::kNone);
  };
  if (name.empty()) {
    say(kStrNoName);
    return false;
  }
  // Tests the entry itself, before the prefix is added; a non-empty prefix would otherwise hide an
  // empty password.
  if (password.empty()) {
    say(kStrNoPassword);
    return false;
  }
  std::uint32_t result = 0;
  // A failed request leaves without a message here, because the callback has already reported it.
  if (!env.change || !env.change(name, env.profileName, env.passwordPrefix + password, result)) return false;
  if (result == 0) return true;
  // Results 1 to 5 have texts of their own, 34061 to 34065; a larger one gets the common text
  // 34066.
  say(result <= 5 ? kStrFirstRefusal + result - 1 : kStrOtherRefusal);
  return false;
}

}  // namespace vexo
