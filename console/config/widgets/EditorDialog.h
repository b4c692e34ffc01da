#pragma once
// The window part that the small structure editors share: their controls by number (line edits,
// check boxes, lists and the alarm time picker with its "no time" state) for the exchange of the
// logic, the change notification of every control, and the ways out (Enter, Escape, the buttons
// "Сохранить" and "Отменить", the close box), each of which asks the logic how it ends. The
// change notifications are wired before the logic fills the controls, so the fill raises them as
// a real dialog does; the logic tells them apart. GUI thread only.
#include <QDialog>
#include <functional>
#include <map>

#include "console/config/StructEditors.h"
#include "console/config/widgets/DialogBoxesQt.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;

namespace vexo {

// A time of day or none: unchecked is "no time". Its text is "hh:mm:ss", or empty for none.
class TimeOrNone final : public QWidget {
  Q_OBJECT
 public:
  explicit TimeOrNone(QWidget* parent = nullptr);
  std::wstring Text() const;
  void SetText(const std::wstring& text);
  QCheckBox* Box() const { return m_box; }
  QTimeEdit* Edit() const { return m_edit; }

 signals:
  void changed();

 private:
  QCheckBox* m_box;
  QTimeEdit* m_edit;
};

class EditorDialog : public QDialog, public DialogControls {
  Q_OBJECT
 public:
  using End = std::function<EditorEnd()>;

  // The control with that number, for the tests.
  QWidget* Control(int control) const;
  DialogBoxes& Boxes() { return *m_boxes; }

  // Enter and "Сохранить"; Escape and "Отменить".
  void accept() override { Finish(m_onOk); }
  void reject() override { Finish(m_onCancel); }

  // DialogControls
  std::wstring GetText(int control) const override;
  void SetText(int control, const std::wstring& text) override;
  bool GetCheck(int control) const override;
  void SetCheck(int control, bool checked) override;
  int GetIndex(int control) const override;
  void SetIndex(int control, int index) override;
  void Enable(int control, bool enabled) override;
  void Focus(int control) override;
  // Shows or hides a control or a registered group.
  void Show(int control, bool shown);

 protected:
  // boxes: the message boxes (none: Qt's). changed: what a control's change tells the logic.
  EditorDialog(const QString& title, DialogBoxes* boxes, std::function<void(int)> changed, QWidget* parent);
  // How each way out ends; the close box takes onClose.
  void SetEnds(End onOk, End onCancel, End onClose);

  // Controls under their numbers, wired to the change notification.
  QLineEdit* AddEdit(int control);
  QCheckBox* AddCheck(int control, const QString& label);
  QComboBox* AddList(int control, const QStringList& items);
  TimeOrNone* AddTime(int control);
  // An editable list: its text is the edit's; typing and choosing are changes. list: the box to
  // use (none: a plain one).
  QComboBox* AddEditableList(int control, const QStringList& items, QComboBox* list = nullptr);
  // A text of several lines; note: the edit to use (none: a plain one).
  QPlainTextEdit* AddNote(int control, QPlainTextEdit* note = nullptr);
  // A widget under a number, for enabling and showing only.
  void Register(int control, QWidget* widget);
  // The buttons 1 "Сохранить" (default) and 2 with its text, under the grid.
  // Save and the cancel text; cursor buttons show the hand cursor when the console asks for it.
  void AddButtons(const QString& cancelText, bool cursorButtons = false);
  // A row of the grid: a label and its control; or a control over both columns.
  void Row(const QString& label, QWidget* field);
  void Row(QWidget* field);
  void Row(QWidget* left, QWidget* right);

  QGridLayout* m_grid;

  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Finish(const End& end);

  QtDialogBoxes m_ownBoxes;
  DialogBoxes* m_boxes;
  std::function<void(int)> m_changed;
  End m_onOk, m_onCancel, m_onClose;
  std::map<int, QWidget*> m_controls;
  bool m_closing = false;
};

}  // namespace vexo
