/*
 * Picks the character set for a font face and flattens a styled document into one string for
 * searching its text or measuring emptiness.
 */
#include "printforms/text/StyledText.h"

#include <cwctype>

int CharsetForFace(const std::wstring& face) {
  static const std::wstring kSymbolFace = L"wingdings";
  if (face.size() != kSymbolFace.size()) return kCyrillicCharset;
  // Case is ignored, so "WINGDINGS" gives the symbol set.
  for (std::size_t i = 0; i < face.size(); ++i)
    if (static_cast<wchar_t>(std::towlower(face[i])) != kSymbolFace[i]) return kCyrillicCharset;
  return kSymbolCharset;
}

std::wstring StyledDoc::PlainText() const {
  std::wstring text;
  for (std::size_t p = 0; p < paras.size(); ++p) {
    if (p > 0) text += L'\r';
    for (const auto& run : paras[p].runs) text += run.object ? std::wstring(1, L'\uFFFC') : run.text;
  }
  return text;
}
