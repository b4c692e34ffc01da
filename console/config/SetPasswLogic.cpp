/*
 * Checks and stores a new local password and guards the way to that dialog. A menu command maps to
 * a mode, and the mode selects both the title and the profile key written. OnOk passes through
 * comparison, making the stored form and writing, and stops with a message at the first step that
 * fails, so the profile is not touched before the last one.
 */
#include "console/config/SetPasswLogic.h"

#include "console/users/LocalPassw.h"
#include "platform/profile/AppProfile.h"

namespace vexo {

int PasswModeOfCommand(int command) {
  switch (command) {
    case kCmdPasswSettings:
      return 0;
    case kCmdPasswOnLift:
      return 1;
    case kCmdPasswService:
      return 2;
    default:
      return -1;
  }
}

std::uint32_t SetPasswTitleId(int mode) {
  switch (mode) {
    case 0:
      return 33440;
    case 1:
      return 33441;
    default:
      return 33442;
  }
}

SetPasswLogic::SetPasswLogic(int mode, AppProfile& profile, MakeValue make)
    : m_mode(mode), m_profile(profile), m_make(std::move(make)) {
  // An empty maker is replaced here, which lets OnOk call m_make without a check.
  if (!m_make) m_make = [](std::wstring_view password) { return passw::MakePasswValue(password); };
}

std::wstring SetPasswLogic::Title() const { return ConfigString(SetPasswTitleId(m_mode)); }

void SetPasswLogic::Init(DialogControls& controls) {
  std::wstring empty;
  DialogExchange dx(controls, false);
  dx.Text(kNew, empty);
  dx.Text(kRepeat, empty);
  controls.Focus(kNew);
}

bool SetPasswLogic::OnOk(DialogControls& controls, DialogBoxes& boxes) {
  std::wstring password, repeat;
  DialogExchange dx(controls, true);
  dx.Text(kNew, password);
  dx.Text(kRepeat, repeat);
  // Letter case counts: the entry compares the typed text as it is.
  if (password != repeat) {
    boxes.Message(ConfigString(kStrPasswMismatch), BoxIcon::None);
    return false;
  }
  const std::optional<std::wstring> value = m_make(password);
  // The maker can be supplied from outside, so its result must also have the stored form; any
  // other text is refused before it reaches the profile.
  if (!value || !passw::IsStoredForm(*value)) {
    boxes.Message(ConfigString(kStrPasswNoHash), BoxIcon::Exclamation);
    return false;
  }
  if (!m_profile.WriteProfileString(passw::kSection, passw::KeyOfMode(m_mode), *value)) {
    boxes.Message(ConfigString(kStrPasswNotWritten), BoxIcon::Exclamation);
    return false;
  }
  return true;
}

bool ChangePasswords(const AppProfile& profile, const PasswordChangeSteps& steps) {
  // With a settings password stored, a missing askSettingsPassword step counts as a refusal.
  if (passw::IsStoredForm(passw::StoredValue(profile, 0)) &&
      !(steps.askSettingsPassword && steps.askSettingsPassword()))
    return false;
  // Without a choose step the command is 0, which maps to mode -1 and ends the same way as a
  // cancelled pop-up.
  const int command = steps.choose ? steps.choose() : 0;
  if (PasswModeOfCommand(command) < 0) return false;
  if (steps.run) steps.run(command);
  return true;
}

}  // namespace vexo
