#include "update/service/lib/Language.h"

#include <variant>

#include "platform/profile/Profile.h"
#include "platform/text/Text.h"
#include "update/service/lib/Texts.h"

namespace vexo::renovo {
namespace {

constexpr wchar_t kKey[] = L"VEXO";
constexpr wchar_t kValue[] = L"Language";
// The reading room of one value: its name and its data.
constexpr std::size_t kNameMax = 79;
constexpr std::size_t kDataMaxBytes = 160;

// A value's data as the bytes the registry would hold and their text up to the first zero.
struct Data {
  std::size_t bytes = 0;
  std::wstring text;
};

Data DataOf(const ProfileValue& value) {
  Data data;
  std::u16string units;
  if (const auto* text = std::get_if<std::wstring>(&value)) {
    units = ToUtf16(*text);
    data.bytes = 2 * (units.size() + 1);  // with its closing zero
  } else {
    // The type is not looked at: any data reads as UTF-16 units.
    ProfileBytes raw;
    if (const auto* n = std::get_if<std::uint32_t>(&value))
      for (int i = 0; i < 4; ++i) raw.push_back(static_cast<std::uint8_t>(*n >> (8 * i)));
    else
      raw = std::get<ProfileBytes>(value);
    data.bytes = raw.size();
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) units += char16_t(raw[i] | (raw[i + 1] << 8));
  }
  if (const auto zero = units.find(u'\0'); zero != units.npos) units.resize(zero);
  data.text = FromUtf16(units);
  return data;
}

}  // namespace

bool ReadLanguage(std::wstring& language) {
  const ProfileStore store = ProfileStore::Open(Hive::Machine);
  for (const std::wstring& name : store.ValueNames(kKey)) {
    const auto value = store.Get(kKey, name);
    if (!value) return false;
    const Data data = DataOf(*value);
    if (name.size() > kNameMax || data.bytes > kDataMaxBytes) return false;
    if (EqualsNoCaseAscii(name, kValue)) {
      language = TrimSpace(data.text);
      return true;
    }
  }
  return false;
}

bool WriteLanguage(std::wstring_view language) {
  ProfileStore store = ProfileStore::Open(Hive::Machine);
  return store.SetText(kKey, kValue, language);
}

bool NotifyService(std::wstring_view program, std::wstring_view message) {
  return program.empty() && message.empty();
}

}  // namespace vexo::renovo
