/*
 * Keeps settings in a text file of bracketed keys and name=type:value lines, and carries along the
 * lines it cannot read. Parse splits the text into sections and lines, Reindex builds an index
 * over them that ignores ASCII case, Find and Set work through that index, and Serialize turns it
 * all back into text. A store answers reads from one parsed document. Its changes go through
 * Modify, which locks, reads the file again, applies the change and writes the result. The escapes
 * of the writing and reading halves must match, or values would not come back as they were.
 */
#include "platform/profile/Profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>

#include "platform/files/AtomicFile.h"
#include "platform/paths/Paths.h"
#include "platform/text/Text.h"

namespace vexo {
namespace {

// These words stand in the files and are compared exactly, so changing one would leave values
// already written unreadable.
constexpr std::string_view kText = "text";
constexpr std::string_view kNumber = "number";
constexpr std::string_view kBinary = "binary";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// "VEXO\\Keys\" and " VEXO \ Keys" are the same key as "VEXO\Keys".
std::wstring NormalizeKey(std::wstring_view path) {
  std::wstring out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L'\\', start);
    if (end == std::wstring_view::npos) end = path.size();
    const std::wstring part = Trim(path.substr(start, end - start));
    // Empty parts are dropped, so a path of nothing but backslashes and blanks comes out empty,
    // which is the root's path.
    if (!part.empty()) {
      if (!out.empty()) out += L'\\';
      out += part;
    }
    start = end + 1;
  }
  return out;
}

// Keeps a value on one line: a raw line feed would end the line when read back, and a carriage
// return before it would be stripped.
std::string EscapeText(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Gives nothing for an unknown escape or a backslash at the very end, so that Parse keeps the line
// as raw text. With name set, the marks that EscapeName puts a backslash before are taken too: \=
// reads as = in a name and is refused in a value.
std::optional<std::string> UnescapeText(std::string_view s, bool name) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i == s.size()) return std::nullopt;
    switch (s[i]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 's':
        out += ' ';
        break;
      case '=':
      case '[':
      case ';':
      case '#':
        if (!name) return std::nullopt;
        out += s[i];
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

// A name must not be taken for a comment, a key line or the value's start when read back.
std::string EscapeName(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // Names are trimmed when read, so a blank needs an escape at the edges but not inside: " a b"
    // becomes \sa b.
    const bool edge = i == 0 || i + 1 == s.size();
    if (c == '=') {
      out += "\\=";
    } else if (c == ' ' && edge) {
      out += "\\s";
    } else if (i == 0 && (c == '[' || c == ';' || c == '#')) {
      out += '\\';
      out += c;
    } else {
      // Working byte by byte does not harm UTF-8, as the bytes of a longer sequence are all above
      // the ASCII marks tested here.
      out += EscapeText(std::string_view(&c, 1));
    }
  }
  return out;
}

// False for an unknown type or a value that does not read; out is then unchanged.
bool ParseValue(std::string_view type, std::string_view data, std::optional<ProfileValue>& out) {
  if (type == kText) {
    auto text = UnescapeText(data, false);
    if (!text) return false;
    out = FromUtf8(*text);
    return true;
  }
  if (type == kNumber) {
    data = TrimBlanks(data);
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(data.data(), data.data() + data.size(), n);
    // The number must fill the whole field. 12x stops before the end, -1 does not read as
    // unsigned, 4294967296 is out of range, and an empty field has no digits.
    if (ec != std::errc() || end != data.data() + data.size() || data.empty()) return false;
    out = n;
    return true;
  }
  if (type == kBinary) {
    ProfileBytes bytes;
    auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // Blanks may stand between pairs but not inside one: "0A ff" gives 10 and 255, while "0 A"
    // fails on the blank and "0A f" on the missing digit. No digits at all give an empty value,
    // which is valid.
    for (std::size_t i = 0; i < data.size();) {
      if (IsBlank(data[i])) {
        ++i;
        continue;
      }
      if (i + 1 >= data.size()) return false;
      const int hi = digit(data[i]), lo = digit(data[i + 1]);
      if (hi < 0 || lo < 0) return false;
      bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
      i += 2;
    }
    out = std::move(bytes);
    return true;
  }
  return false;
}

// Blanks at either end of a text are written as "\s", so that trimming a hand-edited line keeps them.
std::string EscapeTextValue(std::string_view s) {
  // This must come first: done after the blanks, it would double the backslash of each \s.
  std::string out = EscapeText(s);
  std::size_t lead = 0;
  while (lead < out.size() && out[lead] == ' ') ++lead;
  // The leading blanks are left out of this count, or a text of blanks alone would be counted
  // twice: three blanks give lead 3, trail 0 and \s\s\s.
  std::size_t trail = 0;
  while (trail < out.size() - lead && out[out.size() - 1 - trail] == ' ') ++trail;
  std::string edged;
  for (std::size_t i = 0; i < lead; ++i) edged += "\\s";
  edged += out.substr(lead, out.size() - lead - trail);
  for (std::size_t i = 0; i < trail; ++i) edged += "\\s";
  return edged;
}

// Writes one line in the form Parse reads: the number 5 named Port becomes Port=number:5, and the
// bytes 10 and 255 named Mask become Mask=binary:0A FF.
std::string SerializeValue(const std::wstring& name, const ProfileValue& value) {
  std::string out = EscapeName(ToUtf8(name)) + "=";
  if (const auto* text = std::get_if<std::wstring>(&value)) {
    out += std::string(kText) + ":" + EscapeTextValue(ToUtf8(*text));
  } else if (const auto* n = std::get_if<std::uint32_t>(&value)) {
    out += std::string(kNumber) + ":" + std::to_string(*n);
  } else {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += std::string(kBinary) + ":";
    const auto& bytes = std::get<ProfileBytes>(value);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i) out += ' ';
      out += kHex[bytes[i] >> 4];
      out += kHex[bytes[i] & 15];
    }
  }
  return out;
}

// The position of the first '=' that no backslash escapes.
std::size_t FindAssign(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      // Steps over the escaped character as well. The line a\=b=text:x is cut at its second =, but
      // a\\=text:x at its first, because there the backslash is itself escaped.
      ++i;
    } else if (line[i] == '=') {
      return i;
    }
  }
  return std::string_view::npos;
}

// The backslash test keeps VEXO\Keys2 from passing as a child of VEXO\Keys, and a path is not
// under itself. An empty parent matches no normalized path, so SubKeys treats the root apart.
bool IsUnder(std::wstring_view path, std::wstring_view parent) {
  return path.size() > parent.size() && path[parent.size()] == L'\\' &&
         EqualsNoCaseAscii(path.substr(0, parent.size()), parent);
}

}  // namespace

// Joins key and name into one index key in upper case. Without the separator, key AB with name C
// would meet key A with name BC.
std::wstring ProfileDocument::Fold(std::wstring_view path, std::wstring_view name) {
  std::wstring out = ToUpperAscii(path);
  out += L'\0';  // in neither a path nor a name
  out += ToUpperAscii(name);
  return out;
}

// Builds both maps from nothing. A Place holds a section's number and an iterator into its lines,
// so this must run whenever sections are renumbered, as after RemoveKey.
void ProfileDocument::Reindex() {
  m_first.clear();
  m_values.clear();
  std::size_t lines = 0;
  for (const Section& section : m_sections) lines += section.lines.size();
  m_values.reserve(lines);
  for (std::size_t s = 0; s < m_sections.size(); ++s) {
    Section& section = m_sections[s];
    // emplace keeps the first entry, so when a key's header appears twice, new values go to the
    // first of the two sections.
    m_first.emplace(ToUpperAscii(section.path), s);
    for (auto l = section.lines.begin(); l != section.lines.end(); ++l) {
      Line& line = *l;
      if (!line.value) continue;
      // Only the first of two equal names counts; the second is kept as it stands.
      if (!m_values.emplace(Fold(section.path, line.name), Place{s, l}).second) {
        // Without a value the line is neither found nor listed, yet Serialize still writes its raw
        // text.
        line.value.reset();
        line.name.clear();
      }
    }
  }
}

// Control characters other than tab and the line ends mark a file as damaged, for example one
// filled with NULs. The cast is needed where char is signed: a byte of a UTF-8 letter would be
// negative there and count as below 0x20.
bool ProfileDocument::IsProfileText(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n';
  });
}

// Does not fail on bad lines: what cannot be read as a value is kept as raw text without one, so
// that it survives the next write.
ProfileDocument ProfileDocument::Parse(std::string_view text) {
  ProfileDocument doc;
  // Section 0 is the root, which takes the lines before the first header. Serialize writes it
  // without a header and RemoveKey keeps it, so it must exist before any other section.
  doc.m_sections.push_back(Section{});
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    std::string_view content = raw;
    // The carriage return is dropped just for reading; raw keeps it, so lines ending in CRLF are
    // written back that way.
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    const std::string_view line = TrimBlanks(content);
    Section& current = doc.m_sections.back();
    if (line.empty() || line.front() == ';' || line.front() == '#') {
      current.lines.push_back(Line{{}, std::nullopt, std::string(raw)});
      continue;
    }
    if (line.front() == '[' && line.back() == ']') {
      doc.m_sections.push_back(
          Section{NormalizeKey(FromUtf8(line.substr(1, line.size() - 2))), std::string(raw), {}});
      continue;
    }
    Line item{{}, std::nullopt, std::string(raw)};
    const std::size_t assign = FindAssign(line);
    if (assign != std::string_view::npos) {
      // The type ends at the first colon, so a text may hold more: Home=text:a:b gives a:b. Blanks
      // right after that colon belong to a text, while those at the line's end were trimmed above.
      const std::string_view rest = line.substr(assign + 1);
      const std::size_t colon = rest.find(':');
      const auto name = UnescapeText(TrimBlanks(line.substr(0, assign)), true);
      if (name && colon != std::string_view::npos &&
          ParseValue(TrimBlanks(rest.substr(0, colon)), rest.substr(colon + 1), item.value))
        item.name = FromUtf8(*name);
    }
    current.lines.push_back(std::move(item));
  }
  doc.Reindex();
  return doc;
}

// Lines as read go out from their raw text, and changed or added ones are built anew. Each line
// gets a line feed, so a file whose last line had none gains one.
std::string ProfileDocument::Serialize() const {
  std::string out;
  // Starts as true so that a new key at the top of an empty file has no blank line before it.
  bool lastBlank = true;
  auto emit = [&](std::string_view line) {
    out += line;
    out += '\n';
    // A line holding just a carriage return must count as blank too, or a new key would get a
    // second empty line before it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lastBlank = TrimBlanks(line).empty();
  };
  for (std::size_t s = 0; s < m_sections.size(); ++s) {
    const Section& section = m_sections[s];
    if (s > 0) {
      if (section.header.empty()) {
        // A key made here stands apart from what comes before it.
        if (!lastBlank) emit({});
        emit("[" + ToUtf8(section.path) + "]");
      } else {
        emit(section.header);
      }
    }
    for (const Line& line : section.lines) {
      if (line.asRead) {
        emit(line.raw);
      } else {
        // The value is there: a line loses its as-read mark in Set, which gives it a value at the
        // same time.
        emit(SerializeValue(line.name, *line.value));
      }
    }
  }
  return out;
}

// The key is normalized but the name is taken as given, so blanks in a name count.
std::optional<ProfileDocument::Place> ProfileDocument::FindPlace(std::wstring_view key,
                                                                 std::wstring_view name) const {
  const auto it = m_values.find(Fold(NormalizeKey(key), name));
  if (it == m_values.end()) return std::nullopt;
  return it->second;
}

// The pointer leads into the document and must not be kept across a change to it; the store's
// getters return copies.
const ProfileValue* ProfileDocument::Find(std::wstring_view key, std::wstring_view name) const {
  const auto place = FindPlace(key, name);
  return place ? &*place->line->value : nullptr;
}

void ProfileDocument::Set(std::wstring_view key, std::wstring_view name, ProfileValue value) {
  // A document not made by Parse has no root yet. Without one the new key would become section 0
  // and be written without its header.
  if (m_sections.empty()) m_sections.push_back(Section{});
  if (const auto place = FindPlace(key, name)) {
    Line& line = *place->line;
    if (*line.value == value) return;  // the same again changes nothing, not even the line's form
    line.value = std::move(value);
    // The raw text is out of date from here on. The name keeps the case it had, even if the caller
    // spelled it otherwise.
    line.asRead = false;
    return;
  }
  const std::wstring path = NormalizeKey(key);
  const auto first = m_first.find(ToUpperAscii(path));
  std::size_t s = first == m_first.end() ? m_sections.size() : first->second;
  if (s == m_sections.size()) m_sections.push_back(Section{path, {}, {}});
  auto& lines = m_sections[s].lines;
  // New values go behind the key's last value, before trailing blank lines and comments.
  auto at = lines.end();
  while (at != lines.begin() && !std::prev(at)->value) --at;
  // The index keeps iterators to lines, so their container must leave the others valid when one is
  // inserted or erased.
  const auto added = lines.insert(at, Line{std::wstring(name), std::move(value), {}, false});
  // m_first has not changed since the lookup, so first still tells whether the key is new.
  if (s == m_sections.size() - 1 && first == m_first.end()) m_first.emplace(ToUpperAscii(path), s);
  m_values.emplace(Fold(path, name), Place{s, added});
}

// The section stays even when its last value goes, so SubKeys still lists the key.
bool ProfileDocument::Remove(std::wstring_view key, std::wstring_view name) {
  const auto place = FindPlace(key, name);
  if (!place) return false;
  m_sections[place->section].lines.erase(place->line);
  // The entry must go with its line, or the next lookup would follow a dead iterator.
  m_values.erase(Fold(NormalizeKey(key), name));
  return true;
}

// Drops each section of the key and of the keys below it. The empty path is refused, so this
// cannot clear the whole document.
bool ProfileDocument::RemoveKey(std::wstring_view key) {
  const std::wstring path = NormalizeKey(key);
  if (path.empty()) return false;
  std::vector<Section> kept;
  kept.reserve(m_sections.size());
  for (std::size_t s = 0; s < m_sections.size(); ++s) {
    // The root section stays whatever its header said.
    const std::wstring& p = m_sections[s].path;
    if (s == 0 || !(EqualsNoCaseAscii(p, path) || IsUnder(p, path))) kept.push_back(std::move(m_sections[s]));
  }
  // Must be worked out before the next line, while m_sections still has its old length.
  const bool removed = kept.size() != m_sections.size();
  m_sections = std::move(kept);
  // Sections behind a removed one have new numbers, and entries for removed lines must go.
  Reindex();
  return removed;
}

std::vector<std::wstring> ProfileDocument::ValueNames(std::wstring_view key) const {
  std::vector<std::wstring> names;
  const std::wstring path = NormalizeKey(key);
  for (const Section& section : m_sections) {
    // Several sections may carry the same path; their names are joined in file order. Repeated
    // names lost their value in Reindex, so none appears twice.
    if (!EqualsNoCaseAscii(section.path, path)) continue;
    for (const Line& line : section.lines)
      if (line.value) names.push_back(line.name);
  }
  return names;
}

// Gives direct children, each once and in the spelling met first. With sections VEXO\Keys\A and
// VEXO\Forms, VEXO has the children Keys and Forms, although Keys has no section of its own.
std::vector<std::wstring> ProfileDocument::SubKeys(std::wstring_view key) const {
  const std::wstring path = NormalizeKey(key);
  std::vector<std::wstring> names;
  std::unordered_map<std::wstring, bool> seen;
  for (const Section& section : m_sections) {
    if (section.path.empty()) continue;
    std::wstring_view rest = section.path;
    if (!path.empty()) {
      if (!IsUnder(section.path, path)) continue;
      rest.remove_prefix(path.size() + 1);
    }
    std::wstring child(rest.substr(0, rest.find(L'\\')));
    if (seen.emplace(ToUpperAscii(child), true).second) names.push_back(std::move(child));
  }
  return names;
}

std::filesystem::path ProfileStore::HivePath(Hive hive) {
  return (hive == Hive::Machine ? MachineDir() : UserDataDir()) / "Profile.txt";
}

ProfileStore::ProfileStore(std::filesystem::path file, FileAccess access)
    : m_file(std::move(file)), m_access(access) {
  // Gives the document its root before the file is tried, so a store whose file cannot be read
  // behaves as an empty one.
  m_doc = ProfileDocument::Parse({});
  Reload();
}

// A file that is not there is an empty hive and counts as success. When looking or reading fails,
// the document from before stays. A damaged file gives true with an empty document, and the damage
// is kept in m_damaged.
bool ProfileStore::Reload() {
  std::error_code ec;
  m_damaged = false;
  if (!std::filesystem::exists(m_file, ec)) {
    if (ec) return false;
    m_doc = ProfileDocument::Parse({});
    return true;
  }
  auto text = ReadWholeFile(m_file);
  if (!text) return false;
  m_damaged = !ProfileDocument::IsProfileText(*text);
  m_doc = ProfileDocument::Parse(m_damaged ? std::string_view() : std::string_view(*text));
  return true;
}

namespace {

// The damaged file renamed to the first free "<file>.bad", "<file>.bad1", ...
std::optional<std::filesystem::path> MoveAside(const std::filesystem::path& file) {
  for (int n = 0; n < 100; ++n) {
    std::filesystem::path aside = file;
    aside += n == 0 ? std::string(".bad") : ".bad" + std::to_string(n);
    std::error_code ec;
    // symlink_status sees a dangling link as taken, where exists would not; the rename would then
    // replace it.
    if (std::filesystem::symlink_status(aside, ec).type() != std::filesystem::file_type::not_found) continue;
    std::filesystem::rename(file, aside, ec);
    if (ec) return std::nullopt;
    return aside;
  }
  return std::nullopt;
}

}  // namespace

// Acts on damage found by the last load. The flag falls once the file has been moved, so a second
// call does nothing, while after a failed move it can be tried again.
std::optional<std::filesystem::path> ProfileStore::SetAsideDamaged() {
  if (!m_damaged) return std::nullopt;
  auto aside = MoveAside(m_file);
  if (aside) m_damaged = false;
  return aside;
}

std::optional<ProfileValue> ProfileStore::Get(std::wstring_view key, std::wstring_view name) const {
  if (const ProfileValue* v = m_doc.Find(key, name)) return *v;
  return std::nullopt;
}

// A value of another type reads as absent and is not converted; the number and binary getters do
// the same.
std::optional<std::wstring> ProfileStore::GetText(std::wstring_view key, std::wstring_view name) const {
  const ProfileValue* v = m_doc.Find(key, name);
  if (const auto* text = v ? std::get_if<std::wstring>(v) : nullptr) return *text;
  return std::nullopt;
}

std::optional<std::uint32_t> ProfileStore::GetNumber(std::wstring_view key, std::wstring_view name) const {
  const ProfileValue* v = m_doc.Find(key, name);
  if (const auto* n = v ? std::get_if<std::uint32_t>(v) : nullptr) return *n;
  return std::nullopt;
}

std::optional<ProfileBytes> ProfileStore::GetBinary(std::wstring_view key, std::wstring_view name) const {
  const ProfileValue* v = m_doc.Find(key, name);
  if (const auto* bytes = v ? std::get_if<ProfileBytes>(v) : nullptr) return *bytes;
  return std::nullopt;
}

// Runs the change on a document read under the lock, not on m_doc, which may be older than the
// file. m_doc takes the result over after the write has succeeded. On failure error, if given,
// receives the code.
template <typename Change>
bool ProfileStore::Modify(Change change, int* error) {
  auto fail = [error](int code) {
    if (error) *error = code;
    return false;
  };
  std::error_code ec;
  if (m_file.has_parent_path()) std::filesystem::create_directories(m_file.parent_path(), ec);
  if (ec) return fail(ec.value());
  // Programs of the installation change one hive at a time; the lock file outlives them.
  const std::string lockName = m_file.string() + ".lock";
  // The lock needs a file of its own because the hive can be renamed away while it is held, as
  // MoveAside does. O_CLOEXEC matters as a program started meanwhile would otherwise inherit the
  // descriptor and keep the lock held after the close below.
  const int lock = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return fail(errno);
  // A signal can break off the wait with EINTR, which is no failure: it waits again.
  while (::flock(lock, LOCK_EX) != 0) {
    if (errno != EINTR) {
      // Saved first, as close may change errno.
      const int code = errno;
      ::close(lock);
      return fail(code);
    }
  }
  // Read again under the lock, so that changes of other programs are kept: parsed once.
  std::error_code exists;
  // No value here means the file could not be read; an empty string means there is no hive yet,
  // and the change starts one.
  std::optional<std::string> text;
  if (std::filesystem::exists(m_file, exists))
    text = ReadWholeFile(m_file);
  else if (!exists)
    text.emplace();
  // Taken before later calls can change errno. EIO steps in so that a failure is not reported as
  // 0.
  int code = exists ? exists.value() : (errno ? errno : EIO);
  bool ok = text.has_value();
  ProfileDocument doc;
  // A change never lands in a damaged file: it goes aside, and the change starts a hive anew.
  if (ok && !ProfileDocument::IsProfileText(*text)) {
    ok = MoveAside(m_file).has_value();
    if (ok)
      text->clear();
    else
      code = errno ? errno : EIO;
  }
  if (ok) {
    doc = ProfileDocument::Parse(*text);
    change(doc);
    ok = WriteFileAtomically(m_file, doc.Serialize(), &code, m_access);
  }
  ::close(lock);  // releases the lock
  if (!ok) {
    // The text was read before the change ran, so the change that failed is not in it.
    if (text) m_doc = ProfileDocument::Parse(*text);  // what the file holds
    return fail(code);
  }
  m_doc = std::move(doc);
  m_damaged = false;
  return true;
}

bool ProfileStore::Set(std::wstring_view key, std::wstring_view name, ProfileValue value, int* error) {
  // The value may be moved out because Modify runs the change at most once. Setting an equal value
  // still writes the file.
  return Modify([&](ProfileDocument& doc) { doc.Set(key, name, std::move(value)); }, error);
}

// True means that the hive was written, not that the name was there: the document's own answer is
// dropped, here and in RemoveKey.
bool ProfileStore::Remove(std::wstring_view key, std::wstring_view name, int* error) {
  return Modify([&](ProfileDocument& doc) { doc.Remove(key, name); }, error);
}

bool ProfileStore::RemoveKey(std::wstring_view key, int* error) {
  return Modify([&](ProfileDocument& doc) { doc.RemoveKey(key); }, error);
}

}  // namespace vexo
