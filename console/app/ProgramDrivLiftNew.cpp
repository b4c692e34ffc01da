/*
 * Runs the short lift control dialog and connects it to the root, the lift's record and the
 * console's callbacks, as well as opening the window of the lift's reference data. Run gathers
 * rights, settings, menu input and actions, then blocks in the dialog. Its requests come back to
 * the same object, which passes them on by lift id, through the record or through a callback. News
 * for the dialog enters by Post, is queued, and reaches Deliver, which picks the part of the
 * dialog to refresh. The lift may be cleared at any point while the dialog runs, so its pointer is
 * tested before later use.
 */
#include "console/app/ProgramDrivLiftNew.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "console/config/widgets/InfoLift.h"
#include "console/lifttools/menu/LiftMenus.h"
#include "console/lifttools/menu/ToolLaunch.h"
#include "console/lifttools/voice/MultiGGS.h"
#include "console/lifttools/widgets/TalkKeys.h"
#include "console/model/EventTexts.h"
#include "console/model/Lift.h"
#include "console/model/Root.h"
#include "console/model/UserRights.h"
#include "console/shell/AppServices.h"

namespace program {

namespace dl = vexo::drivlift;

namespace {

// The full form's file defines the same number for this message; the two must stay equal if the
// sender is to treat both forms alike.
constexpr std::uint32_t kVoiceFailed = 32779;

// One object plays all the dialog's partners. The lift pointer can turn null during its life,
// while the id and the root stay, so methods that need the record test it and the others do not.
class DrivLiftNewWindow final : public vexo::IDrivLift,
                                public dl::IDrivServer,
                                public dl::IDrivConsole,
                                public dl::IStateSource,
                                public dl::IShortTools {
 public:
  // m_root is a shortcut to the pointer also held in the copied parts; it is taken from the
  // argument, so it does not depend on m_parts being initialised first.
  DrivLiftNewWindow(CLift& lift, const DrivLiftNewParts& parts)
      : m_lift(&lift), m_parts(parts), m_root(parts.base.root), m_id(lift.IdDB) {
    FillEventTexts(m_texts);
  }

  // vexo::IDrivLift
  int Run() override {
    const CUserRights rights(m_root->m_serverState);
    // The rights are captured by value, so any copy of this object carries its own and does not
    // refer to the local above.
    const dl::DrivRights drivRights([rights](int code) { return rights.Mask(code); }, m_lift->Access);
    dl::DrivSettings settings;
    settings.typ = m_lift->Typ;
    settings.unitType = m_lift->Type;
    settings.onLift = m_root->OnLift;
    settings.timeGGS = m_root->TimeGGS;
    settings.timeDriv = m_root->TimeDriv;
    settings.canSmoothOff = (m_lift->m_capabilities & 0x02) != 0;
    settings.voiceTest = (m_lift->m_capabilities & 0x10) != 0;
    // The base parts have fields of the same names for fixed reaction, direct talk, enlarged size
    // and service request. This form reads those four from options; setting them in base has no
    // effect here.
    settings.fixedReaction = m_parts.options.fixedReaction;
    settings.remoteLink = m_parts.base.remoteLink;
    settings.serialVoice = m_parts.base.serialVoice;
    settings.directTalk = m_parts.options.directTalk;
    settings.askReason = m_parts.base.askReasonOption;
    // Type, place and smooth-off ability are copied from settings, so that the menu and the dialog
    // work from the same values.
    dl::ShortMenuInput menu;
    menu.serviceRequest = m_parts.options.serviceRequest;
    menu.typ = settings.typ;
    menu.onLift = settings.onLift;
    menu.canSmoothOff = settings.canSmoothOff;
    dl::DrivShortOptions options;
    options.fixedReaction = m_parts.options.fixedReaction;
    options.useVAD = m_parts.options.useVAD;
    options.directTalk = m_parts.options.directTalk;
    options.enlarged = m_parts.options.enlarged;
    options.openCamera = m_parts.options.openCamera;
    dl::DrivShortActions actions;
    // The actions hold this, not the lift, so each click finds the lift as it is then; once it is
    // cleared they do nothing.
    actions.runVideo = [this] { Open(vexo::lifttools::kCmdVideo); };
    actions.showMap = [this] { Open(vexo::lifttools::kCmdMap); };
    actions.showPanel = [this] {
      if (m_lift && m_parts.showPanel) m_parts.showPanel(*m_lift);
    };
    actions.picture = m_parts.picture;
    actions.postDirection = m_parts.postDirection;
    // View is called here and needs a lift, so ClearLift must not have come before Run. m_dialog
    // is still null during construction, and a Post in that time is dropped.
    dl::DrivLiftNewDialog dialog(View(), settings, drivRights, menu, options, *this, *this, *this, this,
                                 std::move(actions), m_parts.base.parent);
    const bool enlarged = m_parts.options.enlarged;
    dialog.Info().SetOpener([this, enlarged, &dialog](QPoint at) -> QWidget* {
      // The dialog can outlast the lift; without one no reference window is opened.
      if (!m_lift) return nullptr;
      return OpenInfoLift(at, *m_lift, enlarged, m_parts.infoClosed, &dialog);
    });
    // The push-to-talk key is held or not as the whole application sees it.
    dl::TalkKeys keys;
    m_keys = &keys;
    m_dialog = &dialog;
    dialog.setWindowModality(Qt::WindowModal);  // as the full form: its tools stay usable
    // Queued messages are delivered in the event loop that exec runs, so the record and even
    // m_lift may differ after it returns.
    const int result = dialog.exec();
    m_dialog = nullptr;
    // The key object is declared after the dialog and so destroyed before it. Resetting the
    // pointer first makes TalkKeyDown answer false while the dialog is being destroyed, instead of
    // reading a dead object.
    m_keys = nullptr;
    // Closed by the operator, the lift counts as viewed, as with the full form.
    if (m_lift && result == dl::kEndClosed) {
      // A status other than 0 is left alone; MarkViewed, by contrast, sets the cleared status
      // whatever stood there.
      if (m_lift->m_viewStatus == 0) m_lift->m_viewStatus = CLift::kViewedCleared;
      m_lift->m_subscribed = 0;
      if (m_parts.base.redraw) m_parts.base.redraw(*m_lift);
    }
    return result;
  }
  CLift* GetLift() const override { return m_lift; }
  // Must be called before the record is destroyed. The dialog stays open, and from then on Deliver
  // ignores every message.
  void ClearLift() override { m_lift = nullptr; }
  void OnInfoLiftClosed() override {
    if (m_dialog) m_dialog->OnInfoLiftClosed();
  }
  // The parameter travels with the message because the voice level is carried in it; the other
  // messages are only signals to read the record again or to call the dialog.
  void Post(std::uint32_t message, std::uintptr_t param) override {
    QPointer<dl::DrivLiftNewDialog> dialog = m_dialog.data();
    if (!dialog) return;
    // Naming the dialog as context makes Qt drop the call if the dialog is gone, so Deliver does
    // not get a null dialog.
    QMetaObject::invokeMethod(
        dialog, [this, dialog, message, param] { Deliver(dialog, message, param); }, Qt::QueuedConnection);
  }

  // dl::IDrivServer
  bool OnGGS(std::uint32_t target) override { return m_root->OnGGS(m_id, target); }
  bool OffGGS() override { return m_root->OffGGS(m_id); }
  bool SubscripDial(std::uint32_t on) override { return m_root->SubscripDial(m_id, on); }
  bool MngOutput(std::uint8_t value, std::span<const std::uint8_t> data) override {
    return m_root->MngOutput(m_id, value, data);
  }
  bool TestGGS() override { return m_root->TestGGS(m_id); }
  // Uses the rights of the moment, built again from the server state, so a change since the window
  // opened counts.
  bool GradOff() override {
    const CUserRights rights(m_root->m_serverState);
    return m_lift && m_lift->GradOff(*m_root, rights);
  }
  bool PostponeMaintenance() override { return m_lift && m_lift->PostponeMaintenance(*m_root); }
  bool CleanErr() override { return m_lift && m_lift->CleanErr(*m_root); }

  // dl::IDrivConsole
  void Journal(std::uint32_t code, const std::wstring& text, int kind) override {
    if (m_parts.base.journal)
      m_parts.base.journal(static_cast<std::uint32_t>(kind), static_cast<std::uint32_t>(m_id), code, text);
  }
  // Codes beyond the table give an empty text.
  std::wstring EventText(std::uint32_t code) const override {
    return code < m_texts.size() ? m_texts[code] : std::wstring();
  }
  // No callback counts as a refusal, so an action that needs the password is not let through by
  // its absence.
  bool AskPassword(int mode) override { return m_parts.base.askPassword && m_parts.base.askPassword(mode); }
  bool AskYesNo(const std::wstring& text) override {
    return m_parts.base.askYesNo && m_parts.base.askYesNo(text);
  }
  void Inform(const std::wstring& text) override {
    QMessageBox::information(m_dialog, QString(), QString::fromStdWString(text));
  }
  std::optional<std::wstring> AskReason() override {
    // No callback or no running dialog gives the same empty result as a cancelled question.
    if (!m_parts.base.askReason || !m_dialog) return std::nullopt;
    const QRect frame = m_dialog->frameGeometry();
    return m_parts.base.askReason(QPoint(frame.left() + 20, frame.top() - 20));
  }
  // The system beep stands in when no sound player was given.
  void PlaySound(int resource) override {
    if (m_parts.base.playSound)
      m_parts.base.playSound(resource);
    else
      QApplication::beep();
  }
  void Beep() override { QApplication::beep(); }
  // The voice device is the full form's too: both forms start and stop it the same way.
  void VoiceStart() override {
    if (m_parts.base.voiceStart) m_parts.base.voiceStart(static_cast<std::uint32_t>(m_id));
  }
  void VoiceStop() override {
    if (m_parts.base.voiceStop) m_parts.base.voiceStop();
  }
  void SetVoiceIdle(bool idle) override {
    if (m_parts.base.setVoiceIdle) m_parts.base.setVoiceIdle(idle);
  }
  void ReportError(const std::wstring& text) override {
    if (m_parts.base.reportError) m_parts.base.reportError(text);
  }
  void LogLine(const std::wstring& text) override {
    if (m_parts.base.logLine) m_parts.base.logLine(text);
  }
  // The direct-talk button and the push-to-talk key reach the voice link as in the full form.
  void SetTalkDirection(std::int32_t direction) override {
    if (m_parts.base.setTalkDirection) m_parts.base.setTalkDirection(direction);
  }
  std::wstring TalkHint() const override {
    return m_parts.base.talkHint ? m_parts.base.talkHint() : std::wstring();
  }
  // False outside Run, when there is no key object to ask.
  bool TalkKeyDown() const override { return m_keys && m_keys->Down(m_parts.base.talkKey); }
  void MarkViewed() override {
    if (m_lift) m_lift->m_viewStatus = CLift::kViewedCleared;
  }

  // dl::IStateSource (the update list's worker)
  void OpenScanState() override { m_root->OpenScanState(m_id); }
  // The root's call also fills a second number, which this interface has no place for. Like its
  // neighbours, the method works by id and leaves m_lift alone.
  bool NextState(std::uint32_t& code, std::wstring& text) override {
    std::uint32_t second = 0;
    return m_root->NextState(m_id, code, text, second);
  }
  bool StateCar(std::wstring& text, vexo::OleDate& mainDrive, vexo::OleDate& doorDrive) override {
    return m_root->StateCar(m_id, text, mainDrive, doorDrive);
  }
  bool GetStatusGroup(std::uint32_t& mask) override { return m_root->GetStatusGroup(m_id, mask); }

  // dl::IShortTools
  void ShowServiceRequest() override { Open(vexo::lifttools::kCmdServiceRequest); }
  void ShowOperMsg() override { Open(vexo::lifttools::kCmdOperMsg); }
  void OpenStation() override { Open(kCmdSvetra); }
  void OpenKeypad() override { Open(kCmdServik); }
  void RunMelvik() override { Open(vexo::lifttools::kCmdMelvikShort); }
  void SetShortForm(bool on) override {
    if (m_parts.setShortForm) m_parts.setShortForm(on);
  }
  bool OnlyCall() const override { return m_lift && m_lift->OnlyCall != 0; }
  void SetOnlyCall(bool on) override {
    if (m_lift) m_lift->OnlyCall = on ? 1 : 0;
  }

 private:
  // The single way to the console's lift commands for the menu, the buttons and the actions, so
  // the tests for a lift and for a callback stand here and not in each caller.
  void Open(int command) {
    if (m_lift && m_parts.open) m_parts.open(command, *m_lift);
  }

  // Runs from the dialog's event queue. The test for a lift comes before the switch, so voice
  // messages too are dropped once the lift is cleared.
  void Deliver(dl::DrivLiftNewDialog* dialog, std::uint32_t message, std::uintptr_t param) {
    if (!m_lift) return;
    switch (message) {
      // The first data and later data are shown alike, by a whole new view.
      case vexo::kMsgDrivUnitData:
      case vexo::kMsgDrivUnitDataFirst:
        dialog->ShowData(View());
        break;
      // Floor and car news refresh only their own part, without building the whole view.
      case vexo::kMsgDrivFloor:
        dialog->ShowFloor(m_lift->GetFloorName(m_lift->m_curFloor), m_lift->m_curFloor, m_lift->m_topFloor);
        break;
      case vexo::kMsgDrivState:
        dialog->ShowCar(Car(), m_lift->IsLineController(), m_lift->m_alarmKind);
        break;
      case vexo::kMsgDrivVoice:
        dialog->OnDirection();
        break;
      // The one message whose parameter is used.
      case vexo::kMsgVoiceLevel:
        dialog->OnDetector(param);
        break;
      case kVoiceFailed:
        dialog->OnVoiceFailed();
        break;
      // Numbers this form does not know are ignored, so a sender may post the full form's messages
      // without harm.
      default:
        break;
    }
  }

  // Used by both View and the car message, so the two show the same four fields; their order here
  // must match CarFields.
  dl::CarFields Car() const { return {m_lift->m_carA, m_lift->m_carB, m_lift->m_carC, m_lift->m_carE}; }

  // Needs a lift: Run calls it at the start and Deliver after its test.
  dl::DrivShortView View() const {
    dl::DrivShortView view;
    view.caption = m_lift->GetVersionText();
    view.displayName = m_lift->GetDisplayName2();
    view.car = Car();
    view.intercomOnly = m_lift->IsLineController();
    // The stored kind and GetAlarmKind are passed separately because they can differ: for a line
    // controller's channel the method asks its slot.
    view.storedAlarmKind = m_lift->m_alarmKind;
    view.hasFault = m_lift->GetAlarmKind() != 0;
    view.level = m_lift->m_curFloor;
    view.levels = m_lift->m_topFloor;
    view.levelName = m_lift->GetFloorName(m_lift->m_curFloor);
    view.lastState = m_lift->LastEventTime();
    // Even in a const method m_lift points to a changeable lift; as_const makes this a const call,
    // for reading only.
    const CLiftB::References& refs = std::as_const(*m_lift).Refs();
    view.hasVideoCmd = !refs.VideoCmd.empty();
    view.hasMap = m_lift->HasMapPosition();
    const bool typ1or2 = m_lift->IsTyp1or2();
    // Only the Alarm choice takes its icon from the alarm kind and the lift's family; any other
    // choice shows the icon of the sub-state.
    const dl::StatePicture picture =
        dl::ChooseStatePicture(view.intercomOnly, m_lift->GetAlarmKind() != 0, m_lift->m_alarmKind);
    view.statePicture = picture == dl::StatePicture::Alarm
                            ? CLift::StateIconResource(typ1or2, m_lift->GetAlarmKind(), 0)
                            : CLift::SubStateIconResource(m_lift->m_subState);
    return view;
  }

  // Not owned, and null after ClearLift.
  CLift* m_lift;
  DrivLiftNewParts m_parts;
  CRoot* m_root;
  std::int32_t m_id;
  EventTextTable m_texts;
  // Set only around exec; a QPointer also turns null by itself if the dialog is destroyed.
  QPointer<dl::DrivLiftNewDialog> m_dialog;
  const dl::TalkKeys* m_keys = nullptr;  // while the window runs
};

}  // namespace

// Without a root there is no window, and the caller must be ready for null. The lift is held by
// pointer and must live until ClearLift or the window's end.
std::unique_ptr<vexo::IDrivLift> MakeDrivLiftNew(CLift& lift, const DrivLiftNewParts& parts) {
  if (!parts.base.root) return nullptr;
  return std::make_unique<DrivLiftNewWindow>(lift, parts);
}

// The parent owns the returned window, so the caller must not delete it as its own.
QWidget* OpenInfoLift(QPoint topLeft, const CLift& lift, bool enlarged, std::function<void()> closed,
                      QWidget* parent) {
  // A dialog of the lift window's: it stays usable beside the modal window and goes with it.
  return new InfoLift(topLeft.x(), topLeft.y(), lift, enlarged, std::move(closed), parent);
}

}  // namespace program
