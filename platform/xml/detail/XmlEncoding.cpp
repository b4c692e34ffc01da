#include "platform/xml/detail/XmlEncoding.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace vexo::detail {
namespace {

std::string Utf16Bytes(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  }
  return ToUtf8(FromUtf16(units));
}

// Windows-1251 and UTF-8 by tables made once from the text conversions, so that a file's bytes
// go straight from one to the other and read and write exactly as those conversions do.
struct AnsiTables {
  std::array<std::string, 256> utf8;  // each byte's character
  std::vector<std::pair<std::uint32_t, char>>
      characters;                           // the characters above ASCII that have a byte, sorted
  std::array<std::int16_t, 0x800> twoByte;  // U+0080..U+07FF: the byte, or -1
  // Each byte's UTF-8 packed first byte lowest, its length in the top byte: the file's text is
  // converted without reaching into a string per byte.
  std::array<std::uint32_t, 256> packed;

  AnsiTables() {
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const std::wstring c = FromAnsi(std::string_view(&byte, 1));
      utf8[static_cast<std::size_t>(b)] = ToUtf8(c);
      // A character that comes back as itself has a byte; so has the control character that a
      // byte the code page leaves undefined (0x98) reads as, so that the byte is written back.
      if (b >= 0x80 &&
          (ToAnsi(c) == std::string_view(&byte, 1) || c == std::wstring(1, static_cast<wchar_t>(b))))
        characters.emplace_back(static_cast<std::uint32_t>(c[0]), byte);
    }
    for (std::size_t b = 0; b < 256; ++b) {
      std::uint32_t p = static_cast<std::uint32_t>(utf8[b].size()) << 24;
      for (std::size_t k = 0; k < utf8[b].size() && k < 3; ++k)
        p |= static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[b][k])) << (8 * k);
      packed[b] = p;
    }
    std::sort(characters.begin(), characters.end());
    twoByte.fill(-1);
    for (const auto& [c, byte] : characters)
      if (c < twoByte.size()) twoByte[c] = static_cast<unsigned char>(byte);
  }
  static const AnsiTables& Get() {
    static const AnsiTables tables;
    return tables;
  }
};

// Eight bytes at a time while they are ASCII, as most of a structure file's markup is. A text
// of ASCII alone is its own UTF-8 and is kept where it lies.
OwnedText AnsiToUtf8(OwnedText text) {
  const std::string_view bytes = text.View();
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  const std::array<std::uint32_t, 256>& packed = AnsiTables::Get().packed;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  const auto word = [in](std::size_t at) {
    std::uint64_t w;
    std::memcpy(&w, in + at, sizeof w);
    return w;
  };
  // Every high byte takes two bytes or three; a letter (0xC0 to 0xFF: bits 7 and 6 set) takes two,
  // so a word whose high bytes are all letters is counted without looking at each.
  const auto extra = [&packed](unsigned char b) { return b < 0x80 ? 0 : (packed[b] >> 24) - 1; };
  std::size_t size = n, i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t w = word(i), high = w & kHighBits;
    if (!high) continue;
    if ((high & (w << 1)) == high)
      size += static_cast<std::size_t>(((high >> 7) * 0x0101010101010101ull) >> 56);  // bytes set
    else
      for (std::size_t k = i; k < i + 8; ++k) size += extra(in[k]);
  }
  for (; i < n; ++i) size += extra(in[i]);
  if (size == n) return text;
  OwnedText out(size);
  char* at = out.Data();
  // Three bytes stored whatever the length: the last character's spare byte falls on the NUL's
  // place, which is put back after.
  const auto put = [&at, &packed](unsigned char b) {
    if (b < 0x80) {
      *at++ = static_cast<char>(b);
      return;
    }
    const std::uint32_t p = packed[b];
    at[0] = static_cast<char>(p);
    at[1] = static_cast<char>(p >> 8);
    at[2] = static_cast<char>(p >> 16);
    at += p >> 24;
  };
  for (i = 0; i + 8 <= n; i += 8) {
    if (word(i) & kHighBits) {
      for (std::size_t k = i; k < i + 8; ++k) put(in[k]);
    } else {
      std::memcpy(at, in + i, 8);
      at += 8;
    }
  }
  for (; i < n; ++i) put(in[i]);
  assert(at == out.Data() + size);
  out.Data()[size] = '\0';
  return out;
}

// Whether the text opens with an XML declaration: "<?xml" (any case, as the parser takes it)
// followed by white space or the end of the instruction.
bool OpensWithDeclaration(std::string_view text) {
  if (text.size() < 6 || !text.starts_with("<?")) return false;
  if (!EqualsNoCaseAscii(FromUtf8(text.substr(2, 3)), L"xml")) return false;
  return IsXmlSpace(text[5]) || text[5] == '?';
}

// Windows-1251 bytes of a character above ASCII, or its character reference.
void AppendAnsi(std::string& out, std::uint32_t c) {
  const auto& characters = AnsiTables::Get().characters;
  const auto it = std::lower_bound(characters.begin(), characters.end(), c,
                                   [](const auto& entry, std::uint32_t key) { return entry.first < key; });
  if (it != characters.end() && it->first == c)
    out += it->second;
  else
    out += ToUtf8(Format(L"&#%u;", c));
}

}  // namespace

std::string PseudoAttribute(std::string_view data, std::string_view name) {
  for (std::size_t at = data.find(name); at != std::string_view::npos; at = data.find(name, at + 1)) {
    if (at > 0 && !IsXmlSpace(data[at - 1])) continue;
    std::size_t i = at + name.size();
    while (i < data.size() && IsXmlSpace(data[i])) ++i;
    if (i >= data.size() || data[i] != '=') continue;
    ++i;
    while (i < data.size() && IsXmlSpace(data[i])) ++i;
    if (i >= data.size() || (data[i] != '"' && data[i] != '\'')) continue;
    const char quote = data[i];
    const std::size_t end = data.find(quote, i + 1);
    if (end == std::string_view::npos) return {};
    return std::string(data.substr(i + 1, end - i - 1));
  }
  return {};
}

Encoding EncodingByName(std::string_view name) {
  const std::wstring upper = ToUpperAscii(FromUtf8(name));
  if (upper.empty() || upper == L"UTF-8" || upper == L"US-ASCII") return Encoding::Utf8;
  if (upper == L"WINDOWS-1251" || upper == L"CP1251") return Encoding::Ansi;
  if (upper == L"UTF-16") return Encoding::Utf16;
  return Encoding::Unsupported;
}

std::optional<OwnedText> DecodeFile(OwnedText bytes, std::string& encodingName, ReadAs& readAs) {
  std::string_view text = bytes.View();
  std::string wide;  // UTF-16 read as UTF-8
  if (text.starts_with("\xEF\xBB\xBF")) {
    readAs = ReadAs::Utf8Mark;
    text = text.substr(3);
  } else if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    readAs = ReadAs::Utf16Mark;
    wide = Utf16Bytes(text.substr(2), text[0] == '\xFE');
    text = wide;
  } else {
    readAs = ReadAs::Utf8;
  }
  if (OpensWithDeclaration(text)) {
    const auto end = text.find("?>");
    encodingName = PseudoAttribute(text.substr(5, end == std::string_view::npos ? 0 : end - 5), "encoding");
  }
  const Encoding encoding = EncodingByName(encodingName);
  if (encoding == Encoding::Unsupported) return std::nullopt;
  if (readAs == ReadAs::Utf8 && encoding == Encoding::Ansi) {
    readAs = ReadAs::Ansi;
    return AnsiToUtf8(std::move(bytes));
  }
  // Declared UTF-16 but written without a mark: the declaration was wrong.
  if (readAs == ReadAs::Utf16Mark) return OwnedText::Copy(text);
  if (readAs == ReadAs::Utf8Mark) bytes.DropFront(3);
  return bytes;
}

bool HasAnsiByte(std::uint32_t c) {
  const auto& characters = AnsiTables::Get().characters;
  return c < 0x80 || std::binary_search(characters.begin(), characters.end(), std::pair{c, '\0'},
                                        [](const auto& a, const auto& b) { return a.first < b.first; });
}

// ASCII bytes stand for themselves, in stretches; the rest is read one character at a time, bytes
// that are no character as the replacement character the wide text shows for them.
std::string Utf8ToAnsiKeepingAll(std::string_view utf8) {
  const auto& twoByte = AnsiTables::Get().twoByte;
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t ascii = i;
    while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
    if (ascii > i) {
      out.append(utf8.substr(i, ascii - i));
      i = ascii;
      continue;
    }
    const std::uint32_t c = NextUtf8(utf8, i).value_or(0xFFFD);
    // The letters (below U+0800) by their table, the rest by a search.
    if (c < twoByte.size() && twoByte[c] >= 0)
      out += static_cast<char>(twoByte[c]);
    else
      AppendAnsi(out, c);
  }
  return out;
}

std::string Utf8ToUtf16Marked(std::string_view utf8) {
  std::string bytes = "\xFF\xFE";
  for (char16_t u : ToUtf16(FromUtf8(utf8))) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

}  // namespace vexo::detail
