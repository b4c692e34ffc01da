/*
 * Splits a relative name into pieces, refusing one that starts elsewhere or climbs, then joins the
 * pieces to the root and compares the result with the root piece by piece. CheckRelative does the
 * first half only, so a name can be judged before a root is known.
 */
#include "update/service/lib/RootPath.h"

#include <vector>

#include "platform/errors/SystemError.h"
#include "platform/text/Text.h"
#include "update/service/lib/ErrorUPD.h"

namespace vexo::renovo {
namespace {

[[noreturn]] void Refuse(std::wstring_view relative, std::wstring_view entry) {
  throw ErrorUPD(L"Path outside the root: \"" + std::wstring(relative) + L"\" of " + std::wstring(entry),
                 static_cast<std::int32_t>(kSystemErrorInvalid));
}

std::vector<std::wstring> Pieces(std::wstring_view relative, std::wstring_view entry) {
  // Any character before the colon counts, so "C:\x" and "C:x" are both refused.
  const bool driveLetter = relative.size() >= 2 && relative[1] == L':';
  if (!relative.empty() && (relative[0] == L'\\' || relative[0] == L'/' || driveLetter))
    Refuse(relative, entry);
  std::vector<std::wstring> pieces;
  std::size_t from = 0;
  // With "<=" an empty name or a closing separator gives one last empty piece, which is dropped
  // below.
  while (from <= relative.size()) {
    std::size_t at = relative.find_first_of(L"\\/", from);
    if (at == relative.npos) at = relative.size();
    const std::wstring_view piece = relative.substr(from, at - from);
    if (piece == L"..") Refuse(relative, entry);
    if (!piece.empty() && piece != L".") pieces.emplace_back(piece);
    from = at + 1;
  }
  return pieces;
}

}  // namespace

void CheckRelative(std::wstring_view relative, std::wstring_view entry) { Pieces(relative, entry); }

std::filesystem::path JoinUnderRoot(const std::filesystem::path& root, std::wstring_view relative,
                                    std::wstring_view entry) {
  const std::filesystem::path base = root.lexically_normal();
  std::filesystem::path out = base;
  for (const std::wstring& piece : Pieces(relative, entry)) out /= ToUtf8(piece);
  out = out.lexically_normal();
  // Whatever the pieces are, the result must begin with every piece of the root.
  auto b = base.begin(), o = out.begin();
  // A root written "/opt/app/" ends in an empty piece that a joined path lacks, so the comparison
  // stops there.
  for (; b != base.end() && !b->empty(); ++b, ++o)
    if (o == out.end() || *o != *b) Refuse(relative, entry);
  return out;
}

}  // namespace vexo::renovo
