#pragma once
// The key of the cloud link's guest account: the user "Guest" with an empty password, derived
// from the installation's guest value (CloudGuestValue beside the other keys of the machine
// hive), which the cloud status server holds too. Any thread.
#include "common/link/crypto/SystemKeys.h"

namespace vexo::nvram {

LinkKeyBytes GuestKey(const LinkKeyBytes& guestValue);

}  // namespace vexo::nvram
