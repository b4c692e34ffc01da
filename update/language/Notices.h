#pragma once
// What the update service told Glossan: the notices in the order they came, the oldest dropped
// so that at most 401 are kept, each with the local time it came at. The sink appends from the
// bus's thread and posts the dialog's refill messages; the dialog reads a copy on its own thread.
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/messages/MessageSink.h"
#include "update/service/lib/RenovoContract.h"

namespace vexo::glossan {

// The dialog's messages: refill the list; refill it and let the connection go.
inline constexpr std::uint32_t kMsgRefill = 0x8001;
inline constexpr std::uint32_t kMsgComplete = 0x8002;

struct Notice {
  std::uint32_t code = 0;
  std::uint32_t option = 0;
  std::wstring text;
  std::chrono::system_clock::time_point time;
};

class CNoticeList {
 public:
  // More than this are trimmed before the next one is added.
  static constexpr std::size_t kKept = 400;

  void Append(Notice notice);
  std::vector<Notice> Copy() const;

 private:
  mutable std::mutex m_lock;
  std::deque<Notice> m_notices;
};

// "%d.%m.%Y %H:%M.%S" in local time: a dot between the minutes and the seconds.
std::wstring NoticeTime(std::chrono::system_clock::time_point time);

// Glossan's sink: every notice is kept; completion asks for the refill and the end of the
// connection, the service's shutdown for nothing (it shows with the next notice), anything else
// for the refill. Any thread.
class CReceive final : public renovo::IRenovoReceive {
 public:
  CReceive(CNoticeList& list, IMessageSink& dialog) : m_list(list), m_dialog(dialog) {}
  renovo::HRESULT Notification(std::uint32_t Cod, std::uint32_t Option, const std::wstring& aDescription) override;

 private:
  CNoticeList& m_list;
  IMessageSink& m_dialog;
};

}  // namespace vexo::glossan
