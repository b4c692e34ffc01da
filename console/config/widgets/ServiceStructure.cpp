/*
 * Sends the structure of the whole park through the shared service dialog. The document is built
 * on the GUI thread with no lift, reason or fault texts, then moved into the worker's lambda
 * together with a copy of the environment.
 */
#include "console/config/widgets/ServiceStructure.h"

#include "console/model/RootS.h"

namespace vexo {

CServiceStructure::CServiceStructure(CRootB& root, ServiceEnv env, QWidget* parent)
    : ServiceDialog(QStringLiteral("Послать структуру в службу обслуживания"), QStringLiteral("Послать"),
                    std::move(env), parent),
      m_root(root) {
  setMinimumWidth(360);
}

void CServiceStructure::Send() {
  ServiceDocument document =
      MakeServiceDocument(m_root, CRootS::kStructure, nullptr, L"", {}, m_env.user, *m_env.log);
  StartWork([document = std::move(document),
             env = m_env](const std::atomic<bool>& aborted) { RunServiceStructure(document, env, aborted); },
            L"CServiceStructure::WorkItemFunc");
}

}  // namespace vexo
