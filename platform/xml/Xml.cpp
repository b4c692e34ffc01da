#include "platform/xml/Xml.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "platform/files/AtomicFile.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace vexo {

// The storage of one document. pugixml frees a node as soon as it leaves its tree, while handles
// of the object tree outlive that; so nothing is ever freed here before the storage itself:
// removed and created-but-unplaced nodes wait under a hidden top-level element ("limbo"), and the
// trees that a load replaced are kept whole.
struct XmlStorage {
  std::unique_ptr<pugi::xml_document> current;
  std::vector<std::unique_ptr<pugi::xml_document>> retired;
  std::vector<pugi::xml_node_struct*> limbos;
  bool preserveWhiteSpace = false;
  // Bytes of the text last loaded or written: a writer reserves that much instead of growing.
  mutable std::size_t textSize = 0;

  XmlStorage() : current(std::make_unique<pugi::xml_document>()) { AddLimbo(); }

  void AddLimbo() { limbos.push_back(current->append_child(pugi::node_element).internal_object()); }
  pugi::xml_node Limbo() const { return pugi::xml_node(limbos.back()); }
  bool IsLimbo(pugi::xml_node n) const {
    return n && std::find(limbos.begin(), limbos.end(), n.internal_object()) != limbos.end();
  }
  bool InCurrent(pugi::xml_node n) const { return n.root() == *current; }
  pugi::xml_node SkipLimbo(pugi::xml_node n) const {
    while (n && IsLimbo(n)) n = n.next_sibling();
    return n;
  }
  void Replace(std::unique_ptr<pugi::xml_document> doc) {
    retired.push_back(std::move(current));
    current = std::move(doc);
    AddLimbo();
  }
};

namespace {

constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_pi | pugi::parse_comments;

pugi::xml_node Raw(pugi::xml_node_struct* n) { return pugi::xml_node(n); }

bool IsNameStart(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || c == L':' || c >= 0x80;
}

bool IsXmlName(std::wstring_view name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(), [](wchar_t c) {
    return IsNameStart(c) || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.';
  });
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The value of name="..." (or '...') in a declaration's data; empty when absent.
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

enum class Encoding { Utf8, Ansi, Utf16, Unsupported };

Encoding EncodingByName(std::string_view name) {
  const std::wstring upper = ToUpperAscii(FromUtf8(name));
  if (upper.empty() || upper == L"UTF-8" || upper == L"US-ASCII") return Encoding::Utf8;
  if (upper == L"WINDOWS-1251" || upper == L"CP1251") return Encoding::Ansi;
  if (upper == L"UTF-16") return Encoding::Utf16;
  return Encoding::Unsupported;
}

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

// A text in a buffer of pugixml's allocator, which a parse in place takes over; so the file's
// converted text is parsed where it lies instead of being copied once more. A NUL follows the
// text, as in the copy the parser would otherwise make, so that both parse alike.
class OwnedText {
 public:
  OwnedText() = default;
  explicit OwnedText(std::size_t size)
      : m_data(static_cast<char*>(pugi::get_memory_allocation_function()(size + 1))), m_size(size) {
    if (!m_data) throw std::bad_alloc();
    m_data[size] = '\0';
  }
  OwnedText(OwnedText&& o) noexcept : m_data(std::exchange(o.m_data, nullptr)), m_size(o.m_size) {}
  OwnedText& operator=(OwnedText&& o) noexcept {
    std::swap(m_data, o.m_data);
    m_size = o.m_size;
    return *this;
  }
  ~OwnedText() {
    if (m_data) pugi::get_memory_deallocation_function()(m_data);
  }
  static OwnedText Copy(std::string_view text) {
    OwnedText t(text.size());
    std::memcpy(t.m_data, text.data(), text.size());
    return t;
  }
  // The file's bytes, NUL after them, read straight into a block of pugixml's.
  static std::optional<OwnedText> Read(const std::filesystem::path& path) {
    OwnedText t;
    std::size_t held = 0;
    const auto size = ReadWholeFileInto(path, [&](std::size_t n) -> char* {
      auto* grown = static_cast<char*>(pugi::get_memory_allocation_function()(n));
      if (!grown) return nullptr;
      if (t.m_data) {
        std::memcpy(grown, t.m_data, held);
        pugi::get_memory_deallocation_function()(t.m_data);
      }
      t.m_data = grown;
      held = n;
      return grown;
    });
    if (!size) return std::nullopt;
    t.m_size = *size;
    t.m_data[*size] = '\0';
    return t;
  }
  char* Data() const { return m_data; }
  std::size_t Size() const { return m_size; }
  std::string_view View() const { return {m_data, m_size}; }
  // Drops the first n bytes (a byte order mark) where they lie.
  void DropFront(std::size_t n) {
    std::memmove(m_data, m_data + n, m_size - n + 1);
    m_size -= n;
  }
  char* Release() { return std::exchange(m_data, nullptr); }

 private:
  char* m_data = nullptr;
  std::size_t m_size = 0;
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

// How a file's bytes were read, so that the parsed declaration can be checked against it.
enum class ReadAs { Utf8Mark, Utf16Mark, Utf8, Ansi };

// Whether the text opens with an XML declaration: "<?xml" (any case, as the parser takes it)
// followed by white space or the end of the instruction.
bool OpensWithDeclaration(std::string_view text) {
  if (text.size() < 6 || !text.starts_with("<?")) return false;
  if (!EqualsNoCaseAscii(FromUtf8(text.substr(2, 3)), L"xml")) return false;
  return IsXmlSpace(text[5]) || text[5] == '?';
}

// The file's bytes as UTF-8, by its byte order mark or its declaration; nothing for an encoding
// the save could not write again. UTF-8 and ASCII stay in the read block, to be parsed there.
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

XmlResult ParseFailure(std::wstring reason, std::string_view text, std::size_t byteOffset) {
  XmlResult r{xmlcode::kFail, std::move(reason)};
  byteOffset = std::min(byteOffset, text.size());
  r.line = 1;
  r.column = 1;
  for (std::size_t i = 0; i < byteOffset; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) == 0x80) continue;  // a UTF-8 continuation byte is no character of its own
    ++r.offset;
    if (b == '\n') {
      ++r.line;
      r.column = 1;
    } else {
      ++r.column;
    }
  }
  return r;
}

// The object tree shows the declaration as the processing instruction "xml", as the platform's
// DOM does; as such it can be detached and moved like any other node.
void DeclarationsToInstructions(pugi::xml_document& doc) {
  for (pugi::xml_node n = doc.first_child(); n;) {
    pugi::xml_node next = n.next_sibling();
    if (n.type() == pugi::node_declaration) {
      std::string data;
      for (pugi::xml_attribute a : n.attributes()) {
        if (!data.empty()) data += ' ';
        data += std::string(a.name()) + "=\"" + a.value() + "\"";
      }
      pugi::xml_node pi = doc.insert_child_before(pugi::node_pi, n);
      pi.set_name("xml");
      pi.set_value(data.c_str());
      doc.remove_child(n);
    }
    n = next;
  }
}

// The declaration may only open the document; a file's must also say the encoding its bytes were
// read in, or the save would write them in another one.
XmlResult CheckDeclaration(const pugi::xml_document& doc, const std::function<std::string()>& again,
                           std::optional<ReadAs> readAs) {
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_declaration) continue;
    const auto at = static_cast<std::size_t>(std::max<std::ptrdiff_t>(n.offset_debug(), 2) - 2);
    if (n != doc.first_child() || (readAs && at != 0))
      return ParseFailure(L"The XML declaration is allowed only at the start of the document", again(), at);
  }
  if (!readAs) return {};
  const pugi::xml_node declaration =
      doc.first_child().type() == pugi::node_declaration ? doc.first_child() : pugi::xml_node();
  const char* name = declaration.attribute("encoding").value();
  const Encoding declared = EncodingByName(name);
  if (declared == Encoding::Unsupported)
    return {xmlcode::kInvalidArg, L"Unsupported encoding " + FromUtf8(name)};
  const bool readAnsi = *readAs == ReadAs::Ansi;
  if (readAnsi != (declared == Encoding::Ansi) && (*readAs == ReadAs::Utf8 || readAnsi))
    return {xmlcode::kInvalidArg, L"The XML declaration names the encoding " + FromUtf8(name) +
                                      L" in a form this program does not read"};
  return {};
}

// Parses the text in place. The parse changes the buffer, so a failure's position is counted on
// the text made again by `again`.
XmlResult Parse(XmlStorage& storage, OwnedText text, const std::function<std::string()>& again,
                std::optional<ReadAs> readAs = std::nullopt) {
  auto doc = std::make_unique<pugi::xml_document>();
  const unsigned options = kParseOptions | (storage.preserveWhiteSpace ? pugi::parse_ws_pcdata : 0u);
  const std::size_t size = text.Size();
  const pugi::xml_parse_result parsed =
      doc->load_buffer_inplace_own(text.Release(), size + 1, options, pugi::encoding_utf8);
  if (!parsed)
    return ParseFailure(FromUtf8(parsed.description()), again(), static_cast<std::size_t>(parsed.offset));
  // The platform's DOM insists on one document element; pugixml takes several or none.
  pugi::xml_node element;
  for (pugi::xml_node n = doc->first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    if (element)
      return ParseFailure(L"Only one top level element is allowed", again(),
                          static_cast<std::size_t>(n.offset_debug()));
    element = n;
  }
  if (!element) return ParseFailure(L"No document element", again(), size);
  if (XmlResult r = CheckDeclaration(*doc, again, readAs); !r) return r;
  DeclarationsToInstructions(*doc);
  storage.Replace(std::move(doc));
  storage.textSize = size;
  return {};
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// The text with a line feed put between every ">" and a "<" that follows it, as it comes. Notes
// each "<?": an instruction, or those bytes in a comment or a CDATA section.
struct BreakingWriter : pugi::xml_writer {
  std::string out;
  bool instruction = false;
  bool openAtEnd = false;  // the last chunk ended in "<"

  void write(const void* data, size_t size) override {
    const char* p = static_cast<const char*>(data);
    const char* const end = p + size;
    if (openAtEnd && size > 0 && *p == '?') instruction = true;
    openAtEnd = false;
    while (p < end) {
      const auto* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
      if (!lt) {
        out.append(p, end);
        return;
      }
      out.append(p, lt);
      if (!out.empty() && out.back() == '>') out += '\n';
      out += '<';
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
  return IsDeclaration(first) ? PseudoAttribute(first.value(), "encoding") : std::string();
}

// The first element name, attribute name or instruction target with a character that has no
// byte in Windows-1251: a character reference stands for a character only in text, not in a name.
std::optional<std::wstring> NameWithoutAnsiByte(const XmlStorage& storage) {
  const auto& characters = AnsiTables::Get().characters;
  const auto writable = [&](const char* name) {
    const std::string_view utf8(name);
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      return true;
    const std::wstring wide = FromUtf8(utf8);
    return std::all_of(wide.begin(), wide.end(), [&](wchar_t wc) {
      const auto c = static_cast<std::uint32_t>(wc);
      return c < 0x80 || std::binary_search(characters.begin(), characters.end(), std::pair{c, '\0'},
                                            [](const auto& a, const auto& b) { return a.first < b.first; });
    });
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

// Windows-1251 bytes; a character without a byte there becomes a character reference.
void AppendAnsi(std::string& out, std::wstring_view text) {
  const auto& characters = AnsiTables::Get().characters;
  for (const wchar_t wc : text) {
    const auto c = static_cast<std::uint32_t>(wc);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const auto it = std::lower_bound(characters.begin(), characters.end(), c,
                                     [](const auto& entry, std::uint32_t key) { return entry.first < key; });
    if (it != characters.end() && it->first == c)
      out += it->second;
    else
      out += ToUtf8(Format(L"&#%u;", c));
  }
}

// UTF-8 to Windows-1251. ASCII bytes stand for themselves; a run of other bytes is decoded whole,
// since no UTF-8 sequence, good or bad, takes an ASCII byte into it.
std::string Utf8ToAnsiKeepingAll(std::string_view utf8) {
  const auto& twoByte = AnsiTables::Get().twoByte;
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    // ASCII in stretches.
    std::size_t ascii = i;
    while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
    if (ascii > i) {
      out.append(utf8.substr(i, ascii - i));
      i = ascii;
      continue;
    }
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The two-byte sequences (Cyrillic) directly; anything else with the rest of its run.
    if (b >= 0xC2 && b <= 0xDF && i + 1 < utf8.size() &&
        (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      const auto c =
          static_cast<std::uint32_t>((b & 0x1F) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      if (twoByte[c] >= 0) {
        out += static_cast<char>(twoByte[c]);
      } else {
        const wchar_t wc = static_cast<wchar_t>(c);
        AppendAnsi(out, std::wstring_view(&wc, 1));
      }
      i += 2;
      continue;
    }
    std::size_t end = i + 1;
    while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) >= 0x80) ++end;
    AppendAnsi(out, FromUtf8(utf8.substr(i, end - i)));
    i = end;
  }
  return out;
}

}  // namespace

std::wstring XmlResult::Text() const {
  if (line == 0) return reason;
  return Format(L"%s (line %u, column %u, offset %u)", reason, line, column, offset);
}

// ---- XmlNode

XmlNodeType XmlNode::Type() const {
  switch (Raw(m_node).type()) {
    case pugi::node_element:
      return XmlNodeType::Element;
    case pugi::node_pcdata:
      return XmlNodeType::Text;
    case pugi::node_cdata:
      return XmlNodeType::CData;
    case pugi::node_pi:
    case pugi::node_declaration:
      return XmlNodeType::ProcessingInstruction;
    case pugi::node_comment:
      return XmlNodeType::Comment;
    case pugi::node_document:
      return XmlNodeType::Document;
    default:
      return XmlNodeType::Null;
  }
}

std::wstring XmlNode::Name() const {
  switch (Type()) {
    case XmlNodeType::Element:
    case XmlNodeType::ProcessingInstruction:
      return FromUtf8(Raw(m_node).name());
    case XmlNodeType::Text:
      return L"#text";
    case XmlNodeType::CData:
      return L"#cdata-section";
    case XmlNodeType::Comment:
      return L"#comment";
    case XmlNodeType::Document:
      return L"#document";
    case XmlNodeType::Null:
      break;
  }
  return {};
}

bool XmlNode::NameIs(std::wstring_view name) const { return !IsNull() && Name() == name; }

bool XmlNode::NameIsNoCase(std::wstring_view name) const {
  if (IsNull()) return false;
  // An element's name against an ASCII one, on its bytes: a loader asks this of every child. No
  // byte above ASCII decodes to an ASCII character, so the bytes match exactly when the text does.
  const bool ascii =
      std::all_of(name.begin(), name.end(), [](wchar_t c) { return static_cast<std::uint32_t>(c) < 0x80; });
  if (!ascii || Type() != XmlNodeType::Element) return EqualsNoCaseAscii(Name(), name);
  const std::string_view own = Raw(m_node).name();
  const auto fold = [](std::uint32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
  if (own.size() != name.size()) return false;
  for (std::size_t i = 0; i < own.size(); ++i)
    if (fold(static_cast<unsigned char>(own[i])) != fold(static_cast<std::uint32_t>(name[i]))) return false;
  return true;
}

std::wstring XmlNode::Value() const { return FromUtf8(Raw(m_node).value()); }

XmlNode XmlNode::FirstChild() const {
  if (IsNull()) return {};
  return {m_storage, m_storage->SkipLimbo(Raw(m_node).first_child()).internal_object()};
}

XmlNode XmlNode::NextSibling() const {
  if (IsNull() || m_storage->IsLimbo(Raw(m_node).parent())) return {};
  return {m_storage, m_storage->SkipLimbo(Raw(m_node).next_sibling()).internal_object()};
}

XmlNode XmlNode::Parent() const {
  if (IsNull()) return {};
  pugi::xml_node p = Raw(m_node).parent();
  if (!p || m_storage->IsLimbo(p)) return {};
  return {m_storage, p.internal_object()};
}

XmlDocument XmlNode::OwnerDocument() const { return XmlDocument(m_storage); }

namespace {

bool FitsUnder(pugi::xml_node parent, pugi::xml_node child) {
  if (parent.type() == pugi::node_document)
    return child.type() == pugi::node_element || child.type() == pugi::node_pi ||
           child.type() == pugi::node_comment;
  return parent.type() == pugi::node_element && child.type() != pugi::node_document;
}

}  // namespace

XmlNode XmlNode::AppendChild(const XmlNode& child) const {
  if (IsNull() || child.IsNull() || !m_storage->InCurrent(Raw(m_node))) return {};
  pugi::xml_node parent = Raw(m_node), moved = Raw(child.m_node);
  if (!FitsUnder(parent, moved)) return {};
  pugi::xml_node placed;
  if (child.m_storage == m_storage && m_storage->InCurrent(moved)) {
    // At the document level the limbo stays last, so that the order of what is shown holds.
    placed = parent.type() == pugi::node_document ? parent.insert_move_before(moved, m_storage->Limbo())
                                                  : parent.append_move(moved);
  } else {
    placed = parent.type() == pugi::node_document ? parent.insert_copy_before(moved, m_storage->Limbo())
                                                  : parent.append_copy(moved);
  }
  return placed ? XmlNode(m_storage, placed.internal_object()) : XmlNode();
}

XmlNode XmlNode::ReplaceChild(const XmlNode& newChild, const XmlNode& oldChild) const {
  if (IsNull() || newChild.IsNull() || oldChild.IsNull() || newChild == oldChild) return {};
  pugi::xml_node parent = Raw(m_node), old = Raw(oldChild.m_node), fresh = Raw(newChild.m_node);
  if (old.parent() != parent || !m_storage->InCurrent(parent) || !FitsUnder(parent, fresh)) return {};
  const bool sameTree = newChild.m_storage == m_storage && m_storage->InCurrent(fresh);
  pugi::xml_node placed =
      sameTree ? parent.insert_move_before(fresh, old) : parent.insert_copy_before(fresh, old);
  if (!placed) return {};
  m_storage->Limbo().append_move(old);
  return oldChild;
}

XmlNode XmlNode::RemoveChild(const XmlNode& child) const {
  if (IsNull() || child.IsNull() || child.m_storage != m_storage) return {};
  pugi::xml_node c = Raw(child.m_node);
  if (c.parent() != Raw(m_node) || !m_storage->InCurrent(c)) return {};
  if (!m_storage->Limbo().append_move(c)) return {};
  return child;
}

namespace {

// The element's attribute of that name (its UTF-8 text, which ends at a NUL, as pugixml takes
// it); a short ASCII name goes without an allocation.
pugi::xml_attribute FindAttribute(pugi::xml_node element, std::wstring_view name) {
  if (const std::size_t nul = name.find(L'\0'); nul != std::wstring_view::npos) name = name.substr(0, nul);
  char ascii[64];
  if (name.size() < sizeof ascii) {
    std::size_t i = 0;
    for (; i < name.size() && static_cast<std::uint32_t>(name[i]) < 0x80; ++i)
      ascii[i] = static_cast<char>(name[i]);
    if (i == name.size()) {
      ascii[i] = '\0';
      // The first byte refuses most names before a whole comparison: savers ask every element
      // for names it lacks. The first match, as pugixml's own lookup gives it.
      for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        const char* n = a.name();
        if (n[0] == ascii[0] && std::strcmp(n, ascii) == 0) return a;
      }
      return {};
    }
  }
  return element.attribute(ToUtf8(name).c_str());
}

bool SetUtf8(pugi::xml_node n, std::wstring_view name, std::string_view value) {
  pugi::xml_attribute a = FindAttribute(n, name);
  if (!a) a = n.append_attribute(ToUtf8(name).c_str());
  if (!a) return false;
  // A value ends at a NUL, as a C string does; the same text again changes nothing.
  value = value.substr(0, value.find('\0'));
  if (std::string_view(a.value()) == value) return true;
  return a.set_value(value.data(), value.size());
}

}  // namespace

bool XmlNameEqualsSlow(std::string_view utf8, std::wstring_view wide) {
  const std::size_t n = std::min(utf8.size(), wide.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto w = static_cast<std::uint32_t>(wide[i]);
    if (w >= 0x80) return ToUtf8(wide.substr(i)) == utf8.substr(i);
    if (static_cast<unsigned char>(utf8[i]) != w) return false;
  }
  return utf8.size() == wide.size();
}

std::optional<std::wstring> XmlNode::GetAttribute(std::wstring_view name) const {
  const auto value = GetAttributeUtf8(name);
  if (!value) return std::nullopt;
  return FromUtf8(*value);
}

std::optional<std::string_view> XmlNode::GetAttributeUtf8(std::wstring_view name) const {
  if (!IsElement()) return std::nullopt;
  pugi::xml_attribute a = FindAttribute(Raw(m_node), name);
  if (!a) return std::nullopt;
  return std::string_view(a.value());
}

bool XmlNode::SetAttribute(std::wstring_view name, std::wstring_view value) const {
  if (!IsElement() || !IsXmlName(name)) return false;
  return SetUtf8(Raw(m_node), name, ToUtf8(value));
}

bool XmlNode::SetAttributeUtf8(std::wstring_view name, std::string_view value) const {
  if (!IsElement() || !IsXmlName(name)) return false;
  return SetUtf8(Raw(m_node), name, value);
}

bool XmlNode::RemoveAttribute(std::wstring_view name) const {
  if (!IsElement()) return false;
  pugi::xml_node n = Raw(m_node);
  pugi::xml_attribute a = FindAttribute(n, name);
  return !a || n.remove_attribute(a);
}

std::vector<std::pair<std::string_view, std::string_view>> XmlNode::AttributesUtf8() const {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  if (!IsElement()) return out;
  for (pugi::xml_attribute a : Raw(m_node).attributes()) out.emplace_back(a.name(), a.value());
  return out;
}

std::size_t XmlNode::AttributesUtf8(std::span<std::pair<std::string_view, std::string_view>> out) const {
  if (!IsElement()) return 0;
  // The library's calls are out of line: the plain walk makes fewer of them than its iterator.
  std::size_t n = 0;
  for (pugi::xml_attribute a = Raw(m_node).first_attribute(); a; a = a.next_attribute(), ++n)
    if (n < out.size()) out[n] = {a.name(), a.value()};
  return n;
}

std::size_t XmlNode::AttributesRaw(std::span<std::pair<const char*, const char*>> out) const {
  if (!IsElement()) return 0;
  std::size_t n = 0;
  for (pugi::xml_attribute a = Raw(m_node).first_attribute(); a; a = a.next_attribute(), ++n)
    if (n < out.size()) out[n] = {a.name(), a.value()};
  return n;
}

// ---- XmlAttrWriter

namespace {

// A short dependency chain per byte, mixed once at the end: names are hashed on every call.
constexpr std::uint32_t kHashStart = 0;

std::uint32_t HashStep(std::uint32_t h, unsigned char c) { return ((h << 5) | (h >> 27)) ^ c; }

std::uint32_t HashEnd(std::uint32_t h, std::size_t length) {
  return (h ^ static_cast<std::uint32_t>(length)) * 0x9E3779B1u;
}

std::uint32_t NameHash(std::string_view utf8) {
  std::uint32_t h = kHashStart;
  for (const char c : utf8) h = HashStep(h, static_cast<unsigned char>(c));
  return HashEnd(h, utf8.size());
}

// Names are short: a loop here costs less than the call to memcmp.
bool SameBytes(const char* a, std::string_view b) {
  for (std::size_t i = 0; i < b.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

std::uint64_t NameBit(std::uint32_t hash) { return std::uint64_t{1} << (hash >> 26); }
std::uint64_t FirstBit(unsigned first) { return std::uint64_t{1} << (first & 63); }

// The name as pugixml compares it (up to a NUL, which cut tells) and its hash, in the caller's
// room while it is short ASCII: one pass over the wide name.
std::string_view Utf8Name(std::wstring_view name, std::array<char, 64>& room, std::string& spill, bool& cut,
                          std::uint32_t& hash) {
  cut = false;
  std::uint32_t h = kHashStart;
  std::size_t i = 0;
  for (; i < name.size() && i < room.size(); ++i) {
    const auto c = static_cast<std::uint32_t>(name[i]);
    if (c == 0) {
      cut = true;
      hash = HashEnd(h, i);
      return std::string_view(room.data(), i);
    }
    if (c >= 0x80) break;
    room[i] = static_cast<char>(c);
    h = HashStep(h, static_cast<unsigned char>(c));
  }
  if (i == name.size()) {
    hash = HashEnd(h, i);
    return std::string_view(room.data(), i);
  }
  if (const std::size_t nul = name.find(L'\0'); nul != std::wstring_view::npos) {
    cut = true;
    name = name.substr(0, nul);
  }
  spill = ToUtf8(name);
  hash = NameHash(spill);
  return spill;
}

}  // namespace

XmlAttrWriter::XmlAttrWriter(const XmlNode& element) : m_element(element), m_isElement(element.IsElement()) {
  if (!m_isElement) return;
  for (pugi::xml_attribute a = Raw(m_element.m_node).first_attribute(); a; a = a.next_attribute()) {
    if (m_count == kRoom) {
      m_overflow = true;
      return;
    }
    // The name's length and hash in one pass.
    const char* name = a.name();
    std::uint32_t hash = kHashStart;
    std::size_t length = 0;
    for (; name[length]; ++length) hash = HashStep(hash, static_cast<unsigned char>(name[length]));
    hash = HashEnd(hash, length);
    if (m_names & NameBit(hash))
      for (std::size_t i = 0; i < m_count && !m_repeats; ++i)
        m_repeats = m_entries[i].hash == hash && m_entries[i].length == length &&
                    std::memcmp(m_entries[i].name, name, length) == 0;
    m_names |= NameBit(hash);
    m_firsts |= FirstBit(static_cast<unsigned char>(name[0]));
    m_entries[m_count++] = {hash, static_cast<std::uint32_t>(length), name, a.internal_object()};
  }
}

std::size_t XmlAttrWriter::Find(std::string_view utf8, std::uint32_t hash) const {
  // Savers ask every element for the optional names it lacks: most are known absent here.
  if (!(m_names & NameBit(hash))) return m_count;
  const std::size_t start = m_repeats || m_next >= m_count ? 0 : m_next;
  for (std::size_t n = 0, i = start; n < m_count; ++n, ++i) {
    if (i == m_count) i = 0;
    const Entry& e = m_entries[i];
    if (e.hash == hash && e.length == utf8.size() && SameBytes(e.name, utf8)) return i;
  }
  return m_count;
}

bool XmlAttrWriter::Set(std::wstring_view name, std::wstring_view value) {
  // A short value is converted on the stack: a save mostly sets the values that already stand.
  std::array<char, 1024> room;
  if (value.size() <= room.size() / 4)
    return SetUtf8(name, std::string_view(room.data(), ToUtf8Into(value, room.data())));
  return SetUtf8(name, ToUtf8(value));
}

bool XmlAttrWriter::SetUtf8(std::wstring_view name, std::string_view value) {
  if (!m_isElement) return false;
  if (m_overflow) return m_element.SetAttributeUtf8(name, value);
  std::array<char, 64> room;
  std::string spill;
  bool cut = false;
  std::uint32_t hash = 0;
  const std::string_view utf8 = Utf8Name(name, room, spill, cut, hash);
  std::size_t i = Find(utf8, hash);
  // A name the element holds is an XML name (it was checked, or the parser took it), as is the
  // wide one with the same bytes; only a new name, or one cut at a NUL, needs the check.
  if ((i == m_count || cut || name.empty()) && !IsXmlName(name)) return false;
  if (i == m_count) {
    const pugi::xml_attribute added = Raw(m_element.m_node).append_attribute(std::string(utf8).c_str());
    if (!added) return false;
    if (m_count == kRoom) {
      m_overflow = true;
      return m_element.SetAttributeUtf8(name, value);
    }
    m_names |= NameBit(hash);
    m_firsts |= FirstBit(utf8.empty() ? 0u : static_cast<unsigned char>(utf8[0]));
    m_entries[m_count++] = {hash, static_cast<std::uint32_t>(utf8.size()), added.name(),
                            added.internal_object()};
  }
  m_next = i + 1;
  pugi::xml_attribute a(m_entries[i].attribute);
  // A value ends at a NUL, as a C string does; the same text again changes nothing.
  value = value.substr(0, value.find('\0'));
  const char* old = a.value();
  if (std::strncmp(old, value.data(), value.size()) == 0 && old[value.size()] == '\0') return true;
  return a.set_value(value.data(), value.size());
}

bool XmlAttrWriter::Remove(std::wstring_view name) {
  if (!m_isElement) return false;
  if (m_overflow) return m_element.RemoveAttribute(name);
  // An ASCII first character is the name's first byte: no name begins so, nothing to remove.
  if (!name.empty() && name[0] != 0 && static_cast<std::uint32_t>(name[0]) < 0x80 &&
      !(m_firsts & FirstBit(static_cast<unsigned>(name[0]))))
    return true;
  std::array<char, 64> room;
  std::string spill;
  bool cut = false;
  std::uint32_t hash = 0;
  const std::string_view utf8 = Utf8Name(name, room, spill, cut, hash);
  const std::size_t i = Find(utf8, hash);
  if (i == m_count) return true;
  if (!Raw(m_element.m_node).remove_attribute(pugi::xml_attribute(m_entries[i].attribute))) return false;
  std::copy(m_entries.begin() + static_cast<std::ptrdiff_t>(i + 1),
            m_entries.begin() + static_cast<std::ptrdiff_t>(m_count),
            m_entries.begin() + static_cast<std::ptrdiff_t>(i));
  --m_count;
  m_next = i;
  return true;
}

// ---- XmlDocument

XmlDocument XmlDocument::Create() { return XmlDocument(std::make_shared<XmlStorage>()); }

XmlNode XmlDocument::Node() const {
  if (IsNull()) return {};
  return {m_storage, m_storage->current->internal_object()};
}

XmlNode XmlDocument::DocumentElement() const {
  for (XmlNode n = FirstChild(); n; n = n.NextSibling())
    if (n.IsElement()) return n;
  return {};
}

XmlResult XmlDocument::LoadText(std::wstring_view text) {
  if (IsNull()) return {xmlcode::kPointer, L"No document"};
  return Parse(*m_storage, OwnedText::Copy(ToUtf8(text)), [&] { return ToUtf8(text); });
}

namespace {

// Whether the wide conversion gives back exactly these bytes: every sequence a well-formed
// character (no overlong form, no surrogate, nothing past U+10FFFF).
bool RoundTripsAsWide(std::string_view t) {
  for (std::size_t i = 0; i < t.size();) {
    const auto b = static_cast<unsigned char>(t[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    int extra = 0;
    std::uint32_t cp = 0, min = 0;
    if ((b & 0xE0) == 0xC0) {
      extra = 1, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
      return false;
    }
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= t.size() || (static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

}  // namespace

XmlResult XmlDocument::LoadUtf8(std::string_view text) {
  if (IsNull()) return {xmlcode::kPointer, L"No document"};
  if (!RoundTripsAsWide(text)) return LoadText(FromUtf8(text));
  return Parse(*m_storage, OwnedText::Copy(text), [&] { return std::string(text); });
}

XmlResult XmlDocument::LoadFile(const std::filesystem::path& path) {
  if (IsNull()) return {xmlcode::kPointer, L"No document"};
  errno = 0;
  auto bytes = OwnedText::Read(path);
  if (!bytes) {
    const int code = errno ? errno : EIO;
    return {static_cast<std::uint32_t>(code), L"Cannot read " + FromUtf8(path.string()) + L": " +
                                                  FromUtf8(std::generic_category().message(code))};
  }
  std::string encoding;
  ReadAs readAs = ReadAs::Utf8;
  auto utf8 = DecodeFile(std::move(*bytes), encoding, readAs);
  if (!utf8) return {xmlcode::kInvalidArg, L"Unsupported encoding " + FromUtf8(encoding)};
  // The parse works in the read block itself; a failure's position is counted on the file read
  // once more, which keeps the good path free of a copy.
  const auto again = [&] {
    auto reread = OwnedText::Read(path);
    if (!reread) return std::string();
    std::string name;
    ReadAs as = ReadAs::Utf8;
    const auto text = DecodeFile(std::move(*reread), name, as);
    return text ? std::string(text->View()) : std::string();
  };
  return Parse(*m_storage, std::move(*utf8), again, readAs);
}

std::wstring XmlDocument::Text(XmlLayout layout) const {
  if (IsNull()) return {};
  return FromUtf8(SerializeUtf8(*m_storage, layout));
}

std::string XmlDocument::TextUtf8(XmlLayout layout) const {
  if (IsNull()) return {};
  std::string text = SerializeUtf8(*m_storage, layout);
  // Bytes a value took in unchecked come out as the wide text shows them.
  if (!RoundTripsAsWide(text)) text = ToUtf8(FromUtf8(text));
  return text;
}

namespace {

// Whether a load gives these bytes back as they stand: every sequence a character (as
// RoundTripsAsWide) and no carriage return, which a load turns into a line feed. Eight bytes at a
// time while they are ASCII, as most of a structure's text is.
bool ReadsBackAsIs(std::string_view t) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  const std::size_t n = t.size();
  for (std::size_t i = 0; i < n;) {
    if (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, t.data() + i, sizeof w);
      if (!(w & kHighBits)) {
        const std::uint64_t cr = w ^ (kOnes * '\r');
        if ((cr - kOnes) & ~cr & kHighBits) return false;
        i += 8;
        continue;
      }
    }
    const auto b = static_cast<unsigned char>(t[i]);
    if (b < 0x80) {
      if (b == '\r') return false;
      ++i;
      continue;
    }
    // Two-byte characters (Cyrillic) directly; anything else with the rest of its run, since no
    // sequence, good or bad, takes an ASCII byte into it.
    if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (static_cast<unsigned char>(t[i + 1]) & 0xC0) == 0x80) {
      i += 2;
      continue;
    }
    std::size_t end = i + 1;
    while (end < n && static_cast<unsigned char>(t[end]) >= 0x80) ++end;
    if (!RoundTripsAsWide(t.substr(i, end - i))) return false;
    i = end;
  }
  return true;
}

// Whether the parser takes the declaration as the document's first node, data and all.
bool DeclarationReadsBack(std::string_view data) {
  if (data.find_first_of("<>") != std::string_view::npos) return false;
  std::string text = "<?xml";
  if (!data.empty()) (text += ' ') += data;
  text += "?><a/>";
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(text.data(), text.size(), kParseOptions | pugi::parse_ws_pcdata, pugi::encoding_utf8);
  return parsed && doc.first_child().type() == pugi::node_declaration;
}

}  // namespace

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
  if (w.instruction || !ReadsBackAsIs(w.out)) return std::nullopt;
  storage.textSize = w.out.size();
  return std::move(w.out);
}

void XmlDocument::SetPreserveWhiteSpace(bool keep) {
  if (!IsNull()) m_storage->preserveWhiteSpace = keep;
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
      bytes = Utf8ToAnsiKeepingAll(SerializeUtf8(*m_storage, layout));
      break;
    case Encoding::Utf16: {
      bytes = "\xFF\xFE";
      for (char16_t u : ToUtf16(FromUtf8(SerializeUtf8(*m_storage, layout)))) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
      }
      break;
    }
    case Encoding::Unsupported:
      return {xmlcode::kInvalidArg, L"Unsupported encoding " + FromUtf8(encoding)};
  }
  int error = 0;
  if (!WriteFileAtomically(path, bytes, &error, access))
    return {static_cast<std::uint32_t>(error ? error : EIO), L"Cannot write " + FromUtf8(path.string())};
  return {};
}

XmlNode XmlDocument::CreateElement(std::wstring_view name) {
  if (IsNull() || !IsXmlName(name)) return {};
  pugi::xml_node n = m_storage->Limbo().append_child(pugi::node_element);
  n.set_name(ToUtf8(name).c_str());
  return {m_storage, n.internal_object()};
}

XmlNode XmlDocument::CreateProcessingInstruction(std::wstring_view target, std::wstring_view data) {
  if (IsNull() || !IsXmlName(target) || data.find(L"?>") != std::wstring_view::npos) return {};
  pugi::xml_node n = m_storage->Limbo().append_child(pugi::node_pi);
  n.set_name(ToUtf8(target).c_str());
  n.set_value(ToUtf8(data).c_str());
  return {m_storage, n.internal_object()};
}

}  // namespace vexo
