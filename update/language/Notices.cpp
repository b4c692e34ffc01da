/*
 * Stores each notice under a lock with its time of arrival, then tells the dialog by message, so
 * that the bus's thread touches no widget.
 */
#include "update/language/Notices.h"

#include "platform/text/Text.h"
#include "platform/time/LocalTime.h"

namespace vexo::glossan {

// With 401 held, the oldest goes and the new one makes 401 again; with 400 held, none goes.
void CNoticeList::Append(Notice notice) {
  std::lock_guard lock(m_lock);
  while (m_notices.size() > kKept) m_notices.pop_front();
  m_notices.push_back(std::move(notice));
}

std::vector<Notice> CNoticeList::Copy() const {
  std::lock_guard lock(m_lock);
  return {m_notices.begin(), m_notices.end()};
}

std::wstring NoticeTime(std::chrono::system_clock::time_point time) {
  return FromUtf8(FormatLocalTime(time, "%d.%m.%Y %H:%M.%S"));
}

renovo::HRESULT CReceive::Notification(std::uint32_t Cod, std::uint32_t Option, const std::wstring& aDescription) {
  // Stored before the message is posted, so the refill it causes finds this notice.
  m_list.Append({Cod, Option, aDescription, std::chrono::system_clock::now()});
  if (Cod == renovo::nfComplete)
    m_dialog.Post(kMsgComplete, 0, 0);
  else if (Cod != renovo::nfShutdown)
    m_dialog.Post(kMsgRefill, 0, 0);
  return renovo::S_OK;
}

}  // namespace vexo::glossan
