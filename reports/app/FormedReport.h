#pragma once
// The road from a finished report dialog to the formed report: the data file goes to Kolum with
// the report's form and comes back as a report document in the main frame. The report dialogs
// see only this, so that their rules and tests need neither Kolum nor a window.
#include <string>

class CReportData;

namespace vexo::tavrin {

class IFormedReport {
 public:
  virtual ~IFormedReport() = default;
  // Closes the data file, runs the generator on it with the form (the name without folder or
  // extension) and opens the result under the title. False, with the reason already shown to the
  // operator, when nothing was opened.
  virtual bool RunKolum(CReportData& data, const std::wstring& form, const std::wstring& title) = 0;
};

}  // namespace vexo::tavrin
