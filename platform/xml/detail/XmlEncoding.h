#pragma once
// The encodings of the XML files: the name a declaration gives, the bytes of a file read as UTF-8
// by its byte order mark or its declaration, and the UTF-8 text written as Windows-1251 or UTF-16.
// Windows-1251 goes by tables made once from the text conversions, so that the files read and
// write exactly as those conversions do.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/xml/detail/XmlStorage.h"

namespace vexo::detail {

// The value of name="..." (or '...') in a declaration's data; empty when absent.
std::string PseudoAttribute(std::string_view data, std::string_view name);

enum class Encoding { Utf8, Ansi, Utf16, Unsupported };

Encoding EncodingByName(std::string_view name);

// How a file's bytes were read, so that the parsed declaration can be checked against it.
enum class ReadAs { Utf8Mark, Utf16Mark, Utf8, Ansi };

// The file's bytes as UTF-8, by its byte order mark or its declaration; nothing for an encoding
// the save could not write again. UTF-8 and ASCII stay in the read block, to be parsed there.
std::optional<OwnedText> DecodeFile(OwnedText bytes, std::string& encodingName, ReadAs& readAs);

// Whether Windows-1251 has a byte for the character.
bool HasAnsiByte(std::uint32_t c);
// UTF-8 to Windows-1251; a character without a byte there becomes a character reference.
std::string Utf8ToAnsiKeepingAll(std::string_view utf8);
// UTF-8 to UTF-16 little-endian bytes after their byte order mark.
std::string Utf8ToUtf16Marked(std::string_view utf8);

}  // namespace vexo::detail
