#pragma once
// Posting the whole structure of the lift park to the maintenance service (dialog 203); the
// outcome is told in a box and in the main log. GUI thread only.
#include "console/config/widgets/ServiceDialog.h"

class CRootB;

namespace vexo {

class CServiceStructure : public ServiceDialog {
  Q_OBJECT

 public:
  // The root outlives the dialog.
  CServiceStructure(CRootB& root, ServiceEnv env, QWidget* parent = nullptr);

 protected:
  void Send() override;

 private:
  CRootB& m_root;
};

}  // namespace vexo
