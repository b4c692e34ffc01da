#pragma once
// The lift control window (full form): the lift's states, lamps and indicators, its commands and
// the voice link, over the Qt-free session of drivlift. GUI thread; the update list is read on a
// worker thread of its own that touches no widget.
#include <QDialog>
#include <array>
#include <memory>
#include <vector>

#include "console/lifttools/drivlift/DrivSession.h"
#include "console/lifttools/drivlift/UpdateList.h"
#include "console/lifttools/widgets/InfoLiftToggle.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace vexo::drivlift {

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

  // The information button's data window, and its end.
  InfoLiftToggle& Info() { return m_info; }
  void OnInfoLiftClosed() { m_info.Forget(); }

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

  DrivLiftView m_view;
  DrivRights m_rights;
  DrivSession m_session;
  IStateSource* m_source;
  UpdateListWorker m_worker;
  std::map<int, int> m_timerIds;  // window id -> Qt timer id
  std::vector<StateRow> m_rows;
  std::uint32_t m_lastMask = 0xFFFFFFFF;
  bool m_firstData = false;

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
  InfoLiftToggle m_info;
  QPushButton* m_infoButton = nullptr;
};

}  // namespace vexo::drivlift
