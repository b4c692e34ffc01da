#pragma once
// A text kept as its UTF-8 bytes in sixteen bytes: up to fifteen bytes in place, a longer text in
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
  Utf8Text() noexcept { m_raw[kTag] = 0; }
  explicit Utf8Text(std::wstring_view text) : Utf8Text() { Assign(text); }
  Utf8Text(const Utf8Text& other) : Utf8Text() { SetBytes(other.Utf8()); }
  Utf8Text(Utf8Text&& other) noexcept {
    std::memcpy(m_raw, other.m_raw, sizeof m_raw);
    other.m_raw[kTag] = 0;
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
    if (bytes.size() <= kTag && !OnHeap() && IsPlain(bytes)) {
      std::memmove(m_raw, bytes.data(), bytes.size());  // the bytes may be this text's own
      m_raw[kTag] = static_cast<char>(bytes.size());
      return;
    }
    AssignUtf8Aside(bytes);
  }

  std::string_view Utf8() const noexcept {
    if (!OnHeap()) return {m_raw, static_cast<std::size_t>(m_raw[kTag])};
    return {HeapData(), HeapSize()};
  }
  std::wstring Wide() const;
  operator std::wstring() const { return Wide(); }  // NOLINT(google-explicit-constructor)
  bool empty() const noexcept { return m_raw[kTag] == 0; }
  void clear() noexcept {
    Release();
    m_raw[kTag] = 0;
  }

  friend bool operator==(const Utf8Text& a, const Utf8Text& b) noexcept { return a.Utf8() == b.Utf8(); }
  // Character by character, with no copy made.
  friend bool operator==(const Utf8Text& a, std::wstring_view b) noexcept;
  friend std::wstring operator+(std::wstring_view a, const Utf8Text& b);
  friend std::wstring operator+(const Utf8Text& a, std::wstring_view b);

 private:
  static constexpr std::size_t kTag = 15;      // the last byte: the size in place, or kOnHeap
  static constexpr char kOnHeap = char(0x80);  // a size in place is at most 15
  bool OnHeap() const noexcept { return m_raw[kTag] == kOnHeap; }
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
