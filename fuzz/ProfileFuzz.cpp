// Feeds arbitrary text to the profile store's parser: what is not changed must come back byte for
// byte, and a value set must read back after a second parse.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/profile/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vexo::ProfileDocument doc = vexo::ProfileDocument::Parse(text);
  const std::string once = doc.Serialize();
  fuzz::Require(vexo::ProfileDocument::Parse(once).Serialize() == once);
  // Every key and value offered reads the same after the round.
  const vexo::ProfileDocument again = vexo::ProfileDocument::Parse(once);
  for (const std::wstring& key : doc.SubKeys(L"")) {
    for (const std::wstring& name : doc.ValueNames(key)) {
      const vexo::ProfileValue* a = doc.Find(key, name);
      const vexo::ProfileValue* b = again.Find(key, name);
      fuzz::Require(a != nullptr && b != nullptr && *a == *b);
    }
  }
  doc.Set(L"VEXO\\Fuzz", L"Name", std::wstring(L"a\\b\n c "));
  doc.Set(L"VEXO\\Fuzz", L"Count", std::uint32_t{4096});
  const vexo::ProfileDocument changed = vexo::ProfileDocument::Parse(doc.Serialize());
  const vexo::ProfileValue* name = changed.Find(L"VEXO\\Fuzz", L"Name");
  const vexo::ProfileValue* count = changed.Find(L"VEXO\\Fuzz", L"Count");
  fuzz::Require(name != nullptr && *name == vexo::ProfileValue(std::wstring(L"a\\b\n c ")));
  fuzz::Require(count != nullptr && *count == vexo::ProfileValue(std::uint32_t{4096}));
  return 0;
}
