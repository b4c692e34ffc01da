#pragma once
// Formatted text as Formex holds it between its files and its view: paragraphs of runs, each run
// with its whole character format, each paragraph with its paragraph format; an embedded object is
// a run of its own. The coded text files, the rich-text files and the view all convert to and from
// this, so that no file format needs the view to be read or written. Plain values, any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

inline constexpr int kSymbolCharset = 2;
inline constexpr int kCyrillicCharset = 204;
inline constexpr int kRussianLanguage = 1049;

// The character set a face is shown in: the symbol set for "Wingdings", Cyrillic for the rest.
int CharsetForFace(const std::wstring& face);

enum Effect : std::uint32_t { kBold = 1, kItalic = 2, kUnderline = 4, kStrikeout = 8 };

struct CharFormat {
  std::wstring face = L"Courier New";
  int sizeTwips = 200;
  std::uint32_t effects = 0;          // Effect bits
  std::optional<std::uint32_t> colour;  // 0x00BBGGRR; none: the automatic (text) colour
  int charset = kCyrillicCharset;
  friend bool operator==(const CharFormat&, const CharFormat&) = default;
};

enum class Align { kLeft = 1, kRight = 2, kCentre = 3 };

// Indents and spacing in twips; the start indent is the first line's, the offset that of the
// further lines against the first; a line spacing of 0 is single spacing, more is "at least".
struct ParaFormat {
  bool bullets = false;
  Align align = Align::kLeft;
  int startIndent = 0;
  int rightIndent = 0;
  int offset = 0;
  int lineSpacing = 0;
  friend bool operator==(const ParaFormat&, const ParaFormat&) = default;
};

struct StyledRun {
  std::wstring text;  // empty for an object
  CharFormat format;
  // An embedded object: the name it is written with, and the file it is shown from when one was
  // found; without a file it is shown as its name.
  std::optional<std::wstring> object;
  std::optional<std::filesystem::path> objectFile;
  friend bool operator==(const StyledRun&, const StyledRun&) = default;
};

struct StyledPara {
  ParaFormat format;
  std::vector<StyledRun> runs;
  CharFormat endFormat;  // the format of the paragraph end, which an empty paragraph shows
  friend bool operator==(const StyledPara&, const StyledPara&) = default;
};

// At least one paragraph; the last has no paragraph end after it.
struct StyledDoc {
  std::vector<StyledPara> paras{StyledPara{}};
  friend bool operator==(const StyledDoc&, const StyledDoc&) = default;
  std::wstring PlainText() const;  // paragraphs joined by "\r", objects as U+FFFC
};

// Page layout in hundredths of a millimetre.
struct PageLayout {
  bool landscape = false;
  int left = 1500, top = 1000, right = 1000, bottom = 1500;
  int header = 0, footer = 0;
  int paperWidth = 21000, paperHeight = 29700;
  friend bool operator==(const PageLayout&, const PageLayout&) = default;
  int PaperWidth() const { return paperWidth; }
  int PaperHeight() const { return paperHeight; }
  // A4 in the orientation of the landscape flag.
  void SetA4() {
    paperWidth = landscape ? 29700 : 21000;
    paperHeight = landscape ? 21000 : 29700;
  }
};
