/*
 * Converts styled documents to rich text and back. RtfWriter collects fonts and colours first,
 * because their tables precede the text that refers to them by index, then writes the paragraphs.
 * RtfReader walks the input once, keeping a stack of group states: control words change the top
 * state or the paragraph format, and characters go to wherever that state's destination sends
 * them. Both sides must agree on indents, colour numbering and the object destination for a
 * document to survive the round trip.
 */
#include "printforms/text/RtfText.h"

#include <cwctype>

#include <cstdlib>
#include <map>
#include <vector>

#include "platform/text/Text.h"

namespace {

// The half-points of a size in twips, as \fs gives it.
int HalfPoints(int twips) { return (twips + 5) / 10; }

// Page sizes in twips and back to hundredths of a millimetre, whole millimetres as the reports'
// page set-up holds them.
int HmmToRtf(int hmm) { return static_cast<int>((static_cast<long long>(hmm) * 1440 + 1270) / 2540); }
// Rounds to whole millimetres: 21000 is written as 11906 twips, which gives 21000 again here. The
// product fits a 32-bit long because Apply passes only values below 1000000.
int RtfToHmm(long twips) { return static_cast<int>((twips * 254 / 144 + 50) / 100 * 100); }

// Holds references to the document and layout, so both must outlive it; a null layout writes no
// page set-up.
class RtfWriter {
 public:
  // Registers the fonts and colours of all runs and paragraph ends, so that the lookups during
  // Write find existing entries and the tables already written stay complete.
  RtfWriter(const StyledDoc& doc, const PageLayout* layout) : m_doc(doc), m_layout(layout) {
    // The default face goes in first to get index 0, the one "\deff0" names.
    FontIndex(CharFormat().face, kCyrillicCharset);
    for (const auto& p : doc.paras) {
      FontIndex(p.endFormat.face, p.endFormat.charset);
      ColourIndex(p.endFormat.colour);
      for (const auto& r : p.runs) {
        FontIndex(r.format.face, r.format.charset);
        ColourIndex(r.format.colour);
      }
    }
  }

  std::string Write() {
    std::string out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n{\\fonttbl";
    for (std::size_t i = 0; i < m_fonts.size(); ++i)
      out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset" + std::to_string(m_fonts[i].second) + " " +
             Escaped(m_fonts[i].first) + ";}";
    // The lone ";" is entry 0, the automatic colour, so real colours count from 1.
    out += "}\n{\\colortbl;";
    // The lowest byte is red: 0x0080FF becomes \red255\green128\blue0.
    for (std::uint32_t c : m_colours)
      out += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
             std::to_string((c >> 16) & 0xFF) + ";";
    out += "}\n";
    if (m_layout) {
      const PageLayout& l = *m_layout;
      out += "\\paperw" + std::to_string(HmmToRtf(l.PaperWidth())) + "\\paperh" + std::to_string(HmmToRtf(l.PaperHeight())) +
             "\\margl" + std::to_string(HmmToRtf(l.left)) + "\\margr" + std::to_string(HmmToRtf(l.right)) + "\\margt" +
             std::to_string(HmmToRtf(l.top)) + "\\margb" + std::to_string(HmmToRtf(l.bottom)) +
             (l.landscape ? "\\landscape" : "") + "\n";
    }
    for (std::size_t p = 0; p < m_doc.paras.size(); ++p) {
      const auto& para = m_doc.paras[p];
      out += ParaCodes(para.format);
      for (const auto& run : para.runs) {
        // "\plain" clears the previous run's effects, since CharCodes only switches effects on.
        // The space ends the last control word and is not text.
        out += "\\plain" + CharCodes(run.format) + " ";
        if (run.object)
          out += "{\\*\\formexobject " + Escaped(*run.object) + "}";
        else
          out += Escaped(run.text);
      }
      // The paragraph end's own format, which an empty paragraph shows.
      out += "\\plain" + CharCodes(para.endFormat) + " ";
      // The last paragraph gets no "\par"; the reader ends it at the closing brace, and a "\par"
      // here would add an empty paragraph on reading.
      if (p + 1 < m_doc.paras.size()) out += "\\par\n";
    }
    return out + "}\n";
  }

 private:
  // Faces are matched by name alone, so the charset first registered with a face is the one in the
  // table.
  int FontIndex(const std::wstring& face, int charset) {
    for (std::size_t i = 0; i < m_fonts.size(); ++i)
      if (m_fonts[i].first == face) return static_cast<int>(i);
    m_fonts.emplace_back(face, charset);
    return static_cast<int>(m_fonts.size() - 1);
  }

  // Returns the 1-based table index, or 0 for the automatic colour.
  int ColourIndex(std::optional<std::uint32_t> colour) {
    if (!colour) return 0;
    for (std::size_t i = 0; i < m_colours.size(); ++i)
      if (m_colours[i] == *colour) return static_cast<int>(i + 1);
    m_colours.push_back(*colour);
    return static_cast<int>(m_colours.size());
  }

  std::string ParaCodes(const ParaFormat& f) {
    std::string out = "\\pard";
    out += f.align == Align::kRight ? "\\qr" : f.align == Align::kCentre ? "\\qc" : "\\ql";
    // \li is the edge of the further lines and \fi the first line against it: start 567 with
    // offset -283 gives \li284 and \fi283. ParaIndents reverses this.
    out += "\\li" + std::to_string(f.startIndent + f.offset) + "\\ri" + std::to_string(f.rightIndent) + "\\fi" +
           std::to_string(-f.offset);
    // Single spacing needs no code because "\pard" has just reset it.
    if (f.lineSpacing > 0) out += "\\sl" + std::to_string(f.lineSpacing) + "\\slmult0";
    // The \pntext group is the visible bullet for programs that do not know \pn. RtfReader skips
    // it, so the bullet does not turn into text.
    if (f.bullets) out += "{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\'95}}{\\pntext\\'95\\tab}";
    return out;
  }

  std::string CharCodes(const CharFormat& f) {
    std::string out = "\\f" + std::to_string(FontIndex(f.face, f.charset)) + "\\fs" +
                      std::to_string(HalfPoints(f.sizeTwips));
    if (f.effects & kBold) out += "\\b";
    if (f.effects & kItalic) out += "\\i";
    if (f.effects & kUnderline) out += "\\ul";
    if (f.effects & kStrikeout) out += "\\strike";
    if (const int c = ColourIndex(f.colour); c != 0) out += "\\cf" + std::to_string(c);
    return out;
  }

  static std::string Escaped(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
      if (c == L'\\' || c == L'{' || c == L'}') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c == L'\t') {
        out += "\\tab ";
      } else if (c >= 0x20 && c < 0x80) {
        out += static_cast<char>(c);
      } else {
        const std::string ansi = vexo::ToAnsi(std::wstring(1, c));
        if (ansi.size() == 1 && ansi != "?" && c >= 0x80) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\'%02x", static_cast<unsigned char>(ansi[0]));
          out += hex;
        } else {
          for (char16_t u : vexo::ToUtf16(std::wstring(1, c)))
            out += "\\u" + std::to_string(static_cast<std::int16_t>(u)) + "?";
        }
      }
    }
    return out;
  }

  const StyledDoc& m_doc;
  const PageLayout* m_layout;
  std::vector<std::pair<std::wstring, int>> m_fonts;
  std::vector<std::uint32_t> m_colours;
};

// Where the characters of a group go: kSkip and kBullet drop them, the others collect them.
enum class Dest { kText, kSkip, kFontTable, kColourTable, kBullet, kObject };

// What a group inherits at "{" and gives up at "}". The default of 20 half-points equals
// CharFormat's 200 twips.
struct GroupState {
  Dest dest = Dest::kText;
  int font = 0;
  int halfPoints = 20;
  std::uint32_t effects = 0;
  int colour = 0;
  int skipAfterUnicode = 1;
};

// A one-pass parser for a single Read, which moves the document out at the end. The input, the
// finder and the layout must outlive it.
class RtfReader {
 public:
  RtfReader(std::string_view rtf, const ObjectFinder& find, PageLayout* layout)
      : m_in(rtf), m_find(find), m_layout(layout) {
    // A new StyledDoc already holds an empty paragraph, which would otherwise come before the text
    // read.
    m_doc.paras.clear();
  }

  StyledDoc Read() {
    // A base state below the document's own group keeps State() valid even for input without
    // braces; EndGroup never pops it.
    m_stack.push_back(GroupState{});
    bool ignorable = false;
    while (m_at < m_in.size()) {
      const char c = m_in[m_at++];
      if (c == '{') {
        FlushFontName();
        m_stack.push_back(m_stack.back());
        ignorable = false;
        // Marks that a control word coming next is the group's first and may name its destination.
        m_groupStart = true;
        continue;
      }
      if (c == '}') {
        EndGroup();
        continue;
      }
      if (c == '\\') {
        const bool first = m_groupStart;
        m_groupStart = false;
        ControlWord(first, ignorable);
        continue;
      }
      m_groupStart = false;
      // Bare line ends in the file are layout of the source, not text; paragraphs come from \par.
      if (c == '\r' || c == '\n') continue;
      Char(static_cast<wchar_t>(static_cast<unsigned char>(c)) < 0x80 ? static_cast<wchar_t>(c)
                                                                       : vexo::AnsiChar(static_cast<unsigned char>(c)));
    }
    // Input that stops before its outer group closes still keeps its last paragraph.
    if (!m_ended) EndPara();
    return std::move(m_doc);
  }

 private:
  GroupState& State() { return m_stack.back(); }

  void EndGroup() {
    FlushFontName();
    // A surplus "}" is ignored, so the base state stays.
    if (m_stack.size() <= 1) return;
    // The document's own group closes: its last paragraph ends in its formats.
    if (m_stack.size() == 2 && !m_ended) {
      // Must run before the pop, while the group's font and size are still the current state.
      EndPara();
      m_ended = true;
    }
    // The object is added when its outermost group closes. Groups nested in it inherit kObject and
    // have a kObject parent, so they add nothing.
    if (State().dest == Dest::kObject && m_stack[m_stack.size() - 2].dest == Dest::kText) {
      StyledRun run;
      run.format = Format(m_stack[m_stack.size() - 2]);
      run.object = m_objectName;
      // Calling an empty std::function would throw.
      if (m_find) run.objectFile = m_find(m_objectName);
      m_para.runs.push_back(std::move(run));
      m_objectName.clear();
    }
    m_stack.pop_back();
  }

  // Starts just after the backslash. A non-letter is a one-character symbol; letters form a word
  // with an optional signed number, which Apply carries out.
  void ControlWord(bool first, bool& ignorable) {
    if (m_at >= m_in.size()) return;
    const char c = m_in[m_at];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++m_at;
      switch (c) {
        case '\'': {
          if (m_at + 2 > m_in.size()) return;
          const int b = std::strtol(std::string(m_in.substr(m_at, 2)).c_str(), nullptr, 16);
          m_at += 2;
          if (m_skip > 0) {
            --m_skip;
            return;
          }
          Char(vexo::AnsiChar(static_cast<unsigned char>(b)));
          return;
        }
        case '*':
          ignorable = true;
          // Kept until the next control word, which then names a destination to skip if Apply does
          // not know it.
          m_pendingIgnorable = true;
          return;
        case '~':
          Char(L'\u00A0');
          return;
        case '\\':
        case '{':
        case '}':
          Char(static_cast<wchar_t>(c));
          return;
        case '\n':
        case '\r':
          EndPara();
          return;
        default:
          return;
      }
    }
    std::size_t start = m_at;
    while (m_at < m_in.size() && std::isalpha(static_cast<unsigned char>(m_in[m_at]))) ++m_at;
    const std::string word(m_in.substr(start, m_at - start));
    bool hasNumber = false;
    long number = 0;
    start = m_at;
    // For "\fi-283" the word is "fi" and the number -283.
    if (m_at < m_in.size() && (m_in[m_at] == '-' || std::isdigit(static_cast<unsigned char>(m_in[m_at])))) {
      ++m_at;
      while (m_at < m_in.size() && std::isdigit(static_cast<unsigned char>(m_in[m_at]))) ++m_at;
      number = std::strtol(std::string(m_in.substr(start, m_at - start)).c_str(), nullptr, 10);
      hasNumber = true;
    }
    // One space after a word belongs to the word; a second one would be text.
    if (m_at < m_in.size() && m_in[m_at] == ' ') ++m_at;
    const bool wasIgnorable = m_pendingIgnorable;
    m_pendingIgnorable = false;
    Apply(word, hasNumber, number, first || wasIgnorable, wasIgnorable);
  }

  // The order matters: destinations come first, then the skipped, bullet and table groups return
  // early, so that a \f or \red there cannot change the format of the text.
  void Apply(const std::string& w, bool hasNumber, long n, bool destination, bool ignorable) {
    GroupState& s = State();
    // "\b" and "\b1" switch on, "\b0" switches off.
    const bool on = !hasNumber || n != 0;
    if (destination) {
      if (w == "fonttbl") return void(s.dest = Dest::kFontTable);
      if (w == "colortbl") return void(s.dest = Dest::kColourTable);
      if (w == "pn") return void(s.dest = Dest::kBullet);
      if (w == "formexobject") return void(s.dest = Dest::kObject);
      if (w == "pntext" || w == "info" || w == "stylesheet" || w == "pict" || w == "header" || w == "footer" ||
          w == "object" || ignorable)
        return void(s.dest = Dest::kSkip);
    }
    // Nested groups copy this destination, so the whole skipped subtree stays silent.
    if (s.dest == Dest::kSkip) return;
    if (s.dest == Dest::kBullet) {
      if (w == "pnlvlblt") m_paraFormat.bullets = true;
      return;
    }
    if (s.dest == Dest::kColourTable) {
      const auto part = static_cast<std::uint32_t>(n & 0xFF);
      // Each part replaces its own byte, and the entry is stored at its ";".
      if (w == "red") m_colour = (m_colour.value_or(0) & 0xFFFF00) | part;
      if (w == "green") m_colour = (m_colour.value_or(0) & 0xFF00FF) | (part << 8);
      if (w == "blue") m_colour = (m_colour.value_or(0) & 0x00FFFF) | (part << 16);
      return;
    }
    if (s.dest == Dest::kFontTable) {
      if (w == "f") {
        FlushFontName();
        m_font = static_cast<int>(n);
      }
      return;
    }
    // Zero, negative and huge sizes leave the layout's own value in place.
    if (m_layout && hasNumber && n > 0 && n < 1000000) {
      int* size = w == "paperw" ? &m_layout->paperWidth : w == "paperh" ? &m_layout->paperHeight
                : w == "margl"  ? &m_layout->left       : w == "margr"  ? &m_layout->right
                : w == "margt"  ? &m_layout->top        : w == "margb"  ? &m_layout->bottom
                                : nullptr;
      if (size) return void(*size = RtfToHmm(n));
    }
    if (m_layout && w == "landscape") return void(m_layout->landscape = true);
    if (w == "par" || w == "line") return EndPara();
    if (w == "pard") {
      m_paraFormat = ParaFormat{};
      // Both go back to 0 along with the format, because ParaIndents adds them up again at the
      // next \li or \fi.
      m_li = m_fi = 0;
      return;
    }
    if (w == "plain") {
      const int skip = s.skipAfterUnicode;
      s = GroupState{s.dest, m_defaultFont};
      s.skipAfterUnicode = skip;
      return;
    }
    if (w == "deff") return void(m_defaultFont = static_cast<int>(n));
    if (w == "f") return void(s.font = static_cast<int>(n));
    if (w == "fs") return void(s.halfPoints = static_cast<int>(n));
    if (w == "cf") return void(s.colour = static_cast<int>(n));
    if (w == "b") return SetEffect(kBold, on);
    if (w == "i") return SetEffect(kItalic, on);
    if (w == "ul") return SetEffect(kUnderline, on);
    if (w == "ulnone") return SetEffect(kUnderline, false);
    if (w == "strike") return SetEffect(kStrikeout, on);
    // Align has no justified setting, so \qj reads as left.
    if (w == "ql" || w == "qj") return void(m_paraFormat.align = Align::kLeft);
    if (w == "qr") return void(m_paraFormat.align = Align::kRight);
    if (w == "qc") return void(m_paraFormat.align = Align::kCentre);
    if (w == "li") return void(m_li = static_cast<int>(n)), ParaIndents();
    if (w == "fi") return void(m_fi = static_cast<int>(n)), ParaIndents();
    if (w == "ri") return void(m_paraFormat.rightIndent = static_cast<int>(n));
    // A negative \sl means an exact height; its size is kept as "at least" spacing.
    if (w == "sl") return void(m_paraFormat.lineSpacing = static_cast<int>(std::labs(n)));
    if (w == "uc") return void(s.skipAfterUnicode = static_cast<int>(n));
    if (w == "tab") return Char(L'\t');
    if (w == "u") {
      // Negative numbers are the upper half of the 16-bit range: -4 becomes 65532, U+FFFC.
      Char(static_cast<wchar_t>(n < 0 ? n + 65536 : n));
      // Set after Char, which would otherwise count the character itself as a substitute and drop
      // it.
      m_skip = s.skipAfterUnicode;
      return;
    }
  }

  // Recomputed from both values, so \li and \fi may come in either order.
  void ParaIndents() {
    m_paraFormat.startIndent = m_li + m_fi;
    m_paraFormat.offset = -m_fi;
  }

  void SetEffect(std::uint32_t bit, bool on) {
    if (on)
      State().effects |= bit;
    else
      State().effects &= ~bit;
  }

  // Resolves table indexes at the moment of use, so the font and colour tables have to come before
  // the text. An unknown font gives the default face, an unknown colour the automatic one.
  CharFormat Format(const GroupState& s) const {
    CharFormat f;
    const auto name = m_fontNames.find(s.font);
    f.face = name != m_fontNames.end() ? name->second : CharFormat().face;
    f.charset = CharsetForFace(f.face);
    f.sizeTwips = s.halfPoints * 10;
    f.effects = s.effects;
    if (s.colour >= 0 && static_cast<std::size_t>(s.colour) < m_colours.size()) f.colour = m_colours[s.colour];
    return f;
  }

  void Char(wchar_t c) {
    GroupState& s = State();
    if (m_skip > 0) {
      --m_skip;
      return;
    }
    switch (s.dest) {
      case Dest::kFontTable:
        if (c == L';')
          FlushFontName();
        else
          m_fontName += c;
        return;
      case Dest::kColourTable:
        // An entry without its parts is the automatic colour.
        if (c == L';') {
          m_colours.push_back(m_colour);
          m_colour.reset();
        }
        return;
      case Dest::kObject:
        // Leading spaces are dropped from the name, later ones are kept.
        if (c != L' ' || !m_objectName.empty()) m_objectName += c;
        return;
      case Dest::kText: {
        const CharFormat f = Format(s);
        // Characters of equal format join one run even across group borders; an object always
        // separates runs.
        if (!m_para.runs.empty() && !m_para.runs.back().object && m_para.runs.back().format == f)
          m_para.runs.back().text += c;
        else
          m_para.runs.push_back(StyledRun{std::wstring(1, c), f, std::nullopt, std::nullopt});
        return;
      }
      default:
        return;
    }
  }

  // Called at ";", at braces and at the next \f, so a name is stored under its own number however
  // the entry ends.
  void FlushFontName() {
    if (State().dest != Dest::kFontTable || m_fontName.empty()) return;
    m_fontNames[m_font] = BoundedFace(vexo::Trim(m_fontName));
    m_fontName.clear();
  }

  // The paragraph format is copied, not reset, so it carries on to the next paragraph until \pard.
  void EndPara() {
    m_para.format = m_paraFormat;
    m_para.endFormat = Format(State());
    m_doc.paras.push_back(std::move(m_para));
    m_para = StyledPara{};
  }

  std::string_view m_in;
  const ObjectFinder& m_find;
  PageLayout* m_layout;
  std::size_t m_at = 0;
  std::vector<GroupState> m_stack;
  bool m_groupStart = false, m_pendingIgnorable = false;
  int m_skip = 0;
  int m_defaultFont = 0, m_font = 0, m_li = 0, m_fi = 0;
  std::optional<std::uint32_t> m_colour;
  std::wstring m_fontName, m_objectName;
  std::map<int, std::wstring> m_fontNames;
  std::vector<std::optional<std::uint32_t>> m_colours;
  ParaFormat m_paraFormat;
  bool m_ended = false;
  StyledPara m_para;
  StyledDoc m_doc;
};

}  // namespace

std::string WriteRtf(const StyledDoc& doc) { return RtfWriter(doc, nullptr).Write(); }
std::string WriteRtf(const StyledDoc& doc, const PageLayout& layout) { return RtfWriter(doc, &layout).Write(); }

// Without a layout the page set-up words are passed over.
StyledDoc ReadRtf(std::string_view rtf, const ObjectFinder& find) { return RtfReader(rtf, find, nullptr).Read(); }
StyledDoc ReadRtf(std::string_view rtf, const ObjectFinder& find, PageLayout& layout) {
  return RtfReader(rtf, find, &layout).Read();
}

// Judges by the extension alone; the file is not opened.
bool IsRichTextFile(const std::filesystem::path& file) {
  std::wstring ext = file.extension().wstring();
  for (auto& c : ext) c = static_cast<wchar_t>(std::towlower(c));
  return ext == L".rtf";
}
