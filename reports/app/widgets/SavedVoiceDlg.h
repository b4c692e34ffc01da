#pragma once
// "Экспорт сохранённых переговоров диспетчеров": the report dialog's frame with the period's two
// pickers in place of the calendar, the minimum talk length, and no spreadsheet. Its work is
// SavedVoiceMember's. GUI thread.
#include <filesystem>
#include <functional>
#include <memory>

#include "reports/app/SavedVoiceExport.h"
#include "reports/app/widgets/ReportDlg.h"

class QDateTimeEdit;
class QSpinBox;

namespace vexo::tavrin {

class CSavedVoiceDlg final : public CReportDlg {
  Q_OBJECT
 public:
  static constexpr int kMinLength = 1023, kFrom = 1046, kTo = 1047;

  CSavedVoiceDlg(ReportDlgEnv env, std::function<std::unique_ptr<ITalkSources>()> sources,
                 std::filesystem::path folder, QWidget* parent = nullptr);
  ~CSavedVoiceDlg() override;

  std::vector<std::pair<int, std::wstring>> DocumentFields() override { return m_member.DocumentFields(); }
  SheetHeading Sheet() override { return m_member.Sheet(); }
  std::unique_ptr<ILiftStep> MakeStep(ReportOutput& output, const Period& period) override {
    return m_member.MakeStep(output, period);
  }
  int ProgressOffset() const override { return m_member.ProgressOffset(); }
  std::wstring Form() const override { return m_member.Form(); }
  std::wstring Title() const override { return m_member.Title(); }

 protected:
  bool Validate() override;
  std::optional<std::pair<OleDate, OleDate>> OwnPeriod() override;

 private:
  SavedVoiceMember m_member;
  QSpinBox* m_minLength;
  QDateTimeEdit* m_from;
  QDateTimeEdit* m_to;
};

}  // namespace vexo::tavrin
