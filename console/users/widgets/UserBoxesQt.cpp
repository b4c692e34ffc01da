/*
 * Shows each message or question of the users dialogs in a QMessageBox over m_parent and blocks in
 * exec until it is answered, then turns Qt's button code into the answer the callers know.
 */
#include "console/users/widgets/UserBoxesQt.h"

#include <QMessageBox>

namespace vexo {

void QtUserBoxes::Message(const std::wstring& text, UserBoxIcon icon) {
  // Icons other than error and exclamation show a box without a picture.
  const QMessageBox::Icon qtIcon = icon == UserBoxIcon::kError         ? QMessageBox::Critical
                                   : icon == UserBoxIcon::kExclamation ? QMessageBox::Warning
                                                                       : QMessageBox::NoIcon;
  QMessageBox box(qtIcon, QStringLiteral("Zarvo"), QString::fromStdWString(text), QMessageBox::Ok, m_parent);
  box.exec();
}

CloseAnswer QtUserBoxes::AskYesNoCancel(const std::wstring& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Zarvo"), QString::fromStdWString(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, m_parent);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return CloseAnswer::kYes;
    case QMessageBox::No:
      return CloseAnswer::kNo;
    // Escape and the close box land here too, so a dismissed question counts as Cancel.
    default:
      return CloseAnswer::kCancel;
  }
}

bool QtUserBoxes::AskYesNo(const std::wstring& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Zarvo"), QString::fromStdWString(text),
                  QMessageBox::Yes | QMessageBox::No, m_parent);
  // Anything but an explicit Yes is false.
  return box.exec() == QMessageBox::Yes;
}

}  // namespace vexo
