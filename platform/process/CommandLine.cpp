#include "platform/process/CommandLine.h"

namespace vexo {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

}  // namespace

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
  std::vector<std::wstring> words;
  std::wstring word;
  bool inWord = false;  // "" is a word of its own
  std::size_t i = 0;
  while (i < line.size()) {
    const wchar_t c = line[i];
    if (IsBlank(c)) {
      if (inWord) words.push_back(std::move(word));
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
