/*
 * Sends one diagnostic text through a CRenovoDownload made for that call alone, and turns an
 * ErrorUPD into a log entry instead of passing it on.
 */
#include "update/service/UpdatePost.h"

#include "update/service/lib/ErrorUPD.h"

namespace vexo::renovo::daemon {

void CUpdatePost::PutPost(const std::wstring& text, const Guid& installation) {
  if (!m_log) return;
  CRenovoDownload post(m_options, *m_log, {});
  post.SetIdentity(installation, m_version, m_pathConfig, OleDate::Null(), {});
  try {
    post.PostDiagnostic(m_server, m_pathConfig, text);
  } catch (const ErrorUPD& e) {
    m_log->LogError(L"CRenovo::PutPost " + e.Text(), e.Code());
  }
}

}  // namespace vexo::renovo::daemon
