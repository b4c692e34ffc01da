/*
 * Trims and compares texts one character at a time. Comparison folds case with fixed ranges for
 * Latin and Cyrillic letters, so it does not follow the program's locale.
 */
#include "update/service/lib/Texts.h"

#include <cwctype>

namespace vexo::renovo {

std::wstring TrimSpace(std::wstring_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::iswspace(static_cast<wint_t>(text[b]))) ++b;
  while (e > b && std::iswspace(static_cast<wint_t>(text[e - 1]))) --e;
  return std::wstring(text.substr(b, e - b));
}

namespace {

wchar_t Fold(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c + 32);
  // L'Я' (U+042F) plus 32 gives L'я' (U+044F); the next range lies 80 below its small letters, so
  // Ё (U+0401) becomes ё (U+0451).
  if (c >= L'\u0410' && c <= L'\u042F') return static_cast<wchar_t>(c + 32);  // А..Я
  if (c >= L'\u0400' && c <= L'\u040F') return static_cast<wchar_t>(c + 80);  // Ѐ..Џ, Ё among them
  return c;
}

}  // namespace

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

bool ContainsNoCase(std::wstring_view text, std::wstring_view part) {
  if (part.size() > text.size()) return false;
  // The bound is inclusive, so a part as long as the text is still tried at 0.
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at)
    if (EqualsNoCase(text.substr(at, part.size()), part)) return true;
  return false;
}

}  // namespace vexo::renovo
