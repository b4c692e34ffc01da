/*
 * Lets the operator choose or type a reason and sends it with one lift's fault texts. The
 * constructor fills the reason list and gathers the texts; Send checks the reason, builds the
 * document and passes a finished job to the base class's StartWork.
 */
#include "console/config/widgets/ServiceRequest.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

#include "common/link/errors/ErrorDisplay.h"
#include "console/model/RootS.h"

namespace vexo {

CServiceRequest::CServiceRequest(CRootB& root, const CLiftB& lift, ServiceEnv env, QWidget* parent)
    : ServiceDialog(QStringLiteral("Формирование заявки на"), QStringLiteral("Послать заявку"),
                    std::move(env), parent),
      m_root(root),
      m_lift(lift),
      m_reasons(new QComboBox) {
  m_reasons->setEditable(true);
  // Typed text is used as it stands and is not added to the list.
  m_reasons->setInsertPolicy(QComboBox::NoInsert);
  m_reasons->setMinimumContentsLength(60);
  m_reasons->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  for (const auto& reason : ServiceReasons(m_env.reasons))
    m_reasons->addItem(QString::fromStdWString(reason));
  // The standard reasons are long: the list shows them whole.
  m_reasons->view()->setMinimumWidth(m_reasons->view()->sizeHintForColumn(0) + 24);
  auto* form = new QFormLayout;
  form->addRow(new QLabel(QStringLiteral("Причина")), m_reasons);
  m_body->addLayout(form);
  // Without a states source the fault texts stay empty and the request can still be sent.
  if (m_env.states) m_faultTexts = GatherFaultTexts(m_lift, *m_env.states, *m_env.log);

  // The list opens by itself so that the operator can pick a reason at once.
  m_listTimer.setSingleShot(true);
  m_listTimer.setInterval(kReasonListDelay);
  connect(&m_listTimer, &QTimer::timeout, m_reasons, &QComboBox::showPopup);
}

void CServiceRequest::showEvent(QShowEvent* e) {
  ServiceDialog::showEvent(e);
  // Only the first showing starts the timer, so hiding and showing the dialog again does not
  // reopen the list.
  if (!m_shown) m_listTimer.start();
  m_shown = true;
}

void CServiceRequest::Send() {
  const std::wstring reason = m_reasons->currentText().toStdWString();
  if (const auto error = ValidateReason(reason)) {
    ShowError(*error);
    return;
  }
  // The document is built here on the GUI thread. The worker's lambda owns the job and a copy of
  // the environment and does not capture the dialog.
  ServiceRequestJob job{
      MakeServiceDocument(m_root, CRootS::kRequest, &m_lift, reason, m_faultTexts, m_env.user, *m_env.log),
      m_lift.IdDB, reason};
  StartWork([job = std::move(job),
             env = m_env](const std::atomic<bool>& aborted) { RunServiceRequest(job, env, aborted); },
            L"CServiceRequest::WorkItemFunc");
}

}  // namespace vexo
