#pragma once
// The loudspeaker-link quality test of a lift's unit (template 2102): the criterion and the
// measured values in four edits, the meter with the criterion's marker, the box that allows the
// measurement and the buttons to read, measure and save, over SonvelLogic. The save's NVRAM writes
// run on RamzelLogic's worker, each acknowledged before the result is shown; the close waits for
// it while the window's messages keep flowing. GUI thread; a failed subscription raises from the
// constructor (the dialog is then not made).
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/lifttools/tooldlg/RamzelLogic.h"
#include "console/lifttools/tooldlg/SonvelLogic.h"
#include "console/lifttools/widgets/ToolDialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class CLift;

namespace vexo::drivlift {
class CLevelGGSLoud;
}

namespace vexo::tooldlg {

class CSonvelDlg : public CToolDialog, private SonvelLogic::IHost, private RamzelLogic::IHost {
 public:
  struct Parts {
    IToolDialogHost* host = nullptr;
    IDialogTimers* timers = nullptr;                    // none: the dialog's own
    LinkClock* clock = nullptr;                         // the writes' waits; none: the system's
    SonvelLogic::Send send;                             // none: the lift's slot
    RamzelLogic::Send writeSend;                        // none: the lift's slot
    std::function<bool()> mayTune;                      // rights 2 or 13 on the lift
    std::function<bool(const std::wstring&)> ask;       // none: a Yes/No box
    std::function<void(const std::wstring&)> errorBox;  // none: a box with the error icon
    std::function<void(const std::wstring&)> infoBox;   // none: a box with the information icon
    std::function<void(const std::wstring&)> log;       // the main log
  };
  CSonvelDlg(CLift& lift, ToolRegistry& registry, Parts parts, QWidget* parent = nullptr);
  ~CSonvelDlg() override;

  SonvelLogic& Logic() { return m_logic; }
  // Until the window has taken the save's end, not only while its worker runs.
  bool Saving() const { return m_writer->Running() || m_saving.has_value(); }
  QCheckBox* EnabledBox() const { return m_enabled; }
  QPushButton* Button(int control) const;
  QString EditText(int control) const;
  drivlift::CLevelGGSLoud* Meter() const { return m_meter; }

  void OnSave();

 protected:
  void OnUnitAnswers() override;
  void OnSlotPause(bool paused, std::intptr_t slot) override;
  void OnTimer(int id) override { m_logic.OnTimer(id); }
  void closeEvent(QCloseEvent* event) override;

 private:
  // SonvelLogic's host.
  void FailAndClose(const std::wstring& text) override;
  void SetCaption(const std::wstring& text) override;
  void ShowValues() override;
  void EnableButton(int control, bool on) override;
  void Beep() override;
  // RamzelLogic's, on its worker.
  void Progress(const std::wstring&) override {}
  bool Ask(const std::wstring&) override { return false; }
  void Error(const std::wstring& text) override;
  void Log(const std::wstring& line) override;
  void Ended(RamzelLogic::Action action, bool ok, bool cancelled) override;

  bool AskYesNo(const std::wstring& question);
  void StopWriter();

  CLift& m_lift;
  Parts m_parts;
  std::unique_ptr<LinkClock> m_ownClock;
  SonvelLogic m_logic;
  std::unique_ptr<RamzelLogic> m_writer;
  std::optional<SonvelLogic::SavePlan> m_saving;
  QLineEdit* m_edits[4] = {};
  QCheckBox* m_enabled = nullptr;
  drivlift::CLevelGGSLoud* m_meter = nullptr;
  QPushButton* m_read = nullptr;
  QPushButton* m_measure = nullptr;
  QPushButton* m_save = nullptr;
};

}  // namespace vexo::tooldlg
