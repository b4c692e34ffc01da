/*
 * Turns a program's section into a key and reads or writes one text there through a store made for
 * that call. Section View of program Zarvo is the key VEXO\Zarvo\View.
 */
#include "platform/profile/AppProfile.h"

namespace vexo {

std::wstring AppProfile::SectionKey(std::wstring_view section) const {
  std::wstring key = L"VEXO\\" + m_program;
  key += L'\\';
  key += section;
  return key;
}

std::wstring AppProfile::GetProfileString(std::wstring_view section, std::wstring_view entry,
                                          std::wstring_view fallback) const {
  const ProfileStore store(m_file, FileAccess::OwnerOnly);
  // An entry stored as empty text is present, so the fallback does not replace it.
  return store.GetText(SectionKey(section), entry).value_or(std::wstring(fallback));
}

bool AppProfile::WriteProfileString(std::wstring_view section, std::wstring_view entry,
                                    std::wstring_view text) {
  ProfileStore store(m_file, FileAccess::OwnerOnly);
  return store.SetText(SectionKey(section), entry, text);
}

}  // namespace vexo
