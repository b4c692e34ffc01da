#pragma once
// What the password entry and the change-of-user dialogs do when confirmed, without the windows.
// GUI thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/users/UserBoxes.h"

namespace vexo {

class AppProfile;
struct UserList;

struct InpPasswEnv {
  const AppProfile* profile = nullptr;
  // The operator event of the attempt (record kind 3, no lift): the code and its text.
  std::function<void(std::uint32_t code, const std::wstring& text)> journal;
  UserBoxes* boxes = nullptr;
};

// Password modes.
inline constexpr int kPasswSettings = 0;
inline constexpr int kPasswOnLift = 1;

// The OK of the password entry: journals the attempt, then checks the entry against the mode's
// stored value; 1 on a match, 2 after the refusal message.
int InpPasswOnOK(int mode, const std::wstring& entry, const InpPasswEnv& env);

struct ChangeUserEnv {
  // The server's change of user (name, profile, password text, result); false when the request
  // failed (reported there).
  std::function<bool(const std::wstring&, const std::wstring&, const std::wstring&, std::uint32_t&)> change;
  std::wstring passwordPrefix;  // the root's, put before the entered password
  std::wstring profileName;
  UserBoxes* boxes = nullptr;
};

// The names the change of user offers: every remembered user but the current one (exact
// comparison), each once, in the list's order.
std::vector<std::wstring> ChangeUserNames(const std::vector<UserList>& lists, const std::wstring& current);

// "Сменить": true when the server accepted the user (the dialog ends with 1); otherwise the
// dialog stays, after a message unless the request itself failed.
bool ChangeUserOnOK(const std::wstring& name, const std::wstring& password, const ChangeUserEnv& env);

}  // namespace vexo
