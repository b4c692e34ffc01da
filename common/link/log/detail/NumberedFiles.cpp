/*
 * Names, opens, finds and deletes the numbered files of one log. No number is remembered between
 * calls: FindLast and DeleteUpTo share one scan of the folder, which hands them each matching path
 * with the number parsed from its name. A folder that cannot be read ends the scan quietly.
 */
#include "common/link/log/detail/NumberedFiles.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/files/PrivateFiles.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace vexo {
namespace {

// Numbers beyond this are taken as this, so that the next number never overflows.
constexpr long long kMaxNumber = 999'999'999;

template <typename Fn>
void ForEachOwnFile(const NumberedFiles& files, Fn&& fn) {
  std::error_code ec;
  std::filesystem::directory_iterator it(files.folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    // A separate error code, so that one entry whose type cannot be read does not end the whole
    // scan.
    if (it->is_directory(typeEc)) continue;
    const std::wstring name = FromUtf8(it->path().filename().string());
    const std::wstring_view head = files.prefix.empty() ? std::wstring_view(&files.letter, 1) : files.prefix;
    // Keeps head and ending from overlapping and the subtraction below from wrapping: with "B" and
    // ".Bad" a name needs 5 characters.
    if (name.size() < head.size() + files.ending.size()) continue;
    if (!EqualsNoCaseAscii(std::wstring_view(name).substr(0, head.size()), head)) continue;
    if (!EqualsNoCaseAscii(std::wstring_view(name).substr(name.size() - files.ending.size()), files.ending))
      continue;
    fn(it->path(), NumberOfName(name, head.size()));
  }
}

}  // namespace

int NumberOfName(std::wstring_view name, std::size_t head) {
  long long n = 0;
  // "B0000105.Bad" with a head of 1 gives 105; "B.Bad" stops at once and gives 0.
  for (std::size_t i = head; i < name.size() && name[i] >= L'0' && name[i] <= L'9'; ++i)
    n = std::min(kMaxNumber, n * 10 + (name[i] - L'0'));
  return static_cast<int>(n);
}

std::filesystem::path NumberedFiles::PathOf(int number) const {
  if (!prefix.empty()) return folder / ToUtf8(Format(L"%s%07d%s", std::wstring(prefix), number, ending));
  return folder / ToUtf8(Format(L"%c%07d%s", letter, number, ending));
}

bool NumberedFiles::Open(std::ofstream& stream, int number) const {
  const std::filesystem::path path = PathOf(number);
  if (!MakePrivateFile(path)) return false;
  stream.open(path, std::ios::out | std::ios::app | std::ios::binary);
  return stream.is_open();
}

int NumberedFiles::FindLast() const {
  int last = 1;
  ForEachOwnFile(*this, [&](const std::filesystem::path&, int n) { last = std::max(last, n); });
  return last;
}

void NumberedFiles::DeleteUpTo(int number) const {
  // Collected first, since removing files during the scan leaves open what the iterator still
  // visits.
  std::vector<std::filesystem::path> old;
  ForEachOwnFile(*this, [&](const std::filesystem::path& path, int n) {
    if (n <= number) old.push_back(path);
  });
  for (const auto& path : old) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
}

}  // namespace vexo
