#pragma once
// The installation-wide keys that every program of the system and its peers share. They live in
// the machine hive of the profile store (key "VEXO\Keys"), are read once per process on first use
// and never change afterwards; no key value is compiled into a program. Any thread may call these.
//
// Values under VEXO\Keys (binary values exactly 16 bytes):
//   SystemCipherKey     binary  key of the process-wide block cipher (V7 frames)
//   PhraseKey           binary  key under which CLinkKey::FromPhrase enciphers a pass phrase
//   DeriveStartValue    binary  starting value of DeriveKey2 and DeriveKey4
//   DefaultLinkKey      text    32 hexadecimal digits; the link key used for an all-zero key text
//   ConsoleSettingsKey  binary  the console's key for its enciphered connection settings
//   SerialLinkKey       binary  link key of the serial port link
//   CloudGuestValue     binary  the cloud status server's value of its guest account's key
// The first four are needed by every program; the last three only where used.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/link/crypto/Idea.h"

namespace vexo {
class ProfileStore;
}

using LinkKeyBytes = std::array<std::uint8_t, 16>;

namespace vexo {

inline constexpr wchar_t kKeysProfileKey[] = L"VEXO\\Keys";
inline constexpr wchar_t kSystemCipherKeyValue[] = L"SystemCipherKey";
inline constexpr wchar_t kPhraseKeyValue[] = L"PhraseKey";
inline constexpr wchar_t kDeriveStartValue[] = L"DeriveStartValue";
inline constexpr wchar_t kDefaultLinkKeyValue[] = L"DefaultLinkKey";
inline constexpr wchar_t kConsoleSettingsKeyValue[] = L"ConsoleSettingsKey";
inline constexpr wchar_t kSerialLinkKeyValue[] = L"SerialLinkKey";
inline constexpr wchar_t kCloudGuestValue[] = L"CloudGuestValue";

struct SystemKeys {
  LinkKeyBytes systemCipherKey{};
  LinkKeyBytes phraseKey{};
  LinkKeyBytes deriveStart{};
  LinkKeyBytes defaultLinkKey{};  // decoded from the 32-digit text
  std::optional<LinkKeyBytes> consoleSettingsKey;
  std::optional<LinkKeyBytes> serialLinkKey;
  std::optional<LinkKeyBytes> cloudGuestValue;
  IdeaSchedule systemCipher{};  // built from systemCipherKey
  IdeaSchedule phraseCipher{};  // built from phraseKey
};

// Reads and checks the settings from a store. Throws ErrorXML naming the value and the hive file
// when one of the four needed settings is missing or malformed, or when an optional one is
// present but malformed.
SystemKeys LoadSystemKeys(const ProfileStore& store);

// The process-wide settings from the machine hive, read on the first call. Throws ErrorXML as
// LoadSystemKeys does; a later call tries again.
const SystemKeys& GetSystemKeys();
// The reserved settings; ErrorXML when not configured.
const LinkKeyBytes& ConsoleSettingsKey();
const LinkKeyBytes& SerialLinkKey();
const LinkKeyBytes& CloudGuestValue();

}  // namespace vexo

// Builds the process-wide cipher from the system cipher key. Programs call it at start, before
// any link starts, so that a missing setting stops the start with its text; LinkCipher calls it
// itself when it was not called. Throws ErrorXML.
void InitLinkCipher();
// The process-wide key schedule, read-only; any thread.
const IdeaSchedule& LinkCipher();
