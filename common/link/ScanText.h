#pragma once
// Numbers in settings texts, read as scanf reads "%d<sep>%d<sep>...": white space before each
// number, a sign, values wrapping at 32 bits, reading stops at the first piece that does not fit.
// Pure; any thread; nothing fails.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Fills out from the start and returns how many numbers were read; the rest of out is untouched.
std::size_t ScanSeparatedInts(std::wstring_view text, wchar_t separator, std::span<std::int32_t> out);
