#pragma once
// The frame of Tavrin's report dialogs: the lift tree with "Выделить все", the owner,
// electrician and brigadier filters, the period calendar, "в EXCEL", the report's own controls,
// the fault list where the report has one (kept in the profile under the report's section), the
// progress bar and "Получить", "Прервать", "Отменить". A report derives from it and implements
// the member's part (its heading, its lift step, its form).
//
// While the worker runs the dialog does not close: "Отменить", Escape and the close box act as
// "Прервать", and it ends only after 32776, with the formed report or the spreadsheet.
// GUI thread.
#include <QCalendarWidget>
#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "console/config/DialogExchange.h"
#include "console/config/widgets/DialogBoxesQt.h"
#include "platform/profile/AppProfile.h"
#include "reports/app/ReportDialogLogic.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace vexo::tavrin {

class CListErrorRpt;
class CTreeLiftRpt;

// A month calendar whose selection is a range of days: a click chooses one day, a click with
// Shift grows the range from the last plain click, never beyond the limit.
class CPeriodCalendar : public QCalendarWidget {
  Q_OBJECT
 public:
  explicit CPeriodCalendar(int maxDays, QWidget* parent = nullptr);
  void SetRange(const QDate& first, const QDate& last);
  QDate First() const { return m_first; }
  QDate Last() const { return m_last; }

 private:
  void OnClicked(const QDate& date);
  void Paint();
  int m_maxDays;
  QDate m_anchor, m_first, m_last;
};

struct ReportDlgEnv {
  CRootB* root = nullptr;
  IFormedReport* formed = nullptr;
  AppProfile* profile = nullptr;  // the fault choice's home; null: none is kept
  DialogBoxes* boxes = nullptr;   // null: Qt's
  std::function<std::unique_ptr<ExcelCom>()> workbook;
  std::function<CTreeLiftRpt*()> tree;  // a report's own kind of lift tree; null: the plain one
};

class CReportDlg : public QDialog, public IReportMember {
  Q_OBJECT
 public:
  static constexpr int kStart = 1000, kBreak = 1001, kCancel = 1002, kCheckAll = 1235, kExcel = 1293;
  static constexpr int kOwner = 1092, kMehan = 1297, kBrigadier = 1298, kCalendar = 1088, kProgress = 1019;
  static constexpr int kFaults = 1029, kClear = 1031, kSave = 1032, kDefault = 1033;

  // faultSection: the profile section of a report with a fault list ("Pril1"); empty: none.
  CReportDlg(ReportDlgEnv env, const QString& caption, std::wstring faultSection = {},
             QWidget* parent = nullptr);
  ~CReportDlg() override;

  bool Running() const { return m_logic.Running(); }
  void reject() override;
  CTreeLiftRpt& Tree() const { return *m_tree; }
  CListErrorRpt* FaultList() const { return m_faultList; }
  const FaultChoice& Faults() const { return m_faults; }
  const ReportDialogLogic& Logic() const { return m_logic; }

  // The member's part; a report with a fault list refuses to start without a chosen fault.
  std::optional<std::uint32_t> CheckStart() override;

 protected:
  // Where a report puts its own controls.
  QVBoxLayout* OwnArea() const { return m_own; }
  // The calendar's chosen days, and the boxes the dialog shows its messages in.
  QDate PeriodFirst() const;
  QDate PeriodLast() const;
  DialogBoxes& Boxes() const { return *m_boxes; }
  const ReportDlgEnv& Env() const { return m_env; }
  // The report's own checks of its input before anything else; false keeps the dialog idle
  // (the report has told the operator why).
  virtual bool Validate() { return true; }
  // A report with its own period pickers gives its days here, taken as they are; none: the
  // calendar's range.
  virtual std::optional<std::pair<OleDate, OleDate>> OwnPeriod() { return std::nullopt; }
  // For such a report: the calendar and its label go.
  void HideCalendar();
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void OnStart();
  void OnBreak();
  void OnReportDone();
  void SetRunning(bool running);
  void Show(const ReportNotice& notice);

  ReportDlgEnv m_env;
  std::wstring m_section;
  QtDialogBoxes m_ownBoxes;
  DialogBoxes* m_boxes;
  FaultChoice m_faults{};

  class Sink;
  std::unique_ptr<Sink> m_sink;
  CTreeLiftRpt* m_tree;
  QComboBox* m_owner;
  QComboBox* m_mehan;
  QComboBox* m_brigadier;
  CPeriodCalendar* m_calendar;
  QLabel* m_calendarLabel;
  QCheckBox* m_excel;
  QProgressBar* m_progress;
  QPushButton* m_start;
  QPushButton* m_break;
  QPushButton* m_cancel;
  QPushButton* m_checkAll;
  CListErrorRpt* m_faultList = nullptr;
  QVBoxLayout* m_own;
  ReportDialogLogic m_logic;  // last: its worker ends before the rest goes
};

}  // namespace vexo::tavrin
