#pragma once
// A text kept as its UTF-8 bytes in sixteen bytes: up to sixteen bytes in place, a longer text in
// a block of its own. A park holds tens of thousands of lifts with a dozen short texts each; as
// wide strings each took 32 bytes and a heap block of four bytes a character, and every load
// converted them all.
//
// It reads as a wide text wherever one is asked for (std::wstring, Format's %s, a comparison).
// Its bytes are always well-formed: bytes that are not are taken as FromUtf8 reads them, and a
// wide text's unpaired surrogates become U+FFFD, as ToUtf8 writes them. Not thread-safe; a copy
// per thread.
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

namespace vexo {

class Utf8Text {
 public:
  Utf8Text() noexcept { m_raw[kTag] = static_cast<char>(kEmpty); }
  explicit Utf8Text(std::wstring_view text) : Utf8Text() { Assign(text); }
  Utf8Text(const Utf8Text& other) : Utf8Text() { SetBytes(other.Utf8()); }
  Utf8Text(Utf8Text&& other) noexcept {
    std::memcpy(m_raw, other.m_raw, sizeof m_raw);
    other.m_raw[kTag] = static_cast<char>(kEmpty);
  }
  Utf8Text& operator=(const Utf8Text& other) {
    if (this != &other) SetBytes(other.Utf8());
    return *this;
  }
  Utf8Text& operator=(Utf8Text&& other) noexcept;
  ~Utf8Text() { Release(); }

  Utf8Text& operator=(std::wstring_view text) {
    Assign(text);
    return *this;
  }
  // A short text of ASCII and two-byte characters (a park's usual) is taken here, inline.
  void AssignUtf8(std::string_view bytes) {
    if (bytes.size() <= kInPlace && !OnHeap() && IsPlain(bytes)) {
      std::memmove(m_raw, bytes.data(), bytes.size());  // the bytes may be this text's own
      if (bytes.size() < kInPlace) m_raw[kTag] = static_cast<char>(kEmpty + bytes.size());
      return;
    }
    AssignUtf8Aside(bytes);
  }

  std::string_view Utf8() const noexcept {
    const auto tag = static_cast<unsigned char>(m_raw[kTag]);
    if (tag < kEmpty) return {m_raw, kInPlace};
    if (tag != kOnHeap) return {m_raw, static_cast<std::size_t>(tag - kEmpty)};
    return {HeapData(), HeapSize()};
  }
  std::wstring Wide() const;
  operator std::wstring() const { return Wide(); }  // NOLINT(google-explicit-constructor)
  bool empty() const noexcept { return static_cast<unsigned char>(m_raw[kTag]) == kEmpty; }
  void clear() noexcept {
    Release();
    m_raw[kTag] = static_cast<char>(kEmpty);
  }

  friend bool operator==(const Utf8Text& a, const Utf8Text& b) noexcept { return a.Utf8() == b.Utf8(); }
  // Character by character, with no copy made.
  friend bool operator==(const Utf8Text& a, std::wstring_view b) noexcept;
  friend std::wstring operator+(std::wstring_view a, const Utf8Text& b);
  friend std::wstring operator+(const Utf8Text& a, std::wstring_view b);

 private:
  // The last byte tells the form. Well-formed UTF-8 never ends in a byte from 0xC0 up, so such a
  // byte there is a tag: kEmpty plus a size under sixteen, or kOnHeap. Any other byte is the last
  // of sixteen in place.
  static constexpr std::size_t kInPlace = 16;
  static constexpr std::size_t kTag = 15;
  static constexpr unsigned char kEmpty = 0xC0;
  static constexpr unsigned char kOnHeap = 0xFF;
  bool OnHeap() const noexcept { return static_cast<unsigned char>(m_raw[kTag]) == kOnHeap; }
  char* HeapData() const noexcept {
    char* p;
    std::memcpy(&p, m_raw, sizeof p);
    return p;
  }
  std::uint32_t HeapSize() const noexcept {
    std::uint32_t n;
    std::memcpy(&n, m_raw + sizeof(char*), sizeof n);
    return n;
  }
  void Release() noexcept {
    if (OnHeap()) delete[] HeapData();
  }
  // Only ASCII and well-formed two-byte characters, which need no further check.
  static bool IsPlain(std::string_view bytes) noexcept {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b < 0x80) continue;
      if (b < 0xC2 || b > 0xDF || ++i == bytes.size() ||
          (static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80)
        return false;
    }
    return true;
  }
  void AssignUtf8Aside(std::string_view bytes);
  void Assign(std::wstring_view text);
  // Well-formed bytes, which may be this text's own.
  void SetBytes(std::string_view bytes);
  // The block of the text's bytes in place of what it held.
  void Adopt(char* block, std::size_t size) noexcept;

  alignas(char*) char m_raw[16];
};

// How a test failure shows the text.
void PrintTo(const Utf8Text& text, std::ostream* out);

}  // namespace vexo
