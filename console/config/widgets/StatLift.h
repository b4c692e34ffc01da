#pragma once
// The dialog "Статистика работы приводов лифтов": chosen lifts of the park (or the one lift it
// was opened for), owner and electrician filters and the period, reported on a worker thread into
// the print form's data file, handed to Formex at the end, or into a spreadsheet, shown at the
// end. While the worker runs, Escape and the close box act as "Прервать", and the dialog closes
// only once the worker has ended. GUI thread only.
#include <QDialog>
#include <QListWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "console/config/DialogExchange.h"
#include "console/config/ExcelCom.h"
#include "console/config/ReportData.h"
#include "console/config/StatLiftReport.h"
#include "console/config/widgets/DialogBoxesQt.h"

class CLift;
class CRoot;
class LogFile;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QProgressBar;
class QPushButton;

// The lift list: one column "Лифт", kept sorted; a click toggles the item under the pointer and
// leaves the others, double clicks do nothing.
class CListLiftStat final : public QListWidget {
 public:
  explicit CListLiftStat(QWidget* parent = nullptr);
  // All the park's lifts, none chosen; or the given lift alone, chosen.
  void Fill(CRoot& root, CLift* given);
  std::vector<CLift*> Chosen() const;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
};

struct StatLiftEnv {
  CRoot* root = nullptr;
  LogFile* log = nullptr;  // a failed server call's text; may be null
  // The server's readings; null: the root's.
  std::function<std::unique_ptr<vexo::statlift::IReadings>()> readings;
  // The spreadsheet; null: the product's workbook.
  std::function<std::unique_ptr<ExcelCom>()> workbook;
  vexo::DialogBoxes* boxes = nullptr;  // null: Qt's
  // Forms the print form from the finished data file and shows it, telling the operator itself
  // what went wrong; null: Formex is started on it.
  std::function<void(CReportData&)> formReport;
  bool handCursor = false;             // the console's switch b
};

class CStatLift final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kList = 1234, kOwner = 1092, kMehan = 1297, kStart = 1237, kEnd = 1238, kExcel = 1293;
  static constexpr int kCancel = 1002, kRun = 1021, kAbort = 1001, kAll = 1235, kProgress = 1019;
  static constexpr std::uint32_t kMsgProgress = 0x800C, kMsgDone = 0x800D;

  CStatLift(StatLiftEnv env, CLift* given = nullptr, QWidget* parent = nullptr);
  ~CStatLift() override;

  bool Running() const { return m_worker.joinable(); }
  const CReportData& DataFile() const { return m_data; }
  void reject() override;

 protected:
  bool event(QEvent* e) override;

 private:
  void OnStart();
  void Abort();
  void OnReportDone();
  void SetRunning(bool running);

  StatLiftEnv m_env;
  vexo::QtDialogBoxes m_ownBoxes;
  vexo::DialogBoxes* m_boxes;
  CReportData m_data;
  std::unique_ptr<ExcelCom> m_book;
  std::unique_ptr<vexo::statlift::IReadings> m_readings;
  std::unique_ptr<vexo::statlift::IOutput> m_output;
  vexo::statlift::Settings m_settings;
  std::vector<vexo::statlift::LiftEntry> m_lifts;
  bool m_excel = false;
  std::wstring m_failure;  // written by the worker before its end message
  std::atomic<bool> m_abort{false};

  CListLiftStat* m_list;
  QComboBox* m_owner;
  QComboBox* m_mehan;
  QDateEdit* m_start;
  QDateEdit* m_end;
  QCheckBox* m_excelBox;
  QPushButton* m_cancel;
  QPushButton* m_run;
  QPushButton* m_abortButton;
  QPushButton* m_all;
  QProgressBar* m_progress;
  std::jthread m_worker;  // last: joined before anything it reaches goes
};
