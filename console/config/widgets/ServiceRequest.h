#pragma once
// The maintenance request for one lift (dialog 202): the operator picks or types a reason, and the
// request goes to the maintenance service with the lift's current fault texts, gathered from the
// server as the dialog opens. The outcome is journalled as an operator event. GUI thread only.
#include <string>
#include <vector>

#include "console/config/widgets/ServiceDialog.h"

class CLiftB;
class CRootB;
class QComboBox;

namespace vexo {

class CServiceRequest : public ServiceDialog {
  Q_OBJECT

 public:
  // The root and the lift outlive the dialog.
  CServiceRequest(CRootB& root, const CLiftB& lift, ServiceEnv env, QWidget* parent = nullptr);

  QComboBox* Reasons() const { return m_reasons; }
  const std::vector<std::wstring>& FaultTexts() const { return m_faultTexts; }

 protected:
  void Send() override;
  void showEvent(QShowEvent* e) override;

 private:
  CRootB& m_root;
  const CLiftB& m_lift;
  QComboBox* m_reasons;
  std::vector<std::wstring> m_faultTexts;
  QTimer m_listTimer;
  bool m_shown = false;
};

}  // namespace vexo
