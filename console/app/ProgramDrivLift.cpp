/*
 * Runs the full lift control dialog and stands between it and the rest of the console. One object
 * serves as the dialog's server, console and state source: requests from the dialog go to the root
 * by lift id, to the lift's record, or to callbacks in the parts. In the other direction, Post
 * queues a message number to the dialog, which is then refreshed from a new snapshot of the
 * record. Run blocks until the dialog ends, and the lift can be taken away meanwhile, so the lift
 * pointer is tested again wherever it is used later.
 */
#include "console/app/ProgramDrivLift.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <chrono>
#include <thread>

#include "common/link/errors/ErrorXML.h"
#include "console/lifttools/drivlift/LiftRecords.h"
#include "console/lifttools/widgets/DrivLiftDialog.h"
#include "console/lifttools/widgets/TalkKeys.h"
#include "console/model/EventTexts.h"
#include "console/model/Lift.h"
#include "console/model/Punct.h"
#include "console/model/Root.h"
#include "console/model/UserRights.h"

namespace program {

namespace dl = vexo::drivlift;

namespace {

// kDataChanged and kDataSame lead to the same full refresh in Post. Either of the two level rights
// is enough for the view's levelRight.
constexpr std::uint32_t kDataChanged = 32770, kDataSame = 32771, kLevel = 32772, kVoiceFailed = 32779;
constexpr int kRightLevelA = 12, kRightLevelB = 13;

// The dialog exists only inside Run; before and after it m_dialog is null, and Post drops what it
// is given. After ClearLift the window goes on without a record: calls that need the lift answer
// false or do nothing, while those that need only m_id still reach the root.
class DrivLiftWindow final : public vexo::IDrivLift,
                             public dl::IDrivServer,
                             public dl::IDrivConsole,
                             public dl::IStateSource {
 public:
  DrivLiftWindow(CLift& lift, const DrivLiftParts& parts) : m_lift(&lift), m_parts(parts), m_id(lift.IdDB) {
    FillEventTexts(m_texts);
    // The console marks it again when the server counts for the subscribed lift.
    lift.m_carStateFlag = 0;
  }

  // vexo::IDrivLift
  int Run() override {
    const CUserRights rights(m_parts.root->m_serverState);
    // The lambda holds its own copy of the rights, because m_rights keeps this object after Run's
    // locals are gone.
    const dl::DrivRights drivRights([rights](int code) { return rights.Mask(code); }, m_lift->Access);
    dl::DrivSettings settings;
    settings.typ = m_lift->Typ;
    settings.unitType = m_lift->Type;
    settings.onLift = m_parts.root->OnLift;
    settings.timeGGS = m_parts.root->TimeGGS;
    settings.timeDriv = m_parts.root->TimeDriv;
    // Each capability is one bit of the mask: a value of 0x12 turns on both this and voiceTest,
    // 0x10 only voiceTest.
    settings.canSmoothOff = (m_lift->m_capabilities & 0x02) != 0;
    settings.voiceTest = (m_lift->m_capabilities & 0x10) != 0;
    settings.remoteLink = m_parts.remoteLink;
    settings.askReason = m_parts.askReasonOption;
    settings.fixedReaction = m_parts.fixedReaction;
    settings.serialVoice = m_parts.serialVoice;
    settings.directTalk = m_parts.directTalk;
    settings.openCamera = m_parts.openVideo;
    settings.enlarged = m_parts.enlarged;
    // Must be set before the dialog is built, since View, called for the constructor's first
    // argument, reads it; while it is null, levelRight comes out false.
    m_rights = std::make_unique<dl::DrivRights>(drivRights);
    // Declared outside the dialog's block, so the key state still exists while the dialog is being
    // destroyed and m_keys can be reset after that.
    dl::TalkKeys keys;
    m_keys = &keys;
    int result = dl::kEndClosed;
    {
      dl::DrivLiftDialog dialog(View(), settings, drivRights, *this, *this, this, m_parts.parent);
      if (m_parts.openInfo)
        dialog.Info().SetOpener([this, &dialog](QPoint at) -> QWidget* {
          // The lift is tested at each opening, not when the opener is set, as ClearLift can come
          // while the dialog is running.
          return m_lift ? m_parts.openInfo(at, *m_lift, &dialog) : nullptr;
        });
      m_dialog = &dialog;
      if (m_parts.picture) {
        // The lift-state pictures of the lift's family: escalators and walkways have their own.
        const bool typ1or2 = m_lift->Typ == 1 || m_lift->Typ == 2;
        std::vector<QPixmap> strip;
        // The kinds are added in rising order from 0, so a picture's index in the strip is its
        // kind.
        for (std::int32_t kind = 0; kind < CLift::kKindCount; ++kind)
          strip.push_back(
              m_parts.picture(CLift::StateIconResource(typ1or2, kind, 0), m_parts.enlarged ? 32 : 16));
        dialog.SetStripPictures(strip);
      }
      // Modal to the main window only: the tool dialogs it opens stay usable beside it.
      dialog.setWindowModality(Qt::WindowModal);
      // exec runs its own event loop, and the queued calls from Post are delivered within it.
      result = dialog.exec();
      // Cleared while the dialog still stands, so from here on, its destruction included, Post and
      // OnInfoLiftClosed find no dialog.
      m_dialog = nullptr;
    }
    m_keys = nullptr;
    // The lift may have been cleared during exec, hence the new test. Only an end by closing
    // touches the record; with another result its viewed and subscribed marks stay as they are for
    // the caller.
    if (m_lift && result == dl::kEndClosed) {
      // Only a status of 0 is changed; another value already set is kept.
      if (m_lift->m_viewStatus == 0) m_lift->m_viewStatus = CLift::kViewedCleared;
      m_lift->m_subscribed = 0;
      if (m_parts.redraw) m_parts.redraw(*m_lift);
    }
    return result;
  }
  CLift* GetLift() const override { return m_lift; }
  // Drops the pointer without closing the dialog. The record must not be destroyed before this
  // call, because the window does not own it.
  void ClearLift() override { m_lift = nullptr; }
  void OnInfoLiftClosed() override {
    if (m_dialog) m_dialog->OnInfoLiftClosed();
  }
  // Queued, so the caller does not wait for the dialog to redraw, and the view is built from the
  // record as it is at delivery, not at posting.
  void Post(std::uint32_t message, std::uintptr_t) override {
    QPointer<dl::DrivLiftDialog> dialog = m_dialog.data();
    if (!dialog) return;
    // The dialog is the context object: Qt discards the queued call if the dialog is destroyed
    // first. That also protects the captured this, which outlives the dialog because Run is its
    // method.
    QMetaObject::invokeMethod(
        dialog,
        [this, dialog, message] {
          // Between posting and delivery ClearLift may have run, and View and LevelOf both need a
          // lift.
          if (!dialog || !m_lift) return;
          if (message == kDataChanged || message == kDataSame) {
            dialog->ShowData(View());
            m_lift->m_unitDataFlag = 0;  // shown
          } else if (message == kLevel) {
            dialog->ShowLevel(dl::LevelOf(*m_lift));
          } else if (message == kVoiceFailed) {
            dialog->Session().OnVoiceFailed();
          }
        },
        Qt::QueuedConnection);
  }

  // dl::IDrivServer
  bool OnGGS(std::uint32_t target) override { return m_parts.root->OnGGS(m_id, target); }
  bool OffGGS() override { return m_parts.root->OffGGS(m_id); }
  // The record stores 1 for any nonzero value, while the root gets the number unchanged.
  bool SubscripDial(std::uint32_t on) override {
    if (m_lift) m_lift->m_subscribed = on != 0 ? 1 : 0;
    return m_parts.root->SubscripDial(m_id, on);
  }
  bool MngOutput(std::uint8_t value, std::span<const std::uint8_t> data) override {
    return m_parts.root->MngOutput(m_id, value, data);
  }
  bool TestGGS() override { return m_parts.root->TestGGS(m_id); }
  // The rights are built anew from the server state at each call, not taken from those Run gave
  // the dialog. Without a lift the answer is false.
  bool GradOff() override {
    const CUserRights rights(m_parts.root->m_serverState);
    return m_lift && m_lift->GradOff(*m_parts.root, rights);
  }
  bool PostponeMaintenance() override { return m_lift && m_lift->PostponeMaintenance(*m_parts.root); }
  bool CleanErr() override { return m_lift && m_lift->CleanErr(*m_parts.root); }

  // dl::IDrivConsole
  void Journal(std::uint32_t code, const std::wstring& text, int kind) override {
    if (m_parts.journal)
      m_parts.journal(static_cast<std::uint32_t>(kind), static_cast<std::uint32_t>(m_id), code, text);
  }
  // A code past the end of the table gives an empty text instead of an index out of range.
  std::wstring EventText(std::uint32_t code) const override {
    return code < m_texts.size() ? m_texts[code] : std::wstring();
  }
  // With no callback the answer is false, the same as a refusal; AskYesNo follows the same rule.
  bool AskPassword(int mode) override { return m_parts.askPassword && m_parts.askPassword(mode); }
  bool AskYesNo(const std::wstring& text) override { return m_parts.askYesNo && m_parts.askYesNo(text); }
  void Inform(const std::wstring& text) override {
    QMessageBox::information(m_dialog, QString(), QString::fromStdWString(text));
  }
  std::optional<std::wstring> AskReason() override {
    // A missing callback looks like a cancelled question to the dialog: both give no reason.
    if (!m_parts.askReason || !m_dialog) return std::nullopt;
    // The reason dialog stands 20 pixels right of the window's left edge and 20 above its top.
    const QRect frame = m_dialog->frameGeometry();
    // A frame with its left edge at 100 and its top at 200 gives the point 120, 180.
    return m_parts.askReason(QPoint(frame.left() + 20, frame.top() - 20));
  }
  void PlaySound(int resource) override {
    if (m_parts.playSound)
      m_parts.playSound(resource);
    else
      QApplication::beep();
  }
  void Beep() override { QApplication::beep(); }
  void VoiceStart() override {
    if (m_parts.voiceStart) m_parts.voiceStart(static_cast<std::uint32_t>(m_id));
  }
  void VoiceStop() override {
    if (m_parts.voiceStop) m_parts.voiceStop();
  }
  void SetVoiceIdle(bool idle) override {
    if (m_parts.setVoiceIdle) m_parts.setVoiceIdle(idle);
  }
  void ReportError(const std::wstring& text) override {
    if (m_parts.reportError) m_parts.reportError(text);
  }
  void SetTalkDirection(std::int32_t direction) override {
    if (m_parts.setTalkDirection) m_parts.setTalkDirection(direction);
  }
  std::wstring TalkHint() const override { return m_parts.talkHint ? m_parts.talkHint() : std::wstring(); }
  // m_keys is set only while Run is running; outside it the key counts as up.
  bool TalkKeyDown() const override { return m_keys && m_keys->Down(m_parts.talkKey); }
  void MarkViewed() override {
    if (m_lift) m_lift->m_viewStatus = CLift::kViewedCleared;
  }
  void SetOnlyCall(bool on) override {
    if (m_lift) m_lift->OnlyCall = on ? 1 : 0;
  }
  void LogLine(const std::wstring& text) override {
    if (m_parts.logLine) m_parts.logLine(text);
  }
  void SetShortForm(bool on) override {
    if (m_parts.setShortForm) m_parts.setShortForm(on);
  }
  // Puts the calling thread to sleep; if that is the GUI thread, no events are handled until the
  // time is over.
  void Pause(int milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  void KeepDriveTimes(const vexo::OleDate& mainDrive, const vexo::OleDate& doorDrive) override {
    if (m_lift) dl::StoreDriveTimes(*m_lift, mainDrive, doorDrive);
  }
  bool CanOpenTool(int command) const override { return m_parts.canOpen && m_parts.canOpen(command); }
  void OpenTool(int command) override {
    if (m_lift && m_parts.open) m_parts.open(command, *m_lift);
  }

  // dl::IStateSource (the update list's worker)
  void OpenScanState() override { m_parts.root->OpenScanState(m_id); }
  // The state source methods use only the root and m_id, not m_lift, so a worker calling them does
  // not depend on ClearLift. The root also returns a second number, which is dropped here.
  bool NextState(std::uint32_t& code, std::wstring& text) override {
    std::uint32_t second = 0;
    return m_parts.root->NextState(m_id, code, text, second);
  }
  bool StateCar(std::wstring& text, vexo::OleDate& mainDrive, vexo::OleDate& doorDrive) override {
    return m_parts.root->StateCar(m_id, text, mainDrive, doorDrive);
  }
  bool GetStatusGroup(std::uint32_t& mask) override { return m_parts.root->GetStatusGroup(m_id, mask); }

 private:
  // Builds a complete snapshot of the record. It dereferences m_lift without a test, so each
  // caller must have made sure there is a lift.
  dl::DrivLiftView View() const {
    const CLift& lift = *m_lift;
    dl::DrivLiftView view;
    view.caption = lift.GetDisplayName2() + lift.GetIdText() + L" - " + lift.GetStateText();
    view.sensors = dl::SensorsOf(lift);
    view.lastState = lift.LastEventTime();
    view.carState = lift.m_carStateFlag != 0;
    view.versionText = lift.GetVersionText();
    // Null entries are skipped, so the list can be shorter than the lift's table; the address is
    // kept beside the name because the position does not identify the device.
    for (const auto& [address, device] : lift.TabTermDev())
      if (device) view.intercoms.emplace_back(address, device->Name);
    view.hasVideoPhone = !lift.Refs().VideoPhone.empty();
    view.hasVideoCmd = !lift.Refs().VideoCmd.empty();
    view.hasMapPosition = lift.HasMapPosition();
    // The same rule as the lift's postponing: a line controller's channel asks its slot.
    view.hasFault = lift.GetAlarmKind() != 0;
    view.level = dl::LevelOf(lift);
    view.levelRight = m_rights && (m_rights->Holds(kRightLevelA) || m_rights->Holds(kRightLevelB));
    // States 32 to 35 fill places 0 to 3. A state the lift does not have leaves its place at the
    // view's default.
    for (std::size_t i = 0; i < 4; ++i) {
      if (const CStateB* state = lift.FindState(32 + static_cast<std::int32_t>(i))) {
        view.extraDefined[i] = state->Disabl == 0;
        view.extraNames[i] = state->Name;
      }
    }
    // Outputs are numbered from 1 on the lift and from 0 in the view: output 2 goes to place 1.
    // The leading true marks a place filled from a record.
    for (std::size_t i = 0; i < 2; ++i) {
      if (const COutB* out = lift.FindOut(1 + static_cast<std::int32_t>(i))) {
        view.outputs[i] = {true,        out->Disabl != 0, out->InsLog != 0, out->ShortOn,
                           out->LongOn, out->ShortOff,    out->LongOff};
      }
    }
    view.mainDrive = lift.m_mainDriveOn;
    view.doorDrive = lift.m_doorDriveOn;
    view.interfaceBits = lift.m_interfaces;
    view.onlyCall = lift.OnlyCall != 0;
    view.serviceRequest = m_parts.serviceRequest;
    view.dispatcherCall = lift.HasDispatcherCall();
    // The cast gives null both for no current point and for one of another class, and
    // pointAutoLink is then false.
    const auto* point = dynamic_cast<const CPunct*>(m_parts.root->m_curPunct);
    view.pointAutoLink = point && point->AvtoGGS != 0;
    view.passesFilter = m_parts.passesFilter && m_parts.passesFilter(lift);
    view.eventFlag = lift.m_quiet != 0;
    return view;
  }

  // Not owned; null after ClearLift.
  CLift* m_lift;
  // A copy, so the caller's struct may go after construction; the root it points to must outlive
  // the window.
  DrivLiftParts m_parts;
  // Kept apart from the record so that root calls work after the lift is cleared.
  std::int32_t m_id;
  EventTextTable m_texts;
  QPointer<dl::DrivLiftDialog> m_dialog;
  std::unique_ptr<dl::DrivRights> m_rights;
  dl::TalkKeys* m_keys = nullptr;
};

}  // namespace

// The root is the one part that must be given, as its calls are made without a test; the callbacks
// are each tested before use and may be empty.
std::unique_ptr<vexo::IDrivLift> MakeDrivLift(CLift& lift, const DrivLiftParts& parts) {
  if (!parts.root) return nullptr;
  return std::make_unique<DrivLiftWindow>(lift, parts);
}

}  // namespace program
