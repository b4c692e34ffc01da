#pragma once
// Texts between the layer's wide strings and ODBC's 16-bit SQLWCHAR (UTF-16 under unixODBC).
#include <sql.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text/Text.h"

namespace sdb_detail {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));

inline std::u16string ToSql(std::wstring_view text) { return vexo::ToUtf16(text); }
inline SQLWCHAR* SqlPtr(std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }
// A zero-ended UTF-16 text of at most `units` units.
inline std::wstring FromSql(const SQLWCHAR* text, std::size_t units) {
  const auto* p = reinterpret_cast<const char16_t*>(text);
  std::size_t n = 0;
  while (n < units && p[n] != 0) ++n;
  return vexo::FromUtf16(std::u16string_view(p, n));
}

}  // namespace sdb_detail
