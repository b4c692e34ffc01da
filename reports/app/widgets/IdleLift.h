#pragma once
// The idle-lift report's dialog "Суммарные простои лифтов" and its day list "Лифт", and the
// downtime report's dialog over the drive statistics, both members of the report dialog family:
// the frame's tree, filters, period, "в EXCEL", worker and buttons, with the report's own options
// beside them. The options outlive the dialog within a run of the program; the idle report's
// excluded days live while its dialog is open. GUI thread.
#include <QDialog>
#include <QListWidget>

#include <functional>
#include <memory>

#include "reports/app/DownTimeReport.h"
#include "reports/app/IdleReport.h"
#include "reports/app/widgets/ReportDlg.h"

class CLiftB;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace vexo::tavrin {

class CListError;
class CTreeLiftIdle;

// The days of the period, one a line; a click toggles a day, right and double clicks do nothing.
class CListDay : public QListWidget {
  Q_OBJECT
 public:
  using QListWidget::QListWidget;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent*) override {}
  void mouseMoveEvent(QMouseEvent*) override {}
  void mouseDoubleClickEvent(QMouseEvent*) override {}
};

// "Лифт": the lift's excluded days of the period; "Сохранить" stores the selection in the mask.
class CExcludeDay : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kList = 1242;
  CExcludeDay(CLiftB& lift, const OleDate& periodStart, int days, QWidget* parent = nullptr);
  CListDay& List() const { return *m_list; }
  void accept() override;

 private:
  CLiftB& m_lift;
  CListDay* m_list;
};

struct IdleSources {
  // Made on the worker with the options of the run: the journal's events, or rows in memory.
  std::function<std::unique_ptr<IIdleEvents>(const IdleOptions&)> events;
  std::function<OleDate()> today = [] { return OleDate::Now(); };
  std::function<void(const std::wstring&)> log;  // the detail log; none: off
};

class CIdleLift : public CReportDlg {
  Q_OBJECT
 public:
  static constexpr int kFaultList = 1165, kAll = 1166, kNone = 1239, kPrevious = 1021, kKey = 1167, kCall = 1251,
                       kStop = 1252, kShortest = 1168, kListWithout = 1027, kShown = 1233, kLeast = 1240;
  CIdleLift(ReportDlgEnv env, IdleSources sources, QWidget* parent = nullptr);
  ~CIdleLift() override;

  CTreeLiftIdle& IdleTree() const;
  CListError& Faults() const { return *m_faultList; }
  // The right click's dialog for the lift, as the tree opens it; the test drives it through here.
  std::function<void(CExcludeDay&)> onExcludeDay;

  std::optional<std::uint32_t> CheckStart() override;
  SheetHeading Sheet() override { return {}; }
  bool WriteOwnHeading(CReportData* file, ExcelCom* book, const Period& period, int& firstRow) override;
  std::unique_ptr<ILiftStep> MakeStep(ReportOutput& output, const Period& period) override;
  bool WriteOwnClosing(CReportData* file, ExcelCom* book, const ReportOutcome& outcome) override;
  std::wstring Form() const override { return IdleTemplate(m_settings.period.days); }
  std::wstring Title() const override { return IdleTitle(false); }

 private:
  void OnLiftRightClicked(CLiftB* lift);
  void OnPrevSelection();
  void ReadOptions();

  IdleSources m_sources;
  IdleOptions& m_options;
  FaultChoice m_chosen{};
  CListError* m_faultList;
  QCheckBox *m_key, *m_call, *m_stop, *m_listWithout;
  QSpinBox* m_shortest;
  QComboBox *m_shown, *m_least;
  IdleSettings m_settings;
  IdleTotals m_totals;
  int m_sheetRow = 1;
};

struct DownSources {
  std::function<std::unique_ptr<IDriveRecords>()> records;  // made on the worker
  std::function<OleDate()> now = [] { return OleDate::Now(); };
  std::function<void(const std::wstring&)> log;
};

class CDownTime : public CReportDlg {
  Q_OBJECT
 public:
  static constexpr int kStartBar = 1011, kEndBar = 1012, kShortestBar = 1013;
  CDownTime(ReportDlgEnv env, DownSources sources, QWidget* parent = nullptr);
  ~CDownTime() override;

  // The three track bars made to agree, shown in their labels.
  void NormaliseHours();
  QSlider& Bar(int which) const { return *m_bars[which]; }

  SheetHeading Sheet() override { return {}; }
  bool WriteOwnHeading(CReportData* file, ExcelCom* book, const Period& period, int& firstRow) override;
  std::unique_ptr<ILiftStep> MakeStep(ReportOutput& output, const Period& period) override;
  bool WriteOwnClosing(CReportData* file, ExcelCom* book, const ReportOutcome& outcome) override;
  int ProgressOffset() const override { return 1; }
  std::wstring Form() const override { return L"DownTime"; }
  std::wstring Title() const override { return DownTimeTitle(false); }

 private:
  DownSources m_sources;
  DownTimeOptions& m_options;
  QSlider* m_bars[3];
  QLabel* m_labels[3];
  std::unique_ptr<IDownOutput> m_output;
  std::unique_ptr<DownTimeRun> m_run;
  DownHooks m_hooks;
  int m_sheetRow = 1;
  bool m_normalising = false;
};

}  // namespace vexo::tavrin
