#include "console/app/dialogs/UserStruct.h"

#include <QKeyEvent>
#include <QResizeEvent>

#include "platform/resources/Resources.h"

CUserStruct::CUserStruct(std::unique_ptr<QWidget> treeWidget, vexo::IUserStructTree& tree, std::wstring user,
                         std::wstring group, QWidget* parent)
    : QDialog(parent),
      m_treeWidget(treeWidget.release()),
      m_tree(tree),
      m_user(std::move(user)),
      m_group(std::move(group)) {
  setObjectName(QStringLiteral("dUserStruct"));
  m_treeWidget->setParent(this);
  m_treeWidget->setObjectName(QStringLiteral("t1018"));
  m_treeWidget->move(0, 0);
  resize(360, 420);
  OnInitDialog();
}

// The tree widget is a child and goes with the dialog; the tree's data are its owner's.
CUserStruct::~CUserStruct() = default;

void CUserStruct::OnInitDialog() {
  m_tree.Init(m_user, m_group);
  setWindowTitle(QString::fromStdWString(vexo::UserStructCaption(
      vexo::LoadResString(34182).value_or(L"Доступны для"),
      vexo::LoadResString(34181).value_or(L"Недоступны для"), m_user, !m_group.empty())));
}

void CUserStruct::OnMessage(int message, std::intptr_t lParam) {
  if (message != kMsgChosen) return;
  m_chosen = lParam;
  done(1);
}

void CUserStruct::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The client area less 4 pixels each way, in the tree's place.
  const QSize size = event->size();
  m_treeWidget->resize(std::max(0, size.width() - 4), std::max(0, size.height() - 4));
}

void CUserStruct::keyPressEvent(QKeyEvent* event) {
  // The dialog has no default button: Enter is OK all the same.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
