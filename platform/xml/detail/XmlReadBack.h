#pragma once
// Whether a load gives a document's text back as it stands, read in pieces as the text grows.
#include <cstddef>
#include <string_view>

namespace vexo::detail {

// The widest step this machine takes, or the SSE2 one every x86-64 machine has, which a test
// compares with it.
enum class ReadBackStep { Widest, Sse2 };

// Whether every sequence is a character (as IsWellFormedUtf8) and no carriage return stands, which
// a load turns into a line feed. The characters that start before `limit` are read, from `i` (a
// character's start) on, and `i` is left past the last one.
bool ReadsBackAsIs(std::string_view t, std::size_t& i, std::size_t limit,
                   ReadBackStep step = ReadBackStep::Widest);

}  // namespace vexo::detail
