#pragma once
// The lift group's name and note (dialog 131, titled "Группа" and the number). OK and the close
// box ask "Сохранить ?" when the operator changed something; "Отменить" ends with 2 unasked.
// GUI thread.
#include <QDialog>

#include "console/shell/EditorClose.h"
#include "console/users/UserBoxes.h"

class CGroupDisp;
class QLineEdit;

class CUpdateGroup : public QDialog {
  Q_OBJECT
 public:
  CUpdateGroup(CGroupDisp& group, vexo::UserBoxes& boxes, QWidget* parent = nullptr);
  void OnOK();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override { done(2); }

 private:
  CGroupDisp& m_group;
  vexo::UserBoxes& m_boxes;
  vexo::EditorClose m_close;
  QLineEdit* m_name;
  QLineEdit* m_comm;
};
