/*
 * Shows the configuration code's messages and questions as Qt boxes over m_parent. Each call
 * blocks in exec() until the user answers, while events still run, and the questions translate
 * Qt's button into a BoxAnswer.
 */
#include "console/config/widgets/DialogBoxesQt.h"

#include <QMessageBox>

namespace vexo {
namespace {

QMessageBox::Icon QtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Exclamation:
      return QMessageBox::Warning;
    case BoxIcon::Question:
      return QMessageBox::Question;
    case BoxIcon::Information:
      return QMessageBox::Information;
    case BoxIcon::Stop:
      return QMessageBox::Critical;
    case BoxIcon::None:
      break;
  }
  // Reached by BoxIcon::None; leaving out a default lets the compiler point at an enumerator added
  // later without a case.
  return QMessageBox::NoIcon;
}

}  // namespace

void QtDialogBoxes::Message(const std::wstring& text, BoxIcon icon) {
  QMessageBox box(QtIcon(icon), QStringLiteral("Zarvo"), QString::fromStdWString(text), QMessageBox::Ok,
                  m_parent);
  box.exec();
}

BoxAnswer QtDialogBoxes::AskYesNoCancel(const std::wstring& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Zarvo"), QString::fromStdWString(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, m_parent);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return BoxAnswer::Yes;
    case QMessageBox::No:
      return BoxAnswer::No;
    // Escape and the close box land here too, so dismissing the question is never taken for Yes or
    // No.
    default:
      return BoxAnswer::Cancel;
  }
}

BoxAnswer QtDialogBoxes::AskYesNo(const std::wstring& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Zarvo"), QString::fromStdWString(text),
                  QMessageBox::Yes | QMessageBox::No, m_parent);
  // Whatever is not Yes counts as No, so callers have no third answer to handle.
  return box.exec() == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
}

}  // namespace vexo
