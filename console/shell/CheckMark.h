#pragma once
// The text of a set flag in the console's lists: the heavy check mark, or "X" in plain-mark mode
// (CZarvoApp::m_bPlainMarks) for fonts without the glyph. Any thread.
#include <string_view>

namespace vexo {

inline constexpr std::wstring_view kCheckMark = L"\u2714";
inline constexpr std::wstring_view kPlainCheckMark = L"X";

constexpr std::wstring_view CheckMark(bool plainMarks) { return plainMarks ? kPlainCheckMark : kCheckMark; }

}  // namespace vexo
