#pragma once
// The windows of the lift parameters editor ("Параметры лифта") and of one intercom device
// ("Переговорное устройство") over their logic (console/config/EditLift.h, IntercomEditor.h).
// exec() gives QDialog::Accepted when the lift or the device was stored. GUI thread only.
#include <QTimer>
#include <functional>

#include "console/config/EditLift.h"
#include "console/config/IntercomEditor.h"
#include "console/config/widgets/EditorDialog.h"

class CLift;

// "Параметры лифта" (141). Enter, Escape, the close box and the closing timer all end in the
// logic's OnOK. The reference fields and the note offer the values the last stored lift had. The stop names
// and the intercom list are the caller's windows.
class EditLift final : public vexo::EditorDialog {
  Q_OBJECT
 public:
  struct Windows {
    // The stop names editor on the ";"-separated text: the new text when it was changed. None:
    // the stop names list.
    std::function<std::optional<std::wstring>(const std::wstring&)> stopNames;
    // The lift's intercom list.
    std::function<void(CLift&)> intercoms;
  };
  EditLift(CLift& lift, vexo::EntryEdit mode, vexo::EditLiftLogic::Env env, Windows windows,
           vexo::DialogBoxes* boxes = nullptr, QWidget* parent = nullptr);

  vexo::EditLiftLogic& Logic() { return m_logic; }
  const QTimer& Timer() const { return m_timer; }
  // What the timer's period ends in; the tests call it in place of waiting.
  void OnTimer() { reject(); }

 protected:
  // A reference field or the note took its last value.
  bool event(QEvent* event) override;

 private:
  static vexo::EditLiftLogic::Env WithShow(vexo::EditLiftLogic::Env env, EditLift* self);
  void OnChanged(int control);

  CLift& m_lift;
  Windows m_windows;
  vexo::EditLiftLogic m_logic;
  QTimer m_timer;
};

// "Переговорное устройство" (201).
class CIntercom final : public vexo::EditorDialog {
  Q_OBJECT
 public:
  CIntercom(CTermDevB& entry, CTabTermDevB& table, vexo::EntryEdit mode, vexo::DialogBoxes* boxes = nullptr,
            QWidget* parent = nullptr);

 private:
  vexo::IntercomEditLogic m_logic;
};
