#pragma once
// Integers read from XML attribute texts, converted as the platform's variant conversion to a
// 4-byte integer does, so that hand-edited files read as they did with the earlier console.
// Pure; any thread.
#include <cstdint>
#include <string_view>

// Codes of a failed text-to-number conversion, as the platform's variant conversion reports them.
inline constexpr std::uint32_t kDispTypeMismatch = 0x80020005u;
inline constexpr std::uint32_t kDispOverflow = 0x8002000Au;

namespace vexo {

// Blanks around, a sign, digits and a fraction rounded half to even; kDispTypeMismatch or
// kDispOverflow in *error otherwise (0 on success).
std::int32_t ParseVariantInt(std::wstring_view text, std::uint32_t* error);
std::uint32_t ParseVariantUInt(std::wstring_view text, std::uint32_t* error);
// The same of a UTF-8 text (an attribute's bytes), with the same results.
std::int32_t ParseVariantInt(std::string_view utf8, std::uint32_t* error);
std::uint32_t ParseVariantUInt(std::string_view utf8, std::uint32_t* error);

}  // namespace vexo
