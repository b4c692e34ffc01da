#pragma once
// What Novira heard and said: every notice of the update service and the runner's own messages
// (code 0), in the order they came, with the local time each was made. The list only grows in a
// process and rides across a restart in SaveList.txt (UTF-8, one "code;option;dd.mm.yy
// hh:mm:ss;text" line each, CR LF). The service's sink appends on the bus's thread while the GUI
// thread reads; every call holds the one lock, file writing and reading included.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time/OleDate.h"

namespace vexo::novira {

struct CNotice {
  std::uint32_t code = 0;
  std::uint32_t option = 0;
  std::wstring text;
  OleDate time = OleDate::Null();
  bool operator==(const CNotice&) const = default;
};

class CNoticeList {
 public:
  static constexpr wchar_t kFileName[] = L"SaveList.txt";

  void Append(CNotice notice);
  std::size_t Count() const;
  // Whether the text of an entry from `first` on holds the name, letter case aside.
  bool Mentions(std::size_t first, std::wstring_view name) const;
  std::vector<CNotice> Copy() const;

  // Rewrites the file with the whole list; nothing happens when it cannot be written.
  void Save(const std::filesystem::path& file) const;
  // Appends an entry per line of the file, if it can be read; the parts of a line that do not
  // read keep code 0, option 0, the time `now` and an empty text.
  void Load(const std::filesystem::path& file, OleDate now);

 private:
  mutable std::mutex m_lock;
  std::vector<CNotice> m_notices;
};

// A line of the file, without its line end, and back.
std::string NoticeLine(const CNotice& notice);
CNotice ParseNoticeLine(std::string_view line, OleDate now);

// "%d.%m.%y %H:%M:%S" of a time; empty when it is no valid date.
std::wstring NoticeTime(OleDate time);

}  // namespace vexo::novira
