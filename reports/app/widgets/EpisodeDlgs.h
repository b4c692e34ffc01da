#pragma once
// The six journal reports of the "Отчеты" menu as members of the report dialog family: incidents
// and faults (with the absence mode), repeated incidents, maintenance, one chosen fault, safety
// incidents and the electromechanic's work. Each adds its own controls, heading and lift step to
// the frame. GUI thread; the steps run on the frame's worker.
#include <QDateTimeEdit>

#include "reports/app/EpisodeWorkers.h"
#include "reports/app/widgets/ReportDlg.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace vexo::tavrin {

// The databases the reports read: connection 1 for every selection, 2 for CPril6's count; the
// structure root's identifier for the cloud's service keys; the detail log for bad rows.
struct EpisodeDbEnv {
  SDBConnect* first = nullptr;
  SDBConnect* second = nullptr;
  std::int32_t team = 0;
  DetailLog log;
};

class CEpisodeDlg : public CReportDlg {
  Q_OBJECT
 public:
  CEpisodeDlg(ReportDlgEnv env, EpisodeDbEnv db, const QString& caption, std::wstring section = {});
  ~CEpisodeDlg() override;

 protected:
  EpisodeStepArgs Args(const Period& period) const { return {m_db.first, m_db.second, period, m_db.log}; }
  // A whole number from the edit within min to max; else the range message and false.
  bool ReadNumber(QLineEdit* edit, std::int32_t min, std::int32_t max, std::int32_t& value);
  // The selected fault items' texts in list order.
  std::vector<std::wstring> ChosenTexts() const;
  static QLineEdit* NumberEdit(int id, std::int32_t value);
  EpisodeDbEnv m_db;
};

class CPril1 final : public CEpisodeDlg {
  Q_OBJECT
 public:
  static constexpr int kAbsence = 1018, kMinimum = 1036, kMinimumLabel = 1020;
  CPril1(ReportDlgEnv env, EpisodeDbEnv db);
  std::vector<std::pair<int, std::wstring>> DocumentFields() override;
  SheetHeading Sheet() override;
  std::unique_ptr<ILiftStep> MakeStep(ReportOutput& output, const Period& period) override;
  std::wstring Form() const override;
  std::wstring Title() const override;

 protected:
  bool Validate() override;

 private:
  void OnAbsenceMode();
  QCheckBox* m_absenceBox;
  QLineEdit* m_minimumEdit;
  QLabel* m_minimumLabel;
  bool m_absence = false;
  std::int32_t m_minimum = 10;
};

class CPril2 final : public CEpisodeDlg {
  Q_OBJECT
 public:
  static constexpr int kCount = 1289, kKind = 1034;
  CPril2(ReportDlgEnv env, EpisodeDbEnv db);
  std::vector<std::pair<int, std::wstring>> DocumentFields() override;
  SheetHeading Sheet() override;
  std::unique_ptr<ILiftStep> MakeStep(ReportOutput& output, const Period& period) override;
  std::wstring Form() const override { return L"Pril2"; }
  std::wstring Title() const override;

 protected:
  bool Validate() override;

 private:
  QLineEdit* m_countEdit;
  QComboBox* m_kindBox;
  std::int32_t m_count = 2;
  Repetition m_kind = Repetition::kSame;
};

class CPril3 final : public CEpisodeDlg {
  Q_OBJECT
 public:
  CPril3(ReportDlgEnv env, EpisodeDbEnv db);
  SheetHeading Sheet() override;
  std::unique_ptr<ILiftStep> MakeStep(ReportOutput& output, const Period& period) override;
  std::wstring Form() const override { return L"Pril3"; }
  std::wstring Title() const override;
};

class CPril4 final : public CEpisodeDlg {
  Q_OBJECT
 public:
  static constexpr int kFault = 1089;
  CPril4(ReportDlgEnv env, EpisodeDbEnv db);
  std::vector<std::pair<int, std::wstring>> DocumentFields() override;
  SheetHeading Sheet() override;
  std::unique_ptr<ILiftStep> MakeStep(ReportOutput& output, const Period& period) override;
  std::wstring Form() const override { return L"Pril4"; }
  std::wstring Title() const override;

 protected:
  // The fault is checked first of all, before the lifts.
  bool Validate() override;

 private:
  QComboBox* m_faultBox;
  std::wstring m_text;
  std::int32_t m_packed = 0;
};

class CPril5 final : public CEpisodeDlg {
  Q_OBJECT
 public:
  CPril5(ReportDlgEnv env, EpisodeDbEnv db);
  SheetHeading Sheet() override;
  std::unique_ptr<ILiftStep> MakeStep(ReportOutput& output, const Period& period) override;
  std::wstring Form() const override { return L"Pril5"; }
  std::wstring Title() const override;
};

class CPril6 final : public CEpisodeDlg {
  Q_OBJECT
 public:
  static constexpr int kKey = 1289, kFrom = 1046, kTo = 1047;
  CPril6(ReportDlgEnv env, EpisodeDbEnv db);
  std::vector<std::pair<int, std::wstring>> DocumentFields() override;
  SheetHeading Sheet() override;
  std::unique_ptr<ILiftStep> MakeStep(ReportOutput& output, const Period& period) override;
  int ProgressOffset() const override { return 1; }
  std::wstring Form() const override { return L"Pril6"; }
  std::wstring Title() const override;
  const std::wstring& Owner() const { return m_owner; }

 protected:
  bool Validate() override;
  std::optional<std::pair<OleDate, OleDate>> OwnPeriod() override;

 private:
  QLineEdit* m_keyEdit;
  QDateTimeEdit* m_from;
  QDateTimeEdit* m_to;
  std::int32_t m_key = 0;
  std::wstring m_owner;
};

// The reports' items of the one-fault choice: the packed state and the text of states 0 to 23,
// 40, 41 and 42, sorted by text.
std::vector<std::pair<std::wstring, std::int32_t>> ChosenFaultItems();

}  // namespace vexo::tavrin
