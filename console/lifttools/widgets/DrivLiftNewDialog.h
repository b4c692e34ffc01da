#pragma once
// The short form of the lift control window: the cabin picture, the floor, the voice status and
// link buttons, the lift's current states and the commands in one menu, over the session the full
// form shares. GUI thread; the update list is read on a worker thread of its own.
#include <QDialog>
#include <QPixmap>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "console/lifttools/drivlift/DrivLiftBase.h"
#include "console/lifttools/drivlift/DrivShort.h"
#include "console/lifttools/drivlift/UpdateList.h"
#include "console/lifttools/widgets/InfoLiftToggle.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace vexo::drivlift {

class CDirectGGS;
class CStatusCabin;
class CStatusVoice;

// What the short form shows of its lift.
struct DrivShortView {
  std::wstring caption;      // the unit's type and firmware version
  std::wstring displayName;  // the lift's second display name
  CarFields car;
  bool intercomOnly = false;  // an intercom-only device keeps alarms out of the cabin picture
  std::int32_t storedAlarmKind = 0;
  bool hasFault = false;  // what postponing needs
  std::wstring levelName;
  std::int32_t level = 0, levels = 0;
  OleDate lastState = OleDate::Null();
  bool carState = false;
  std::vector<std::pair<int, std::wstring>> intercoms;
  bool hasVideoCmd = false;
  bool hasMap = false;
  std::int32_t statePicture = 0;  // the picture's resource
};

struct DrivShortOptions {
  bool fixedReaction = false;  // "DisableCallOnly": the reaction item is missing
  bool useVAD = false;         // the detector switches the direction: no direct-talk button
  bool directTalk = false;
  bool enlarged = false;
  bool openCamera = false;  // the camera program starts with the window
  std::atomic<std::int32_t>* direction = nullptr;
};

// What the window's buttons open outside it.
struct DrivShortActions {
  std::function<void()> runVideo, showMap, showPanel;
  std::function<QPixmap(std::int32_t resource)> picture;
  // 32794 to the open lift window, as the direct-talk button posts it.
  std::function<void()> postDirection;
};

class DrivLiftNewDialog : public QDialog, public vexo::IDialogTimers, public DrivLiftBase {
  Q_OBJECT
 public:
  DrivLiftNewDialog(const DrivShortView& view, const DrivSettings& settings, const DrivRights& rights,
                    const ShortMenuInput& menu, const DrivShortOptions& options, IDrivServer& server,
                    IDrivConsole& console, IShortTools& tools, IStateSource* states, DrivShortActions actions,
                    QWidget* parent = nullptr);
  ~DrivLiftNewDialog() override;

  void SetTimer(int id, int milliseconds) override;
  void KillTimer(int id) override;
  void OnInfoLiftClosed() override { m_info.Forget(); }
  InfoLiftToggle& Info() { return m_info; }

  // 32770 and 32771: new data of the lift; the first one enables the voice buttons.
  void ShowData(const DrivShortView& view);
  // 32792: the floor.
  void ShowFloor(const std::wstring& levelName, std::int32_t level, std::int32_t levels);
  // 32793: the car fields.
  void ShowCar(const CarFields& car, bool intercomOnly, std::int32_t storedAlarmKind);
  // 32794 and 32795: the voice status from the direction, or from the detector's speech count.
  void OnDirection();
  void OnDetector(std::uintptr_t speechFrames);
  // 32779: the server could not open the link.
  void OnVoiceFailed();

  DrivSession& Session() { return m_session; }
  DrivLiftNew& Form() { return m_form; }
  QMenu* Menu() const { return m_menu; }
  QAction* Item(int id) const;
  QListWidget* StateList() const { return m_states; }
  CStatusVoice* VoiceStatus() const { return m_voice; }

  // Escape and the close box: ignored during a voice link.
  void reject() override;

 protected:
  void timerEvent(QTimerEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Build();
  void BuildMenu();
  void Apply();
  void ApplyStatePicture();
  std::int32_t Direction() const;
  void AfterVoiceAction(bool wasInVoice);
  void ShowResults();
  void StartScan();
  void TryClose();
  void EndWith(int code);

  DrivShortView m_view;
  DrivShortOptions m_options;
  DrivShortActions m_actions;
  DrivRights m_rights;
  IDrivConsole& m_console;
  DrivSession m_session;
  DrivLiftNew m_form;
  IStateSource* m_source;
  UpdateListWorker m_worker;
  InfoLiftToggle m_info;
  std::map<int, int> m_timerIds;
  std::vector<StateRow> m_rows;
  bool m_firstData = false;
  bool m_ended = false;

  QMenu* m_menu = nullptr;
  std::map<int, QAction*> m_items;
  CStatusVoice* m_voice = nullptr;
  CStatusCabin* m_cabinPicture = nullptr;
  QLabel* m_statePicture = nullptr;
  QLineEdit* m_floor = nullptr;
  QPlainTextEdit* m_name = nullptr;
  QListWidget* m_states = nullptr;
  QPushButton *m_cabin = nullptr, *m_machineRoom = nullptr, *m_pit = nullptr, *m_end = nullptr;
  QPushButton *m_stop = nullptr, *m_map = nullptr, *m_camera = nullptr, *m_infoButton = nullptr;
  QComboBox* m_intercoms = nullptr;
  QLabel* m_intercomLabel = nullptr;
  CDirectGGS* m_direct = nullptr;
  QProgressBar *m_talk = nullptr, *m_panel = nullptr;
  std::atomic<std::int32_t> m_ownDirection{kListen};
};

}  // namespace vexo::drivlift
