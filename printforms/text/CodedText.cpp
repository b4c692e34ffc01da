/*
 * Turns text with formatting codes in double braces into styled paragraphs and a page layout, and
 * back again, and converts such files between bytes and lines. ReadCodedText hands its lines in
 * order to one LineReader, whose character and paragraph formats carry over from line to line.
 * WriteCodedText feeds single characters to a CodeWriter, which puts in a code only where the
 * format differs from the last one written. Reader and writer must agree on the order and number
 * base of the fields.
 */
#include "printforms/text/CodedText.h"

#include <array>
#include <cwchar>

#include "platform/files/AtomicFile.h"
#include "platform/text/Text.h"

namespace {

constexpr std::size_t kFaceMax = 31;

// A field of a code: the text up to the next ";" or "}", and which of them ended it (0: neither,
// the code runs to the end of the line).
struct Field {
  std::wstring_view text;
  wchar_t end = 0;
};

// Moves at past the ending character; without one at stays put, so the caller can still treat the
// rest as text. In "Arial;10}}" from 0 the first call gives "Arial" and leaves at on 6, the second
// gives "10" and leaves it on the second brace.
Field ReadField(std::wstring_view line, std::size_t& at) {
  const auto stop = line.find_first_of(L";}", at);
  Field f;
  if (stop == std::wstring_view::npos) {
    f.text = line.substr(at);
    return f;
  }
  f.text = line.substr(at, stop - at);
  f.end = line[stop];
  at = stop + 1;
  return f;
}

// Blanks around it, a sign for a decimal one, then digits only.
bool IsNumber(std::wstring_view text, int base) {
  while (!text.empty() && text.front() == L' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == L' ') text.remove_suffix(1);
  // A hexadecimal field with a sign is refused.
  if (base == 10 && !text.empty() && (text.front() == L'-' || text.front() == L'+')) text.remove_prefix(1);
  // A field of blanks or a lone sign is no number. It differs from an empty field, which callers
  // let pass as "leave unchanged".
  if (text.empty()) return false;
  for (wchar_t c : text) {
    const bool digit = c >= L'0' && c <= L'9';
    const bool hex = (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
    if (!digit && !(base == 16 && hex)) return false;
  }
  return true;
}

// The view has no closing null, which wcstol needs, hence the copy. Callers check with IsNumber
// first; a value too large for a long comes back as the nearest limit.
long Number(std::wstring_view text, int base) {
  const std::wstring s(text);
  return std::wcstol(s.c_str(), nullptr, base);
}

// Past the "}" that ended the last field, the second "}" of the code.
void DropCodeEnd(std::wstring_view line, std::size_t& at) {
  // A code closed by a single "}" is accepted as well.
  if (at < line.size() && line[at] == L'}') ++at;
}

// Keeps the output and the finder by reference, so both must outlive it. Lines must come in text
// order, as each starts with the formats the one before left.
class LineReader {
 public:
  LineReader(CodedDocument& out, const ObjectFinder& find, CodeUse use) : m_out(out), m_find(find), m_use(use) {}

  void Read(const std::wstring& text) {
    ++m_lineNo;
    StyledPara para;
    // Points to a local, so m_para is valid only until this call returns.
    m_para = &para;
    // A line starting with ">" is taken literally: braces in it are not codes.
    if (!text.empty() && text[0] == L'>') {
      Insert(text);
    } else {
      ReadCodes(text + L'\r');
    }
    // Taken after the codes are read, so a paragraph code anywhere in the line applies to the
    // whole paragraph.
    para.format = m_paraFormat;
    para.endFormat = m_char;
    m_out.doc.paras.push_back(std::move(para));
  }

 private:
  void Insert(std::wstring_view text) {
    if (!text.empty() && text.back() == L'\r') text.remove_suffix(1);
    if (text.empty()) return;
    auto& runs = m_para->runs;
    // Text joins the run before it when the format is the same, so a code that changes no
    // character format does not split a run. Text never joins an object.
    if (!runs.empty() && !runs.back().object && runs.back().format == m_char)
      runs.back().text += text;
    else
      runs.push_back(StyledRun{std::wstring(text), m_char, std::nullopt, std::nullopt});
  }

  void ReadCodes(std::wstring_view line) {
    std::size_t at = 0;
    for (;;) {
      const auto open = line.find(L"{{", at);
      if (open == std::wstring_view::npos) break;
      Insert(line.substr(at, open - at));
      at = open + 2;
      if (at < line.size() && line[at] == L'+') {
        const auto close = line.find(L'}', at + 1);
        // An object code needs a closing brace and at least one character of name. Otherwise what
        // follows the "+" stays as text, and later codes in this line are not read.
        if (close == std::wstring_view::npos || close == at + 1) {
          Problem(L"an object code without a name or end", line.substr(open));
          Insert(line.substr(at + 1));
          return;
        }
        const std::wstring name(line.substr(at + 1, close - at - 1));
        at = close + 1;
        DropCodeEnd(line, at);
        // The code has been passed by now, so without kAll it vanishes from the text and no object
        // is made.
        if (m_use == CodeUse::kAll) Embed(name);
      } else {
        const bool setup = at < line.size() && line[at] == L'*';
        if (setup) ++at;
        // Both readers move at themselves. After an unended code it stands on the unended field,
        // and the loop goes on from there.
        const Code code = setup ? ReadPageSetup(line, at) : ReadFormat(line, at);
        if (code == Code::kUnended) Problem(L"an unended code", line.substr(open));
        if (code == Code::kBadField) {
          Problem(L"a code with a field that is no number", line.substr(open, at - open));
          // With a bad field at is already past the code, so the code is kept word for word,
          // braces included.
          Insert(line.substr(open, at - open));
        }
      }
    }
    Insert(line.substr(at));
  }

  void Embed(const std::wstring& name) {
    StyledRun run;
    run.format = m_char;
    run.object = name;
    // The finder may be empty; the run then has a name but no file.
    if (m_find) run.objectFile = m_find(name);
    m_para->runs.push_back(std::move(run));
  }

  enum class Code { kRead, kUnended, kBadField };

  void Problem(const wchar_t* what, std::wstring_view text) {
    // Quotes at most 60 characters, with dots when the text is longer. The carriage return added
    // by Read is taken off again.
    std::wstring where = text.substr(0, 60) == text ? std::wstring(text) : std::wstring(text.substr(0, 60)) + L"...";
    if (!where.empty() && where.back() == L'\r') where.pop_back();
    m_out.problems.push_back(L"line " + std::to_wstring(m_lineNo) + L": " + what + L", read as text: " + where);
  }

  // The fields are checked first, so that a code with a bad field changes nothing.
  Code ReadPageSetup(std::wstring_view line, std::size_t& at) {
    const std::size_t start = at;
    for (std::size_t k = 0;; ++k) {
      const Field f = ReadField(line, at);
      if (f.end == 0) break;
      // Only the first seven fields must be numbers, and an empty one is allowed.
      if (k < 7 && !f.text.empty() && !IsNumber(f.text, 10)) {
        // Skips to the end of the code, so that the caller gets all of it as text.
        while (at > 0 && line[at - 1] != L'}') {
          if (ReadField(line, at).end == 0) break;
        }
        DropCodeEnd(line, at);
        return Code::kBadField;
      }
      if (f.end == L'}') break;
    }
    at = start;
    // Changes go into a copy, so an unended code leaves the document's layout as it was.
    PageLayout layout = m_out.layout;
    // In code order after the landscape field, so field k belongs to entry k - 1.
    const std::array<int*, 6> sizes = {&layout.left, &layout.right, &layout.top,
                                       &layout.bottom, &layout.header, &layout.footer};
    for (std::size_t k = 0; k < 7; ++k) {
      const Field f = ReadField(line, at);
      if (f.end == 0) return Code::kUnended;  // unended: its text stays
      if (!f.text.empty()) {
        const long v = Number(f.text, 10);
        // Field 0 is the landscape flag. The others are whole millimetres kept in hundredths: "20"
        // becomes 2000, and PageSetupCode divides by 100 again.
        if (k == 0)
          layout.landscape = v != 0;
        else
          *sizes[k - 1] = static_cast<int>(v) * 100;
      }
      if (f.end == L'}') break;
    }
    // Fields past the seventh are not part of the code's meaning but still of the code.
    while (at > 0 && line[at - 1] != L'}') {
      const Field f = ReadField(line, at);
      if (f.end == 0) return Code::kUnended;
    }
    DropCodeEnd(line, at);
    // The code is used up all the same, so it does not show in the text.
    if (m_use != CodeUse::kAll) return Code::kRead;
    m_out.layout = layout;
    m_out.layoutGiven = true;
    return Code::kRead;
  }

  Code ReadFormat(std::wstring_view line, std::size_t& at) {
    // Checked whole first: a field that is no number leaves the code as text and the format as it was.
    std::size_t probe = at;
    for (int k = 0;; ++k) {
      const Field f = ReadField(line, probe);
      if (f.end == 0) break;
      // Field 0 is the face and may be any text. Fields 2 and 3, effects and colour, are
      // hexadecimal, 1 and 4 to 9 decimal, and later ones are not checked.
      if (k >= 1 && k <= 9 && !f.text.empty() && !IsNumber(f.text, k == 2 || k == 3 ? 16 : 10)) {
        while (line[probe - 1] != L'}' && ReadField(line, probe).end != 0) {
        }
        DropCodeEnd(line, probe);
        at = probe;
        return Code::kBadField;
      }
      if (f.end == L'}') break;
    }
    // Second pass, from the start of the code. Fields take effect one by one, so in an unended
    // "{{Arial;10" the face is set and only "10" stays as text.
    for (int k = 0;; ++k) {
      const Field f = ReadField(line, at);
      if (f.end == 0) return Code::kUnended;  // unended: the rest of the line is text
      // An empty field keeps the value in force: "{{;12}}" changes the size alone.
      if (!f.text.empty()) SetAttribute(k, f.text);
      if (f.end == L'}') break;
    }
    DropCodeEnd(line, at);
    return Code::kRead;
  }

  // The numbering of the cases is the field order that Written::Numbers and WriteFormat follow,
  // with the face as 0. A change here needs the same change there.
  void SetAttribute(int k, std::wstring_view text) {
    switch (k) {
      case 0:
        m_char.face = BoundedFace(std::wstring(text));
        // A code has no field for the character set, so it is derived from the shortened face.
        m_char.charset = CharsetForFace(m_char.face);
        break;
      case 1:
        // A point is 20 twips: 12 gives 240, and the largest size taken, 1638, gives 32760. Other
        // sizes leave the old one.
        if (const long points = Number(text, 10); points > 0 && points < 1639) m_char.sizeTwips = int(points * 20);
        break;
      case 2:
        m_char.effects = static_cast<std::uint32_t>(Number(text, 16)) & 0xF;
        break;
      case 3:
        m_char.colour = static_cast<std::uint32_t>(Number(text, 16)) & 0xFFFFFF;
        break;
      case 4:
        // Any number but 1 switches the bullets off.
        m_paraFormat.bullets = Number(text, 10) == 1;
        break;
      case 5:
        // A value outside 1 to 3 is ignored, so the cast gets no other number.
        if (const long a = Number(text, 10); a >= 1 && a <= 3) m_paraFormat.align = static_cast<Align>(a);
        break;
      case 6:
        m_paraFormat.startIndent = static_cast<int>(Number(text, 10));
        break;
      case 7:
        m_paraFormat.rightIndent = static_cast<int>(Number(text, 10));
        break;
      case 8:
        m_paraFormat.offset = static_cast<int>(Number(text, 10));
        break;
      case 9:
        m_paraFormat.lineSpacing = std::max(0, static_cast<int>(Number(text, 10)));
        break;
      default:
        break;
    }
  }

  CodedDocument& m_out;
  const ObjectFinder& m_find;
  CodeUse m_use;
  CharFormat m_char;
  ParaFormat m_paraFormat;
  StyledPara* m_para = nullptr;
  int m_lineNo = 0;
};

// The formats as the writer compares and writes them, in code order.
struct Written {
  std::wstring face;
  long size = 0, effects = 0, colour = 0, numbering = 0, align = 0, start = 0, right = 0, offset = 0,
       spacing = 0;

  // Sizes are cut to whole points, so 250 twips count as 12 like 240 and no code is written
  // between them. A missing colour counts as 0.
  static Written Of(const CharFormat& c, const ParaFormat& p) {
    return {c.face,        c.sizeTwips / 20, static_cast<long>(c.effects & 0xF), static_cast<long>(c.colour.value_or(0)),
            p.bullets,     static_cast<long>(p.align), p.startIndent, p.rightIndent, p.offset,
            p.lineSpacing};
  }
  // Entry i is field i + 1 of a code, since the face comes first.
  std::array<long, 9> Numbers() const { return {size, effects, colour, numbering, align, start, right, offset, spacing}; }
};

// Collects the current line in m_line and moves it to m_out at its return. The layout is held by
// reference and must outlive the writer.
class CodeWriter {
 public:
  explicit CodeWriter(const PageLayout& layout) : m_layout(layout) {}

  void Object(const std::wstring& name) {
    // Only the file name is written, without directories. A ">" that follows an object no longer
    // starts a command, as m_line is not empty then.
    m_line += L"{{+" + std::filesystem::path(name).filename().wstring() + L"}}";
  }

  void Char(wchar_t c, const CharFormat& cf, const ParaFormat& pf) {
    // Matches LineReader::Read, which takes codes in such a line literally; none may be written
    // until the return ends it.
    if (m_line.empty() && c == L'>') m_command = true;
    if (!m_command && !InsideConstruct(c)) {
      if (m_setupDue) {
        // Goes to m_out and not to m_line, so it stands before the whole current line, even when
        // an object came first.
        m_out += PageSetupCode();
        m_setupDue = false;
      }
      // The code must precede its character. The flags are set only afterwards, so the first
      // character of a construct can still carry a code and the following ones cannot.
      WriteFormat(Written::Of(cf, pf));
      if (c == L'$' || c == L'&') m_slot = true;
      if (c == L'#') m_run = true;
      if (c == L'@') m_at = true;
    }
    // The return has passed the format check above, so a code for the paragraph end stands before
    // the line end. No construct runs on into the next line.
    if (c == L'\r') {
      m_out += m_line + L"\r\n";
      m_line.clear();
      m_command = m_slot = m_run = m_at = false;
      return;
    }
    m_line += c;
  }

  std::wstring Finish() { return m_out + m_line; }

 private:
  // Tells whether c belongs to a construct that a code must not split. In "$1 ?" the "1", the
  // blank and the "?" are inside, and the character after "?" is free again. A row of "#" goes on
  // while "#" follows, and "@" while D, T or digits follow.
  bool InsideConstruct(wchar_t c) {
    bool inside = false;
    if (m_slot) {
      inside = true;
      if (c == L'?') m_slot = false;
    }
    if (m_run) {
      if (c == L'#')
        inside = true;
      else
        m_run = false;
    }
    if (m_at) {
      if (c == L'D' || c == L'T' || (c >= L'0' && c <= L'9'))
        inside = true;
      else
        m_at = false;
    }
    return inside;
  }

  std::wstring PageSetupCode() const {
    const auto mm = [](int hmm) { return std::to_wstring(hmm / 100); };
    return L"{{*" + std::to_wstring(m_layout.landscape ? 1 : 0) + L";" + mm(m_layout.left) + L";" +
           mm(m_layout.right) + L";" + mm(m_layout.top) + L";" + mm(m_layout.bottom) + L";" + mm(m_layout.header) +
           L";" + mm(m_layout.footer) + L"}}";
  }

  void WriteFormat(const Written& now) {
    const auto a = now.Numbers(), b = m_prev.Numbers();
    // The number of leading fields the code needs: 1 for the face alone, i + 2 when number i is
    // the last that differs.
    int level = 0;
    if (now.face != m_prev.face) level = 1;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) level = static_cast<int>(i) + 2;
    if (level == 0) return;
    std::wstring code = L"{{";
    if (now.face != m_prev.face) code += now.face;
    // Fields before the last change must be present, if only as a ";". When just the effects go
    // from 0 to 1, level is 3 and the code is "{{;;1}}".
    for (int i = 0; i + 2 <= level; ++i) {
      code += L';';
      if (a[i] == b[i]) continue;
      wchar_t text[24];
      // Entries 1 and 2, effects and colour, are written in hexadecimal because ReadFormat reads
      // them so.
      std::swprintf(text, 24, i == 1 || i == 2 ? L"%lx" : L"%ld", a[i]);
      code += text;
    }
    m_line += code + L"}}";
    // Changes only along with a written code, so a format change passed over in a command or
    // construct is still noticed at the next free character.
    m_prev = now;
  }

  const PageLayout& m_layout;
  Written m_prev;
  bool m_setupDue = true;
  bool m_command = false, m_slot = false, m_run = false, m_at = false;
  std::wstring m_line, m_out;
};

}  // namespace

std::wstring WithSideSuffix(const std::wstring& file, const std::wstring& suffix) {
  const auto slash = file.find_last_of(L"/\\:");
  const std::size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
  auto dot = file.rfind(L'.');
  // A dot in a directory name is no extension. With the suffix "_s", "a.b/page" becomes
  // "a.b/page_s" and "page.txt" becomes "page_s.txt".
  if (dot == std::wstring::npos || dot < nameStart) dot = file.size();
  return file.substr(0, dot) + suffix + file.substr(dot);
}

bool IsBareObjectName(const std::wstring& name) {
  // Only a plain entry name passes: no separators, no colon, and neither of the two directory
  // names made of dots.
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\:") == std::wstring::npos;
}

std::wstring BoundedFace(std::wstring face) {
  if (face.size() > kFaceMax) face.resize(kFaceMax);
  return face;
}

TextFileLines DecodeTextFile(std::string_view bytes, bool ansi) {
  TextFileLines out;
  std::wstring text;
  // The mark decides before the ansi flag, which matters only for 8-bit files. A lone last byte of
  // UTF-16 is ignored.
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    out.utf16 = true;
    std::u16string units;
    for (std::size_t at = 2; at + 1 < bytes.size(); at += 2)
      units += static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                     (static_cast<unsigned char>(bytes[at + 1]) << 8));
    text = vexo::FromUtf16(units);
  } else {
    text = ansi ? vexo::FromAnsi(bytes) : vexo::FromOem(bytes);
  }
  std::wstring line;
  // Tells a last line without a line feed from no line at all: "a\nb" gives two lines, "a\n" one,
  // and an empty file none.
  bool any = false;
  for (wchar_t c : text) {
    if (c == L'\n') {
      out.lines.push_back(std::move(line));
      // A string that was moved from has no guaranteed content, so it is cleared before reuse.
      line.clear();
      any = false;
    } else if (c != L'\r') {
      line += c;
      any = true;
    }
  }
  if (any) out.lines.push_back(std::move(line));
  return out;
}

// Line ends are written as they stand in the text. Only UTF-16 gets a mark, and its low byte comes
// first.
std::string EncodeTextFile(std::wstring_view text, bool utf16, bool ansi) {
  if (!utf16) return ansi ? vexo::ToAnsi(text) : vexo::ToOem(text);
  std::string out = "\xFF\xFE";
  for (char16_t u : vexo::ToUtf16(text)) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

CodedDocument ReadCodedText(const std::vector<std::wstring>& lines, const PageLayout& layout,
                            const ObjectFinder& find, CodeUse use) {
  CodedDocument out;
  out.layout = layout;
  out.doc.paras.clear();
  LineReader reader(out, find, use);
  for (const auto& line : lines) reader.Read(line);
  // Each line read ends in a paragraph end, after which the view has one paragraph more.
  StyledPara last;
  // The additional paragraph takes over the last formats, so text added there looks like the line
  // before.
  if (!out.doc.paras.empty()) {
    last.format = out.doc.paras.back().format;
    last.endFormat = out.doc.paras.back().endFormat;
  }
  out.doc.paras.push_back(std::move(last));
  return out;
}

std::wstring WriteCodedText(const StyledDoc& doc, const PageLayout& layout) {
  CodeWriter writer(layout);
  for (std::size_t p = 0; p < doc.paras.size(); ++p) {
    const auto& para = doc.paras[p];
    for (const auto& run : para.runs) {
      if (run.object) {
        writer.Object(*run.object);
        continue;
      }
      for (wchar_t c : run.text) writer.Char(c, run.format, para.format);
    }
    // The last paragraph gets no return. This fits ReadCodedText, where two lines make three
    // paragraphs, which are written with two returns again.
    if (p + 1 < doc.paras.size())
      writer.Char(L'\r', para.endFormat, para.format);
  }
  return writer.Finish();
}

std::optional<StyledDoc> ReadSideFile(const std::filesystem::path& file, bool ansi) {
  const auto bytes = vexo::ReadWholeFile(file);
  if (!bytes) return std::nullopt;
  // Only the styled text is kept: object and page setup codes have no effect here, and the list of
  // problems is dropped with the rest.
  return ReadCodedText(DecodeTextFile(*bytes, ansi).lines, PageLayout{}, {}, CodeUse::kFormatsOnly).doc;
}
