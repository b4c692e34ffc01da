#pragma once
// The lift control window (full form): the lift's states, lamps and indicators, its commands and
// the voice link, over the Qt-free session of drivlift. GUI thread; the update list is read on a
// worker thread of its own that touches no widget.
#include <QDialog>
#include <QPixmap>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "console/lifttools/drivlift/DrivSession.h"
#include "console/lifttools/drivlift/LiftRecords.h"
#include "console/lifttools/drivlift/UpdateList.h"
#include "console/lifttools/widgets/InfoLiftToggle.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;

namespace vexo::drivlift {

class CDirectGGS;
class CFlagOut;
class CLevelGGS;

// What the window shows of its lift when it opens and with each data message.
struct DrivLiftView {
  std::wstring caption;
  SensorInput sensors;
  OleDate lastState = OleDate::Null();
  bool carState = false;
  std::wstring versionText;
  std::vector<std::pair<int, std::wstring>> intercoms;  // number and name
  bool hasVideoPhone = false;
  bool hasFault = false;  // what postponing the maintenance needs
  // The loudspeaker link's meter, and whether the user may see it (right 1, 2, 12 or 13).
  LevelValues level;
  bool levelRight = false;
  // The extra inputs User1 to User4: defined by the lift's states 32 to 35, named by them.
  std::array<bool, 4> extraDefined{};
  std::array<std::wstring, 4> extraNames;
  // Outputs A and B (definitions 1 and 2).
  std::array<OutputDef, 2> outputs;
  // The car's drive switch-ons the lift holds.
  OleDate mainDrive = OleDate::Null(), doorDrive = OleDate::Null();
  std::uint32_t interfaceBits = 0;
  bool hasVideoCmd = false;
  bool hasMapPosition = false;
  bool onlyCall = false;
  bool serviceRequest = false;  // the operator-message button opens a maintenance request
  // A dispatcher call, and what its automatic voice link needs.
  bool dispatcherCall = false;
  bool pointAutoLink = false;
  bool passesFilter = false;
  bool eventFlag = false;
};

class DrivLiftDialog : public QDialog, public vexo::IDialogTimers {
  Q_OBJECT
 public:
  DrivLiftDialog(const DrivLiftView& view, const DrivSettings& settings, const DrivRights& rights,
                 IDrivServer& server, IDrivConsole& console, IStateSource* states, QWidget* parent = nullptr);
  ~DrivLiftDialog() override;

  void SetTimer(int id, int milliseconds) override;
  void KillTimer(int id) override;

  // A data message of the lift: new values, then a new scan unless one runs.
  void ShowData(const DrivLiftView& view);
  // A voice-level message: the meter's new values.
  void ShowLevel(const LevelValues& level);
  // The indicator strip's 13 pictures: 0 the neutral one, 1 to 11 one per indicator; without
  // them a tab shows its picture's number.
  void SetStripPictures(const std::vector<QPixmap>& pictures);
  DrivSession& Session() { return m_session; }

  // The controls tests and the wiring look at.
  QComboBox* Commands() const { return m_commands; }
  QPushButton* CabinButton() const { return m_cabin; }
  QPushButton* MachineRoomButton() const { return m_machineRoom; }
  QPushButton* EndButton() const { return m_end; }
  QPushButton* ResetButton() const { return m_reset; }
  QPushButton* CloseButton() const { return m_close; }
  QPushButton* ExecuteButton() const { return m_execute; }
  QListWidget* StateList() const { return m_states; }
  const std::array<CFlagOut*, 14>& ShortLamps() const { return m_short; }
  const std::array<CFlagOut*, 35>& Inputs() const { return m_inputs; }
  const std::array<QLabel*, 11>& Tabs() const { return m_tabs; }
  const std::array<CFlagOut*, 4>& ExtraInputs() const { return m_extra; }
  const std::array<QPushButton*, 2>& OutputButtons() const { return m_outputs; }
  const std::array<QLabel*, 2>& OutputPictures() const { return m_outputIcons; }
  QComboBox* Intercoms() const { return m_intercoms; }
  QPushButton* TerminalButton() const { return m_terminal; }
  CDirectGGS* DirectButton() const { return m_direct; }
  CLevelGGS* LevelMeter() const { return m_level; }
  QPushButton* ReactionButton() const { return m_reaction; }
  QPushButton* CameraButton() const { return m_camera; }
  QPushButton* InfoButton() const { return m_info; }
  QPushButton* MessageButton() const { return m_message; }
  QPushButton* VideoPhoneButton() const { return m_videoPhone; }
  QLineEdit* MainDriveEdit() const { return m_mainDrive; }
  QLineEdit* DoorDriveEdit() const { return m_doorDrive; }
  QMenuBar* Menu() const { return m_menu; }
  QAction* ShortFormItem() const { return m_shortFormAction; }
  // The terminal button's tools (empty when it opens one at once).
  QMenu* TerminalMenu() const { return m_terminalMenu; }

  // The information button's data window, and its end.
  InfoLiftToggle& Info() { return m_infoToggle; }
  void OnInfoLiftClosed() { m_infoToggle.Forget(); }

  // Escape, the window's close box and "Закрыть": ignored during a voice link.
  void reject() override;

 protected:
  void timerEvent(QTimerEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Build();
  void Apply();
  void ApplyLamps();
  void ShowResults();
  void StartScan();
  void TryClose();
  void EndWith(int code);
  void ApplyOutputs();
  void ApplyDrives();
  void OnTerminal();
  void OpenTool(int command);

  DrivLiftView m_view;
  DrivRights m_rights;
  DrivSession m_session;
  IStateSource* m_source;
  UpdateListWorker m_worker;
  std::map<int, int> m_timerIds;  // window id -> Qt timer id
  std::vector<StateRow> m_rows;
  std::uint32_t m_lastMask = 0xFFFFFFFF;
  bool m_firstData = false;
  IDrivConsole& m_console;
  std::atomic<std::int32_t> m_direction{kListen};
  std::wstring m_shownDirectText;
  OleDate m_mainDriveTime = OleDate::Null(), m_doorDriveTime = OleDate::Null();
  Lamps m_lamps;
  std::vector<QPixmap> m_stripPictures;
  std::array<int, 11> m_tabPictures{};
  void ShowTab(std::size_t tab, int picture);

  QListWidget* m_states = nullptr;
  QLineEdit* m_stateTime = nullptr;
  QLineEdit* m_version = nullptr;
  std::array<QLabel*, 11> m_tabs{};
  std::array<CFlagOut*, 14> m_short{};
  std::array<CFlagOut*, 35> m_inputs{};
  QWidget* m_shortBox = nullptr;
  QWidget* m_inputBox = nullptr;
  QPushButton *m_cabin = nullptr, *m_machineRoom = nullptr, *m_end = nullptr;
  QComboBox* m_intercoms = nullptr;
  QProgressBar *m_talk = nullptr, *m_panel = nullptr;
  QComboBox* m_commands = nullptr;
  QPushButton *m_execute = nullptr, *m_postpone = nullptr, *m_reset = nullptr, *m_refresh = nullptr,
              *m_stop = nullptr, *m_reaction = nullptr, *m_close = nullptr;
  CLevelGGS* m_level = nullptr;
  CDirectGGS* m_direct = nullptr;
  std::array<CFlagOut*, 4> m_extra{};
  QWidget* m_extraBox = nullptr;
  std::array<QPushButton*, 2> m_outputs{};
  std::array<QLabel*, 2> m_outputIcons{};
  QPushButton *m_terminal = nullptr, *m_camera = nullptr, *m_info = nullptr, *m_message = nullptr,
              *m_videoPhone = nullptr;
  QLineEdit *m_mainDrive = nullptr, *m_doorDrive = nullptr;
  QLabel *m_mainDriveLabel = nullptr, *m_doorDriveLabel = nullptr;
  QMenuBar* m_menu = nullptr;
  QAction* m_mapAction = nullptr;
  QAction* m_shortFormAction = nullptr;
  QMenu* m_terminalMenu = nullptr;
  InfoLiftToggle m_infoToggle;
};

}  // namespace vexo::drivlift
