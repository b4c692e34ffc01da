// The texts of a document and its saves: indented or as it stands, in the encoding its declaration
// names.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <pugixml.hpp>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VEXO_XML_AVX2 1
#endif

#include "platform/files/AtomicFile.h"
#include "platform/text/Text.h"
#include "platform/xml/Xml.h"
#include "platform/xml/detail/XmlEncoding.h"
#include "platform/xml/detail/XmlReadBack.h"
#include "platform/xml/detail/XmlStorage.h"

namespace vexo {
namespace {

using detail::Encoding;
using detail::EncodingByName;

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// The SSE2 and scalar reading: eight bytes at a time up to the first above ASCII, and the two-byte
// characters of Cyrillic text without the general reading: most of a structure's text is one or
// the other.
bool ReadsBackNarrow(std::string_view t, std::size_t& i, std::size_t limit) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  const std::size_t n = t.size();
#if defined(__SSE2__)
  std::size_t plainUntil = 0;
#endif
  while (i < limit) {
#if defined(__SSE2__)
    // Sixteen bytes at a time while they hold only one- and two-byte characters, each lead byte
    // with its one continuation byte and no continuation byte without a lead before it.
    for (; i >= plainUntil && i + 16 <= n && i < limit;) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + i));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))) return false;
      const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
      if (high == 0) {
        i += 16;
        continue;
      }
      // As signed bytes: continuations 0x80 to 0xBF, leads of two-byte characters 0xC2 to 0xDF.
      const auto cont = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(-64))));
      const auto lead = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-63)), _mm_cmplt_epi8(v, _mm_set1_epi8(-32)))));
      if ((high & ~(cont | lead)) != 0 || cont != ((lead << 1) & 0xFFFFu)) {
        // The general reading takes these sixteen bytes: a text of longer characters would try
        // them again at every character.
        plainUntil = i + 16;
        break;
      }
      // A lead in the last byte is read again with its continuation.
      i += (lead & 0x8000u) ? 15 : 16;
    }
    if (i >= limit) break;
#endif
    if (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, t.data() + i, sizeof w);
      // Exact for the whole word, whatever its other bytes: no byte of a longer sequence is '\r'.
      const std::uint64_t cr = w ^ (kOnes * '\r');
      if ((cr - kOnes) & ~cr & kHighBits) return false;
      const std::uint64_t high = w & kHighBits;
      if (!high) {
        i += 8;
        continue;
      }
      // The first such byte in memory order.
      const int bit =
          std::endian::native == std::endian::little ? std::countr_zero(high) : std::countl_zero(high);
      i += static_cast<std::size_t>(bit) / 8;
      if (i >= limit) break;  // that character is read with the rest of the text
    }
    const auto b = static_cast<unsigned char>(t[i]);
    if (b < 0x80) {
      if (b == '\r') return false;
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (static_cast<unsigned char>(t[i + 1]) & 0xC0) == 0x80) {
      i += 2;
      continue;
    }
    if (!NextUtf8(t, i)) return false;
  }
  return true;
}

#if defined(VEXO_XML_AVX2)
// Thirty-two bytes a step, every byte judged by the three before it (the lookup validation of
// Keiser and Lemire): a lead without its continuations, a continuation without its lead, overlong
// forms, surrogates and values past U+10FFFF. Needs `i` >= 3; stops at a character's start, before
// any the last step may have cut, for the narrow reading to go on from.
__attribute__((target("avx2"))) bool ReadsBackWide(const char* t, std::size_t& i, std::size_t limit) {
  constexpr char kTooShort = 1 << 0, kTooLong = 1 << 1, kOverlong3 = 1 << 2, kTooLarge = 1 << 3,
                 kSurrogate = 1 << 4, kOverlong2 = 1 << 5, kTooLarge1000 = 1 << 6, kOverlong4 = 1 << 6;
  constexpr char kTwoConts = static_cast<char>(1 << 7);
  constexpr char kCarry = kTooShort | kTooLong | kTwoConts;
  // By the high and the low half of the byte before, and by the high half of the byte itself.
  static constexpr char kFirstHigh[16] = {kTooLong,
                                          kTooLong,
                                          kTooLong,
                                          kTooLong,
                                          kTooLong,
                                          kTooLong,
                                          kTooLong,
                                          kTooLong,
                                          kTwoConts,
                                          kTwoConts,
                                          kTwoConts,
                                          kTwoConts,
                                          kTooShort | kOverlong2,
                                          kTooShort,
                                          kTooShort | kOverlong3 | kSurrogate,
                                          kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
  static constexpr char kFirstLow[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                         kCarry | kOverlong2,
                                         kCarry,
                                         kCarry,
                                         kCarry | kTooLarge,
                                         kCarry | kTooLarge | kTooLarge1000,
                                         kCarry | kTooLarge | kTooLarge1000,
                                         kCarry | kTooLarge | kTooLarge1000,
                                         kCarry | kTooLarge | kTooLarge1000,
                                         kCarry | kTooLarge | kTooLarge1000,
                                         kCarry | kTooLarge | kTooLarge1000,
                                         kCarry | kTooLarge | kTooLarge1000,
                                         kCarry | kTooLarge | kTooLarge1000,
                                         kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
                                         kCarry | kTooLarge | kTooLarge1000,
                                         kCarry | kTooLarge | kTooLarge1000};
  static constexpr char kSecondHigh[16] = {
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort};
  // Each table in both halves: a byte shuffle looks up within its own half.
  const auto half = [](const char* v) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)); };
  const __m256i firstHigh = _mm256_broadcastsi128_si256(half(kFirstHigh));
  const __m256i firstLow = _mm256_broadcastsi128_si256(half(kFirstLow));
  const __m256i secondHigh = _mm256_broadcastsi128_si256(half(kSecondHigh));
  const __m256i nibble = _mm256_set1_epi8(0x0F), cr = _mm256_set1_epi8('\r');
  const __m256i thirdFrom = _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80));
  const __m256i fourthFrom = _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80));
  const __m256i high = _mm256_set1_epi8(static_cast<char>(0x80));
  const std::size_t from = i;
  __m256i error = _mm256_setzero_si256();
  for (; i + 32 <= limit; i += 32) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
    error = _mm256_or_si256(error, _mm256_cmpeq_epi8(in, cr));
    // ASCII after ASCII: no character is open.
    if (_mm256_movemask_epi8(in) == 0 && static_cast<signed char>(t[i - 1]) >= 0) continue;
    const __m256i prev1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i - 1));
    const __m256i prev2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i - 2));
    const __m256i prev3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i - 3));
    const __m256i special = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_shuffle_epi8(firstHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
            _mm256_shuffle_epi8(firstLow, _mm256_and_si256(prev1, nibble))),
        _mm256_shuffle_epi8(secondHigh, _mm256_and_si256(_mm256_srli_epi16(in, 4), nibble)));
    // A continuation after a continuation is right only as a third or fourth byte.
    const __m256i must23 = _mm256_and_si256(
        _mm256_or_si256(_mm256_subs_epu8(prev2, thirdFrom), _mm256_subs_epu8(prev3, fourthFrom)), high);
    error = _mm256_or_si256(error, _mm256_xor_si256(must23, special));
  }
  if (!_mm256_testz_si256(error, error)) return false;
  // A character the last step began and did not end is read again, with its continuations.
  for (std::size_t back = 1; i > from && back <= 3; ++back) {
    const auto b = static_cast<unsigned char>(t[i - back]);
    if (b < 0x80) break;
    if (b >= 0xC0) {
      const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      if (back < length) i -= back;
      break;
    }
  }
  return true;
}

bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

}  // namespace

namespace detail {

bool ReadsBackAsIs(std::string_view t, std::size_t& i, std::size_t limit, ReadBackStep step) {
#if defined(VEXO_XML_AVX2)
  if (step == ReadBackStep::Widest && HasAvx2()) {
    // The wide step judges each byte by the three before it.
    if (i < 3 && !ReadsBackNarrow(t, i, std::min<std::size_t>(limit, 3))) return false;
    if (i >= 3 && !ReadsBackWide(t.data(), i, std::min(limit, t.size()))) return false;
  }
#else
  (void)step;
#endif
  return ReadsBackNarrow(t, i, limit);
}

}  // namespace detail

namespace {

// The text with a line feed put between every ">" and a "<" that follows it, as it comes. Notes
// each "<?": an instruction, or those bytes in a comment or a CDATA section.
struct BreakingWriter : pugi::xml_writer {
  std::string out;
  bool instruction = false;
  bool openAtEnd = false;  // the last chunk ended in "<"
  // Whether the text up to `checked` reads back as it stands, read chunk by chunk while it is
  // still in the cache: a second pass over a park's text waited on memory.
  bool readsBack = true;
  std::size_t checked = 0;

  // The rest of the text; false when some of it does not read back.
  bool ReadsBack() {
    if (readsBack) readsBack = detail::ReadsBackAsIs(out, checked, out.size());
    return readsBack;
  }

  void write(const void* data, size_t size) override {
    Append(data, size);
    // A character may go on in the next chunk; one that starts this far from the end cannot.
    constexpr std::size_t kLongest = 4;
    if (readsBack && out.size() >= kLongest && checked < out.size() - kLongest)
      readsBack = detail::ReadsBackAsIs(out, checked, out.size() - (kLongest - 1));
  }

  void Append(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    const char* const end = p + size;
    if (openAtEnd && size > 0 && *p == '?') instruction = true;
    openAtEnd = false;
    while (p < end) {
      const auto* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
      // By length: the library's range form of append goes its general way round.
      if (!lt) {
        out.append(p, static_cast<std::size_t>(end - p));
        return;
      }
      out.append(p, static_cast<std::size_t>(lt - p));
      if (!out.empty() && out.back() == '>')
        out.append("\n<", 2);
      else
        out.push_back('<');
      if (lt + 1 == end)
        openAtEnd = true;
      else if (lt[1] == '?')
        instruction = true;
      p = lt + 1;
    }
  }
};

// Indentation stops growing at this depth: the indented text of a deep tree would grow with the
// square of its depth.
constexpr int kMaxIndent = 16;

// The levels of elements in the subtree, counted up to the limit.
int HeightUpTo(pugi::xml_node root, int limit) {
  int best = 0, depth = 0;
  for (pugi::xml_node n = root;;) {
    if (n.type() == pugi::node_element) best = std::max(best, depth + 1);
    if (best >= limit) return limit;
    if (n.first_child() && depth + 1 < limit) {
      n = n.first_child();
      ++depth;
      continue;
    }
    while (n != root && !n.next_sibling()) {
      n = n.parent();
      --depth;
    }
    if (n == root) return best;
    n = n.next_sibling();
  }
}

void PrintIndented(StringWriter& w, pugi::xml_node n, int depth) {
  if (depth + HeightUpTo(n, kMaxIndent + 1 - depth) <= kMaxIndent) {
    n.print(w, "\t", pugi::format_indent, pugi::encoding_utf8, static_cast<unsigned>(depth));
    return;
  }
  const bool text = std::any_of(n.begin(), n.end(), [](pugi::xml_node c) {
    return c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata;
  });
  if (depth >= kMaxIndent || text) {
    // Unindented from here on, each element still on a line of its own.
    w.out.append(static_cast<std::size_t>(std::min(depth, kMaxIndent)), '\t');
    n.print(w, "", pugi::format_indent, pugi::encoding_utf8);
    return;
  }
  // The start tag is the empty form of a copy without children, "<name attributes />".
  pugi::xml_document shallow;
  pugi::xml_node copy = shallow.append_child(n.name());
  for (pugi::xml_attribute a : n.attributes()) copy.append_attribute(a.name()).set_value(a.value());
  StringWriter tag;
  copy.print(tag, "", pugi::format_indent, pugi::encoding_utf8);
  const std::string_view empty = " />\n";
  if (!std::string_view(tag.out).ends_with(empty)) {  // not the form expected: plain, if wide
    n.print(w, "\t", pugi::format_indent, pugi::encoding_utf8, static_cast<unsigned>(depth));
    return;
  }
  w.out.append(static_cast<std::size_t>(depth), '\t');
  w.out.append(tag.out, 0, tag.out.size() - empty.size());
  w.out += ">\n";
  for (pugi::xml_node c : n.children()) PrintIndented(w, c, depth + 1);
  w.out.append(static_cast<std::size_t>(depth), '\t');
  w.out += "</";
  w.out += n.name();
  w.out += ">\n";
}

std::string SerializeUtf8(const XmlStorage& storage, XmlLayout layout) {
  StringWriter w;
  // Sized once from the text last read or written: a park's text would otherwise be copied at
  // every doubling of the string.
  w.out.reserve(storage.textSize + storage.textSize / 16 + 64);
  bool first = true;
  for (pugi::xml_node n = storage.SkipLimbo(storage.current->first_child()); n;
       n = storage.SkipLimbo(n.next_sibling())) {
    if (layout == XmlLayout::Raw) {
      if (!first) w.out += '\n';
      n.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    } else {
      PrintIndented(w, n, 0);
    }
    first = false;
  }
  storage.textSize = w.out.size();
  return std::move(w.out);
}

bool IsDeclaration(pugi::xml_node n) {
  return n.type() == pugi::node_pi && std::string_view(n.name()) == "xml";
}

// The encoding the first node declares, as a load of the saved text will read it; an "xml"
// instruction further down is no declaration and cannot be written.
std::optional<std::string> DeclaredEncoding(const XmlStorage& storage) {
  const pugi::xml_node first = storage.SkipLimbo(storage.current->first_child());
  for (pugi::xml_node n = first; n; n = storage.SkipLimbo(n.next_sibling()))
    if (n != first && IsDeclaration(n)) return std::nullopt;
  return IsDeclaration(first) ? detail::PseudoAttribute(first.value(), "encoding") : std::string();
}

// The first element name, attribute name or instruction target with a character that has no
// byte in Windows-1251: a character reference stands for a character only in text, not in a name.
std::optional<std::wstring> NameWithoutAnsiByte(const XmlStorage& storage) {
  const auto writable = [](const char* name) {
    const std::string_view utf8(name);
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      return true;
    const std::wstring wide = FromUtf8(utf8);
    return std::all_of(wide.begin(), wide.end(),
                       [](wchar_t c) { return detail::HasAnsiByte(static_cast<std::uint32_t>(c)); });
  };
  const pugi::xml_node top = *storage.current;
  for (pugi::xml_node n = storage.SkipLimbo(top.first_child()); n;) {
    if ((n.type() == pugi::node_element || n.type() == pugi::node_pi) && !writable(n.name()))
      return FromUtf8(n.name());
    if (n.type() == pugi::node_element)
      for (pugi::xml_attribute a : n.attributes())
        if (!writable(a.name())) return FromUtf8(a.name());
    // Depth first without recursion: the tree may be deep.
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && !n.next_sibling() && n.parent() != top) n = n.parent();
    n = n.parent() == top ? storage.SkipLimbo(n.next_sibling()) : n.next_sibling();
  }
  return std::nullopt;
}

// Whether the parser takes the declaration as the document's first node, data and all.
bool DeclarationReadsBack(std::string_view data) {
  if (data.find_first_of("<>") != std::string_view::npos) return false;
  std::string text = "<?xml";
  if (!data.empty()) (text += ' ') += data;
  text += "?><a/>";
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(
      text.data(), text.size(), detail::kParseOptions | pugi::parse_ws_pcdata, pugi::encoding_utf8);
  return parsed && doc.first_child().type() == pugi::node_declaration;
}

}  // namespace

std::wstring XmlDocument::Text(XmlLayout layout) const {
  if (IsNull()) return {};
  return FromUtf8(SerializeUtf8(*m_storage, layout));
}

std::string XmlDocument::TextUtf8(XmlLayout layout) const {
  if (IsNull()) return {};
  std::string text = SerializeUtf8(*m_storage, layout);
  // Bytes a value took in unchecked come out as the wide text shows them.
  if (!IsWellFormedUtf8(text)) text = ToUtf8(FromUtf8(text));
  return text;
}

std::optional<std::string> XmlDocument::TextUtf8BrokenBetweenTags(std::string_view declaration) const {
  if (IsNull()) return std::nullopt;
  const XmlStorage& storage = *m_storage;
  pugi::xml_node first = storage.SkipLimbo(storage.current->first_child());
  if (IsDeclaration(first)) {
    if (!DeclarationReadsBack(first.value())) return std::nullopt;
    first = storage.SkipLimbo(first.next_sibling());
  }
  // One document element and no instruction; anything else a load refuses or reads otherwise.
  int elements = 0;
  for (pugi::xml_node n = first; n; n = storage.SkipLimbo(n.next_sibling())) {
    if (n.type() == pugi::node_element)
      ++elements;
    else if (n.type() != pugi::node_comment)
      return std::nullopt;
  }
  if (elements != 1) return std::nullopt;
  BreakingWriter w;
  w.out.reserve(storage.textSize + storage.textSize / 16 + declaration.size() + 64);
  w.out += "<?xml";
  if (!declaration.empty()) (w.out += ' ') += declaration;
  w.out += "?>";
  for (pugi::xml_node n = first; n; n = storage.SkipLimbo(n.next_sibling())) {
    w.out += '\n';
    n.print(w, "", pugi::format_raw, pugi::encoding_utf8);
  }
  if (w.instruction || !w.ReadsBack()) return std::nullopt;
  storage.textSize = w.out.size();
  return std::move(w.out);
}

XmlResult XmlDocument::Save(const std::filesystem::path& path, XmlLayout layout, FileAccess access) const {
  if (IsNull()) return {xmlcode::kPointer, L"No document"};
  const std::optional<std::string> declared = DeclaredEncoding(*m_storage);
  if (!declared)
    return {xmlcode::kInvalidArg, L"The XML declaration is allowed only at the start of the document"};
  const std::string& encoding = *declared;
  std::string bytes;
  switch (EncodingByName(encoding)) {
    case Encoding::Utf8:
      bytes = SerializeUtf8(*m_storage, layout);
      break;
    case Encoding::Ansi:
      if (const auto name = NameWithoutAnsiByte(*m_storage))
        return {xmlcode::kInvalidArg, L"The name " + *name + L" cannot be written in " + FromUtf8(encoding)};
      bytes = detail::Utf8ToAnsiKeepingAll(SerializeUtf8(*m_storage, layout));
      break;
    case Encoding::Utf16:
      bytes = detail::Utf8ToUtf16Marked(SerializeUtf8(*m_storage, layout));
      break;
    case Encoding::Unsupported:
      return {xmlcode::kInvalidArg, L"Unsupported encoding " + FromUtf8(encoding)};
  }
  int error = 0;
  if (!WriteFileAtomically(path, bytes, &error, access))
    return {static_cast<std::uint32_t>(error ? error : EIO), L"Cannot write " + FromUtf8(path.string())};
  return {};
}

}  // namespace vexo
