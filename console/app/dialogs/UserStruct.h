#pragma once
// The end of the user structure dialog: hosts the tree of the objects a user may (with a group)
// or may not reach, captioned "Доступны для <user>" or "Недоступны для <user>"; the tree's choice
// (private message 32788) ends it with 1. The tree itself is the users' folder's. Modal; GUI
// thread only.
#include <QDialog>
#include <memory>
#include <string>

#include "console/shell/SmallDialogLogic.h"

class CUserStruct final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMsgChosen = 32788;
  // The tree widget is shown on control 1018 and owned by the dialog; `tree` fills it.
  CUserStruct(std::unique_ptr<QWidget> treeWidget, vexo::IUserStructTree& tree, std::wstring user,
              std::wstring group, QWidget* parent = nullptr);
  ~CUserStruct() override;
  // The tree's message 32788: lParam is the chosen object.
  void OnMessage(int message, std::intptr_t lParam);
  std::intptr_t Chosen() const { return m_chosen; }
  QWidget* Tree() const { return m_treeWidget; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Enter ends with 1 and no lift, Escape and the close box with 2.
  void accept() override { done(1); }
  void reject() override { done(2); }
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnInitDialog();
  QWidget* m_treeWidget = nullptr;
  vexo::IUserStructTree& m_tree;
  std::wstring m_user;
  std::wstring m_group;
  std::intptr_t m_chosen = 0;
};
