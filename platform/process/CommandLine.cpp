/*
 * Splits a command line into words under two sets of quoting rules: SplitCommandLine follows those
 * of a POSIX shell, without expansions, and SplitWindowsCommandLine those of Windows programs.
 * Both scan once from left to right and report no errors; a quote left open runs to the end of the
 * line.
 */
#include "platform/process/CommandLine.h"

namespace vexo {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

}  // namespace

// Quoted and bare pieces that touch form one word: a"b c"d gives ab cd.
std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
  std::vector<std::wstring> words;
  std::wstring word;
  bool inWord = false;  // "" is a word of its own
  std::size_t i = 0;
  while (i < line.size()) {
    const wchar_t c = line[i];
    if (IsBlank(c)) {
      if (inWord) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word.
      word.clear();
      inWord = false;
      ++i;
      continue;
    }
    inWord = true;
    if (c == L'\'') {
      const std::size_t end = line.find(L'\'', i + 1);
      const std::size_t stop = end == std::wstring_view::npos ? line.size() : end;
      word.append(line.substr(i + 1, stop - i - 1));
      i = end == std::wstring_view::npos ? line.size() : end + 1;
    } else if (c == L'"') {
      ++i;
      while (i < line.size() && line[i] != L'"') {
        // Within double quotes a backslash escapes just these three characters; before any other
        // it stays in the word, so "a\n" keeps both characters.
        if (line[i] == L'\\' && i + 1 < line.size() &&
            (line[i + 1] == L'"' || line[i + 1] == L'\\' || line[i + 1] == L'$'))
          ++i;
        word.push_back(line[i++]);
      }
      if (i < line.size()) ++i;  // the closing quote
    } else if (c == L'\\' && i + 1 < line.size()) {
      word.push_back(line[i + 1]);
      i += 2;
    } else {
      word.push_back(c);
      ++i;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

}  // namespace vexo

namespace vexo {

std::vector<std::wstring> SplitWindowsCommandLine(std::wstring_view line) {
  std::vector<std::wstring> words;
  std::size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
  };
  skipBlanks();
  if (i == line.size()) return words;
  // The program's name knows no escapes: a path's backslashes stay as they are.
  std::wstring program;
  if (line[i] == L'"') {
    const std::size_t end = line.find(L'"', i + 1);
    program = line.substr(i + 1, end == line.npos ? line.npos : end - i - 1);
    // Text right after the closing quote is not joined to the name; "a"b gives a and then b.
    i = end == line.npos ? line.size() : end + 1;
  } else {
    while (i < line.size() && line[i] != L' ' && line[i] != L'\t') program += line[i++];
  }
  words.push_back(std::move(program));
  for (;;) {
    skipBlanks();
    if (i >= line.size()) break;
    std::wstring word;
    bool quoted = false;
    while (i < line.size()) {
      const wchar_t c = line[i];
      if (!quoted && (c == L' ' || c == L'\t')) break;
      if (c == L'\\') {
        // Backslashes are special only in front of a quote, where each pair gives one. Three and a
        // quote give one backslash and a literal quote; four and a quote give two, and the quote
        // is left for the next pass to open or close quoting.
        std::size_t slashes = 0;
        while (i < line.size() && line[i] == L'\\') ++slashes, ++i;
        if (i < line.size() && line[i] == L'"') {
          word.append(slashes / 2, L'\\');
          if (slashes % 2 == 1) {
            word += L'"';
            ++i;
          }
        } else {
          word.append(slashes, L'\\');
        }
        continue;
      }
      if (c == L'"') {
        // Within quotes a doubled quote stands for one and quoting goes on: "a""b" gives a"b.
        if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
          word += L'"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      word += c;
      ++i;
    }
    // The word may be empty, since "" is an argument too.
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace vexo
