#pragma once
// Setting one of the console's local passwords (settings mode, lift switch-on, service device):
// the rules of the new-password dialog over its two masked fields, and the way the operator
// reaches it, which asks the settings password first whenever one is set. The profile keeps only
// the stored form of the users' password entry (console/users/LocalPassw.h), a fresh salt every
// time; when no salt or hash can be made, or the profile cannot be written, nothing else is
// written in its place and the dialog stays open with the error. Qt-free; GUI thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/config/DialogExchange.h"

namespace vexo {

class AppProfile;

inline constexpr std::uint32_t kStrPasswMismatch = 33439;
inline constexpr std::uint32_t kStrPasswNotWritten = 49952;
inline constexpr std::uint32_t kStrPasswNoHash = 49953;

// The commands of the password pop-up and the mode each opens; -1 for any other command.
inline constexpr int kCmdChangePasswords = 32788;
inline constexpr int kCmdPasswSettings = 32789;
inline constexpr int kCmdPasswOnLift = 32790;
inline constexpr int kCmdPasswService = 32819;
int PasswModeOfCommand(int command);

// The dialog's title string of a mode: 0 settings, 1 lift switch-on, any other the service device.
std::uint32_t SetPasswTitleId(int mode);

class SetPasswLogic {
 public:
  static constexpr int kNew = 1041;
  static constexpr int kRepeat = 1043;
  // Makes the stored form of a password; none when it cannot.
  using MakeValue = std::function<std::optional<std::wstring>(std::wstring_view)>;

  // make: none for the users' own writer (PBKDF2, a new salt each call).
  SetPasswLogic(int mode, AppProfile& profile, MakeValue make = {});

  int Mode() const { return m_mode; }
  std::wstring Title() const;
  // Both fields start empty.
  void Init(DialogControls& controls);
  // "Сохранить": true when the password was stored (the dialog ends with OK); otherwise the dialog
  // stays with both texts after a message.
  bool OnOk(DialogControls& controls, DialogBoxes& boxes);

 private:
  int m_mode;
  AppProfile& m_profile;
  MakeValue m_make;
};

// The steps of "Смена паролей...", each answered by the window or by a test.
struct PasswordChangeSteps {
  // The password entry for the settings mode; true when it accepted the entry.
  std::function<bool()> askSettingsPassword;
  // The pop-up of the three commands; the chosen one, or 0 when the operator chose none.
  std::function<int()> choose;
  // Runs the chosen command.
  std::function<void(int command)> run;
};

// "Смена паролей...": whoever may replace the settings password must know it, so while the value
// the settings entry checks holds a set password, the entry is asked first; a profile without
// one (or with a value of a foreign form, which matches nothing) has nothing to protect and the
// pop-up opens at once. False when nothing ran.
bool ChangePasswords(const AppProfile& profile, const PasswordChangeSteps& steps);

}  // namespace vexo
