/*
 * Loads the installation's keys from the profile store, checks their type and length, and builds
 * the two cipher schedules from them. GetSystemKeys keeps the result in a static that the other
 * accessors read, so every reference they return points into that one object. Missing needed keys
 * fail the load itself, while a missing optional key fails only the accessor that asks for it.
 */
#include "common/link/crypto/SystemKeys.h"

#include "common/link/crypto/LinkKey.h"
#include "common/link/errors/ErrorXML.h"
#include "platform/profile/Profile.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace vexo {
namespace {

// ERROR_FILE_NOT_FOUND and ERROR_INVALID_DATA, as the registry reads report them.
constexpr std::uint32_t kMissing = 2;
constexpr std::uint32_t kInvalid = 13;

// Builds the error without throwing it, so the throw stays visible at the caller. This overload
// takes a path for callers that have no open store.
ErrorXML SettingError(const std::filesystem::path& file, const wchar_t* name, const wchar_t* what,
                      std::uint32_t code) {
  return ErrorXML(Format(L"Ключ установки %s (раздел %s, файл %s) %s", name, kKeysProfileKey,
                         FromUtf8(file.string()), what),
                  code);
}

ErrorXML SettingError(const ProfileStore& store, const wchar_t* name, const wchar_t* what,
                      std::uint32_t code) {
  return SettingError(store.File(), name, what, code);
}

// `required` decides only what absence means; a value that is present but malformed throws in
// either case.
std::optional<LinkKeyBytes> ReadBinaryKey(const ProfileStore& store, const wchar_t* name, bool required) {
  const auto value = store.Get(kKeysProfileKey, name);
  if (!value) {
    if (required) throw SettingError(store, name, L"не задан", kMissing);
    return std::nullopt;
  }
  const auto* bytes = std::get_if<ProfileBytes>(&*value);
  // get_if gives null when the value is stored as another type, so a text of 16 characters is
  // refused too.
  if (!bytes || bytes->size() != 16)
    throw SettingError(store, name, L"должен быть двоичным значением из 16 байт", kInvalid);
  LinkKeyBytes key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

LinkKeyBytes ReadHexKey(const ProfileStore& store, const wchar_t* name) {
  const auto value = store.Get(kKeysProfileKey, name);
  if (!value) throw SettingError(store, name, L"не задан", kMissing);
  const auto* text = std::get_if<std::wstring>(&*value);
  // The check has to be strict here, because FromHexDigits would silently read a bad digit as 0.
  const bool hex =
      text && text->size() == 32 && text->find_first_not_of(L"0123456789abcdefABCDEF") == std::wstring::npos;
  if (!hex) throw SettingError(store, name, L"должен быть текстом из 32 шестнадцатеричных цифр", kInvalid);
  // FromHex will not do here: it asks GetSystemKeys for the default key, which would re-enter the
  // static's initialisation while this load is still running inside it.
  return CLinkKey::FromHexDigits(*text).m_key;
}

}  // namespace

SystemKeys LoadSystemKeys(const ProfileStore& store) {
  SystemKeys keys;
  // Dereferencing is sound because, with `required` true, ReadBinaryKey either returns a key or
  // throws. The reads run in order, so the first bad setting is the one reported.
  keys.systemCipherKey = *ReadBinaryKey(store, kSystemCipherKeyValue, true);
  keys.phraseKey = *ReadBinaryKey(store, kPhraseKeyValue, true);
  keys.deriveStart = *ReadBinaryKey(store, kDeriveStartValue, true);
  keys.defaultLinkKey = ReadHexKey(store, kDefaultLinkKeyValue);
  keys.consoleSettingsKey = ReadBinaryKey(store, kConsoleSettingsKeyValue, false);
  keys.serialLinkKey = ReadBinaryKey(store, kSerialLinkKeyValue, false);
  keys.cloudGuestValue = ReadBinaryKey(store, kCloudGuestValue, false);
  // The schedules are expanded once, after all the settings have passed, and are then only read.
  IdeaSetKey(keys.systemCipher, keys.systemCipherKey.data());
  IdeaSetKey(keys.phraseCipher, keys.phraseKey.data());
  return keys;
}

const SystemKeys& GetSystemKeys() {
  // A throwing initialiser leaves the static unset, so the next call reads the hive again.
  static const SystemKeys keys = LoadSystemKeys(ProfileStore::Open(Hive::Machine));
  return keys;
}

const LinkKeyBytes& ConsoleSettingsKey() {
  const SystemKeys& keys = GetSystemKeys();
  if (!keys.consoleSettingsKey)
    throw SettingError(ProfileStore::HivePath(Hive::Machine), kConsoleSettingsKeyValue, L"не задан",
                       kMissing);
  return *keys.consoleSettingsKey;
}

namespace {
// Takes the optional by reference and returns a reference into it, so the argument must outlive
// the call, as the members of the static do.
const LinkKeyBytes& Reserved(const std::optional<LinkKeyBytes>& key, const wchar_t* name) {
  if (!key) throw SettingError(ProfileStore::HivePath(Hive::Machine), name, L"не задан", kMissing);
  return *key;
}
}  // namespace

const LinkKeyBytes& SerialLinkKey() { return Reserved(GetSystemKeys().serialLinkKey, kSerialLinkKeyValue); }

const LinkKeyBytes& CloudGuestValue() { return Reserved(GetSystemKeys().cloudGuestValue, kCloudGuestValue); }

}  // namespace vexo

// Called for its effect alone: the first call loads the keys, or throws if they are unusable.
void InitLinkCipher() { (void)vexo::GetSystemKeys(); }

const IdeaSchedule& LinkCipher() { return vexo::GetSystemKeys().systemCipher; }
