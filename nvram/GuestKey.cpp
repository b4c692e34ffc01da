/*
 * Derives the key in a single DeriveKey4 call in which only the guest value varies.
 */
#include "nvram/GuestKey.h"

#include "common/link/crypto/Digest.h"
#include "common/link/crypto/LinkKey.h"

namespace vexo::nvram {

LinkKeyBytes GuestKey(const LinkKeyBytes& guestValue) {
  LinkKeyBytes key{};
  DeriveKey4(key, L"", L"Guest", Md5Hex(L""), L"", guestValue);
  return key;
}

}  // namespace vexo::nvram
