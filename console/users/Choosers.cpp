/*
 * Builds the lists that the user table's selection dialogs offer, and turns what was checked back
 * into masks or changed users. A group number from 1 to 32 stands for one bit of a mask, and a
 * right's code indexes Masks, whose entries hold the groups having that right. The lists of groups
 * and users point at the table's own nodes, so they are usable only while those nodes exist.
 * UserChoices and AddUsers also work together through m_justAdded, which the first clears and the
 * second sets.
 */
#include "console/users/Choosers.h"

#include <algorithm>

#include "console/users/LiftAccess.h"
#include "console/users/TabUserDisp.h"

namespace vexo::choose {

std::wstring GroupText(const CGroupDisp& group) { return group.Name + L" " + group.Comm; }

// Walking the numbers instead of the nodes sorts the result by group number. If two groups share a
// number, the first in the table is taken.
std::vector<CGroupDisp*> GroupChoices(const CTabUserDisp& table, std::uint32_t leaveOut) {
  std::vector<CGroupDisp*> groups;
  for (int number = 1; number <= 32; ++number) {
    if (leaveOut & *access::GroupBit(number)) continue;
    for (CNodeB* n : table.Groups.m_children)
      if (auto* g = dynamic_cast<CGroupDisp*>(n); g && g->Number == number) {
        groups.push_back(g);
        break;
      }
  }
  return groups;
}

// A group whose number has no bit adds nothing to the mask.
std::uint32_t GroupMask(const std::vector<const CGroupDisp*>& checked) {
  std::uint32_t mask = 0;
  for (const CGroupDisp* g : checked) mask |= access::GroupBit(g->Number).value_or(0);
  return mask;
}

// A right is offered as long as at least one of the groups lacks it. With groups 1 and 2 (mask 3),
// an entry of 1 is still offered and an entry of 3 is not. An empty group mask offers nothing.
std::vector<int> RightChoices(std::uint32_t groupMask, const Masks& masks) {
  std::vector<int> codes;
  for (int code = 1; code < 23; ++code)
    if ((masks[code] & groupMask) != groupMask) codes.push_back(code);
  return codes;
}

// Gives nullopt when no valid code was checked or the group mask is empty, so a caller can tell
// that there is nothing to apply.
std::optional<Masks> RightsChosen(std::uint32_t groupMask, const std::vector<int>& checkedCodes) {
  Masks result{};
  bool any = false;
  for (int code : checkedCodes) {
    if (code < 1 || code > 22) continue;
    result[code] |= groupMask;
    any = any || result[code] != 0;
  }
  if (!any) return std::nullopt;
  return result;
}

std::vector<CUserDisp*> UserChoices(const CTabUserDisp& table, int groupNumber) {
  const auto bit = access::GroupBit(groupNumber);
  std::vector<CUserDisp*> users;
  for (CNodeB* n : table.Users.m_children) {
    auto* u = dynamic_cast<CUserDisp*>(n);
    if (!u) continue;
    // Cleared before any filter, so marks from an earlier AddUsers also vanish from users that are
    // not listed.
    u->m_justAdded = false;
    if (u->Flags & Journal::UserA::kAdministrator) continue;
    // Leaves out users who already have right 0 for the group, whether by their own mask or
    // through their source.
    if (bit && ((u->Access[0] & *bit) || (u->m_pSrc && u->m_pSrc->HasRight(0, groupNumber)))) continue;
    users.push_back(u);
  }
  // A stable sort keeps users with equal names in table order.
  std::stable_sort(users.begin(), users.end(),
                   [](const CUserDisp* a, const CUserDisp* b) { return CompareUtf16(a->Name, b->Name) < 0; });
  return users;
}

bool AddUsers(const std::vector<CUserDisp*>& checked, int groupNumber) {
  const std::uint32_t bit = access::GroupBit(groupNumber).value_or(0);
  for (CUserDisp* u : checked) {
    u->m_justAdded = true;
    u->Access[0] |= bit;
    u->m_modified = true;
    u->XMLSave();
  }
  return !checked.empty();
}

namespace {

// Lowers Latin A to Z and the Cyrillic capitals without depending on the locale. The block at
// 0x400 lies 0x50 below its small letters, so 0x401 becomes 0x451; the main alphabet is only 0x20
// apart.
wchar_t Fold(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c + 32);
  if (c >= 0x410 && c <= 0x42F) return static_cast<wchar_t>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<wchar_t>(c + 0x50);
  return c;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return Fold(x) == Fold(y); });
}

// With once set, a name already collected is skipped regardless of case, so the first spelling
// wins.
void AddNames(const CProfilesP* list, std::vector<std::wstring>& names, bool once) {
  if (!list) return;
  for (const CNodeB* p : list->m_children) {
    if (!dynamic_cast<const CRootP*>(p)) continue;
    if (once &&
        std::any_of(names.begin(), names.end(), [&](const std::wstring& n) { return SameName(n, p->Name); }))
      continue;
    names.push_back(p->Name);
  }
}

}  // namespace

std::vector<std::wstring> ProfileChoices(const CTabUserDisp& table, const CUserDisp& user) {
  std::vector<std::wstring> names;
  if (user.m_pSrc) {
    // Starts with the user's own profiles and follows the sources upwards; the table's common
    // profiles are not offered here. The loop ends only if the chain has no cycle.
    for (const CUserDisp* u = &user; u; u = u->m_pSrc) AddNames(u->Profiles(), names, true);
  } else {
    AddNames(table.Profiles(), names, false);
    AddNames(user.Profiles(), names, true);
  }
  return names;
}

std::vector<CUserDisp*> SourceChoices(const CTabUserDisp& table, const CUserDisp& edited) {
  std::vector<CUserDisp*> users;
  for (CNodeB* n : table.Users.m_children) {
    auto* u = dynamic_cast<CUserDisp*>(n);
    // Users that already draw on the edited one are left out: if B has A as its source, offering B
    // to A would close a circle.
    if (!u || u == &edited || u->IsInSourceChain(&edited)) continue;
    if ((u->Flags & Journal::UserA::kAdministrator) || u->IdDB == 0) continue;
    users.push_back(u);
  }
  return users;
}

}  // namespace vexo::choose
