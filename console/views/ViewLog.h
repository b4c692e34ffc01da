#pragma once
// The journal view: the records of the console's in-memory journal as a list whose rows hold
// only a journal index and ask the journal for the record when they are painted. It shows the
// newest records as they arrive, narrows to one lift for a while (the journal pause), sorts by a
// column, opens a lift's menu and tools, and starts the journal's print preview for one lift.
// GUI thread only; every read of the journal goes through the journal's lock.
#include <cstdint>
#include <memory>

#include <QTableView>

#include "console/shell/ShellPorts.h"
#include "console/views/JournalLogic.h"
#include "console/views/ViewFrame.h"
#include "console/views/ViewHost.h"

class CJourFile;
class CLift;
class CRoot;

class CViewLog : public QTableView, public vexo::IJournalView {
 public:
  // Commands of the view's table.
  static constexpr int kCmdPreviewLift = 32787;
  static constexpr int kCmdShowLiftMessages = 34031;
  static constexpr int kCmdShowPanora = 32823;
  static constexpr int kCmdToggleAdrLift = 32843;
  static constexpr int kCmdSortByLift = 32844;
  static constexpr int kCmdSelect = 34222;
  static constexpr int kCmdUnselect = 34223;
  static constexpr int kCmdPrint = 57607;
  static constexpr int kCmdPrintPreview = 57609;
  static constexpr int kButtonPause = 32781;
  static constexpr int kTimerPause = 5;
  static constexpr int kPauseMs = 600'000;

  struct Parts {
    CRoot* root = nullptr;
    CJourFile* journal = nullptr;
    vexo::IViewHost* host = nullptr;
    vexo::ILiftTools* tools = nullptr;
    vexo::IMenuRunner* menus = nullptr;
    vexo::IJournalPrint* print = nullptr;
    const vexo::IStatePictures* pictures = nullptr;
    vexo::ViewRegistry* registry = nullptr;  // may be null: the view is then not registered
  };

  explicit CViewLog(Parts parts, QWidget* parent = nullptr);
  ~CViewLog() override;

  // Pictures, columns from "ColLog", the rows so far; the header is off in work mode.
  void OnInitialUpdate();
  void OnActivateView(bool activate);
  // Appends what the journal holds beyond the rows (from index 0 again after a trim below them,
  // or after a narrowed list); false only when the list refused rows.
  bool AppendNewRows();
  void AppendNew() override { AppendNewRows(); }
  // The end of a pause: the list emptied, then every record of the journal appended again.
  void ShowAll();
  // Narrows to the lift's records (0: records of lifts not in the structure) and pauses.
  void ShowLiftMessages(std::uint32_t liftId);
  // The lift becomes the print selection's lift and the selection dialog opens the preview.
  void PreviewLift(std::uint32_t liftId);
  void UpdateTitle();
  // The spreadsheet and text exports of the server's journal over the view's selection.
  void ExportExcel();
  void ExportCsv();
  // Writes "ColLog" when the widths differ from it.
  void SaveColumnWidths();
  // A command of the view's table, acting on the focused row's lift where it names one.
  void OnCommand(int command);
  // Sorts by a column, as a header click does.
  void SortByColumn(int column);
  // What a click on the header's section does: column 1 offers its menu, the others sort.
  void OnHeaderClicked(int column);

  const vexo::journal::JournalRows& Rows() const;
  vexo::journal::LogSelection m_selection;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  class Model;
  // The lift of the row's record as the structure has it now, or null.
  CLift* LiftOfRow(int row);

  Parts m_parts;
  vexo::views::ViewFrame m_frame;
  std::unique_ptr<Model> m_model;
};
