#pragma once
// What the group, right, user and profile choosers offer and what their confirmation does to
// the users document. Only groups numbered 1 to 32 can be chosen. Qt-free; GUI thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CTabUserDisp;
class CUserDisp;
class CGroupDisp;

namespace vexo::choose {

using Masks = std::array<std::uint32_t, 23>;

// "Name Comm".
std::wstring GroupText(const CGroupDisp& group);
// For 1 to 32 the first group of the table with that number, skipping the numbers whose bit is
// in the mask left out.
std::vector<CGroupDisp*> GroupChoices(const CTabUserDisp& table, std::uint32_t leaveOut = 0);
// The bits of the checked groups.
std::uint32_t GroupMask(const std::vector<const CGroupDisp*>& checked);

// Codes 1 to 22 whose mask does not already hold every bit of the group mask.
std::vector<int> RightChoices(std::uint32_t groupMask, const Masks& masks);
// The group mask in every checked code's mask; none when no right is checked.
std::optional<Masks> RightsChosen(std::uint32_t groupMask, const std::vector<int>& checkedCodes);

// Every user but the administrators; for a group 1 to 32 also none that has access to it on its
// own or through its source chain. Sorted by name. Clears every user's just-added mark.
std::vector<CUserDisp*> UserChoices(const CTabUserDisp& table, int groupNumber);
// Each checked user gets access to the group, the just-added mark and the modified flag, and is
// rewritten. Whether any was checked.
bool AddUsers(const std::vector<CUserDisp*>& checked, int groupNumber);

// The profile names for the user's default: with a source, the user's and its chain's own
// profiles once each; without, the common ones (all of them) and then its own not yet listed.
// Names are compared without regard to the case of Latin and Cyrillic letters.
std::vector<std::wstring> ProfileChoices(const CTabUserDisp& table, const CUserDisp& user);

// The users that may become the edited user's source: not itself, none that takes its rights
// from it, no administrator, none without a database key.
std::vector<CUserDisp*> SourceChoices(const CTabUserDisp& table, const CUserDisp& edited);

}  // namespace vexo::choose
