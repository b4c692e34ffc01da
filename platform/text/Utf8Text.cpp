/*
 * Stores text as UTF-8 bytes, in place when they fit in kInPlace and otherwise in a heap block,
 * with a tag byte in m_raw telling the states apart. Assign and AssignUtf8Aside make the bytes
 * well-formed before SetBytes or Adopt stores them, and the comparison with wide text depends on
 * that.
 */
#include "platform/text/Utf8Text.h"

#include <ostream>

#include "platform/text/Text.h"

namespace vexo {

Utf8Text& Utf8Text::operator=(Utf8Text&& other) noexcept {
  if (this != &other) {
    Release();
    std::memcpy(m_raw, other.m_raw, sizeof m_raw);
    // The raw bytes may hold a block pointer; marking the source empty leaves the block with one
    // owner.
    other.m_raw[kTag] = static_cast<char>(kEmpty);
  }
  return *this;
}

void Utf8Text::AssignUtf8Aside(std::string_view bytes) {
  if (IsWellFormedUtf8(bytes)) return SetBytes(bytes);
  // Decoding and encoding again turns bad sequences into U+FFFD.
  SetBytes(ToUtf8(FromUtf8(bytes)));
}

void Utf8Text::Assign(std::wstring_view text) {
  const std::size_t size = Utf8Size(text);
  if (size <= kInPlace) {
    char room[kInPlace];
    ToUtf8Into(text, room);
    return SetBytes({room, size});
  }
  char* block = new char[size];
  ToUtf8Into(text, block);
  Adopt(block, size);
}

void Utf8Text::SetBytes(std::string_view bytes) {
  // The bytes may be this text's own: the new state is made before the old is let go.
  if (bytes.size() <= kInPlace) {
    char room[kInPlace];
    std::memcpy(room, bytes.data(), bytes.size());
    Release();
    std::memcpy(m_raw, room, bytes.size());
    // The tag also carries the length. A text of exactly kInPlace bytes gets no tag written.
    if (bytes.size() < kInPlace) m_raw[kTag] = static_cast<char>(kEmpty + bytes.size());
    return;
  }
  char* block = new char[bytes.size()];
  std::memcpy(block, bytes.data(), bytes.size());
  Adopt(block, bytes.size());
}

void Utf8Text::Adopt(char* block, std::size_t size) noexcept {
  // Release must come before the copies below, which overwrite any old block pointer. This object
  // owns `block` from here on.
  Release();
  const auto n = static_cast<std::uint32_t>(size);
  std::memcpy(m_raw, &block, sizeof block);
  std::memcpy(m_raw + sizeof block, &n, sizeof n);
  m_raw[kTag] = static_cast<char>(kOnHeap);
}

std::wstring Utf8Text::Wide() const { return FromUtf8(Utf8()); }

bool operator==(const Utf8Text& a, std::wstring_view b) noexcept {
  const std::string_view bytes = a.Utf8();
  std::size_t at = 0;
  for (const wchar_t c : b) {
    if (at == bytes.size()) return false;
    // The bytes are well-formed: every step reads a character.
    if (NextUtf8(bytes, at) != static_cast<char32_t>(c)) return false;
  }
  // Bytes left over mean that this text is longer than b.
  return at == bytes.size();
}

std::wstring operator+(std::wstring_view a, const Utf8Text& b) {
  std::wstring out(a);
  out += b.Wide();
  return out;
}

std::wstring operator+(const Utf8Text& a, std::wstring_view b) {
  std::wstring out = a.Wide();
  out += b;
  return out;
}

void PrintTo(const Utf8Text& text, std::ostream* out) { *out << '"' << text.Utf8() << '"'; }

}  // namespace vexo
