#pragma once
// Formex's plain-text documents (form pages, texts, formed reports): UTF-16LE after FF FE or 8-bit
// text in the OEM or ANSI code page, whose formatting travels as codes between "{{" and "}}":
// "{{face;size;effects;colour;numbering;align;start;right;offset;spacing}}" with empty or missing
// fields keeping their value, "{{*landscape;left;right;top;bottom;header;footer}}" in millimetres
// and "{{+name}}" for an embedded file. The writer puts codes only where they cannot break the
// form page language: never in a line that begins with ">", nor inside a field slot ("$"/"&" to
// "?"), a run of "#" or an "@" form. Plain functions, any thread; bad input is text, never an error:
// a code with a field that is no number stays in the text as it stands.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printforms/text/StyledText.h"

struct TextFileLines {
  std::vector<std::wstring> lines;  // without their line ends; carriage returns dropped
  bool utf16 = false;               // the file began with FF FE
};

// ansi: 8-bit bytes are Windows-1251, otherwise code page 866. The last line counts without a
// line feed when it holds anything.
TextFileLines DecodeTextFile(std::string_view bytes, bool ansi);
// The file's bytes for a text with "\r\n" line ends: FF FE and UTF-16LE, or 8-bit in the page.
std::string EncodeTextFile(std::wstring_view text, bool utf16, bool ansi);

// The file an embedded object is shown from, for the name a code carries; nothing when there is
// none to show (then the object is shown as its name).
using ObjectFinder = std::function<std::optional<std::filesystem::path>(const std::wstring& name)>;

// A name an object code may be looked up by: a file name alone, without a folder in either
// notation, so that a document cannot pull in an arbitrary file.
bool IsBareObjectName(const std::wstring& name);

enum class CodeUse {
  kAll,          // a document: objects are embedded, the page setup is taken
  kFormatsOnly,  // a page header or footer: object and page setup codes are dropped
};

struct CodedDocument {
  StyledDoc doc;
  PageLayout layout;         // the layout given in, changed by the page setup codes read
  bool layoutGiven = false;  // a page setup code was read
  // What was read as text because it was no well-formed code, one line each, for the log.
  std::vector<std::wstring> problems;
};

CodedDocument ReadCodedText(const std::vector<std::wstring>& lines, const PageLayout& layout,
                            const ObjectFinder& find, CodeUse use = CodeUse::kAll);

// A page header or footer file as a document's reader reads it, without its object and page setup
// codes; nothing when it cannot be read.
std::optional<StyledDoc> ReadSideFile(const std::filesystem::path& file, bool ansi);

// The document as coded text with "\r\n" line ends, starting with the page setup code.
std::wstring WriteCodedText(const StyledDoc& doc, const PageLayout& layout);

// The file or form name with "_top" or "_bottom" added to the name before its extension: the
// page header and footer beside a formed report.
std::wstring WithSideSuffix(const std::wstring& file, const std::wstring& suffix);

// The face as a code and a font may hold it: at most 31 characters.
std::wstring BoundedFace(std::wstring face);
