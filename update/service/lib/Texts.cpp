#include "update/service/lib/Texts.h"

#include <cwctype>

namespace vexo::renovo {

std::wstring TrimSpace(std::wstring_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::iswspace(static_cast<wint_t>(text[b]))) ++b;
  while (e > b && std::iswspace(static_cast<wint_t>(text[e - 1]))) --e;
  return std::wstring(text.substr(b, e - b));
}

}  // namespace vexo::renovo
