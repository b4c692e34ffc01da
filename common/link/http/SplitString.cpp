/*
 * One template does the splitting for narrow and wide text alike; the two public overloads only
 * fix the character type.
 */
#include "common/link/http/SplitString.h"

namespace {

template <typename Char>
std::size_t Split(std::basic_string_view<Char> text, std::basic_string_view<Char> separator,
                  std::vector<std::basic_string<Char>>& out) {
  out.clear();
  if (text.empty()) return 0;
  // An empty separator would be found at every position without moving `from` on, so the loop
  // below would never end.
  if (separator.empty()) {
    out.emplace_back(text);
    return 1;
  }
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(separator, from);
    if (at == text.npos) break;
    out.emplace_back(text.substr(from, at - from));
    // Skips the whole separator, so matches never overlap.
    from = at + separator.size();
  }
  out.emplace_back(text.substr(from));
  return out.size();
}

}  // namespace

std::size_t SplitString(std::string_view text, std::string_view separator, std::vector<std::string>& out) {
  return Split(text, separator, out);
}

std::size_t SplitString(std::wstring_view text, std::wstring_view separator, std::vector<std::wstring>& out) {
  return Split(text, separator, out);
}
