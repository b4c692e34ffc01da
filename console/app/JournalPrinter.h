#pragma once
// The journal's print, preview and exports over the dispatch server's journal: the selection
// dialog, the pages on a printer or in Qt's preview, the workbook and the text file. Every way out
// closes the server's selection (the preview's five seconds later, unless a new selection comes
// first). GUI thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QTimer>

#include "console/views/JournalPrint.h"
#include "console/views/ViewHost.h"

class CRoot;
class ExcelCom;
class QPrinter;
class QWidget;

// Notes Ctrl+C and Ctrl+Break anywhere in the program while it lives, so that an export can ask
// before each row; the keys are the program's own again once it is gone.
class CancelKeys {
 public:
  CancelKeys();
  ~CancelKeys();
  CancelKeys(const CancelKeys&) = delete;
  CancelKeys& operator=(const CancelKeys&) = delete;
  // True when the keys were pressed since the last call (the pending events are taken first).
  bool Pressed();

 private:
  class Filter;
  std::unique_ptr<Filter> m_filter;
};

class JournalPrinter : public vexo::IJournalPrint {
 public:
  struct Env {
    CRoot* root = nullptr;
    vexo::IViewHost* host = nullptr;
    const vexo::IStatePictures* pictures = nullptr;
    std::function<QWidget*()> view;  // the journal view: the dialogs' parent and the preview's frame
    std::function<void(const std::wstring&)> info, stop;
    std::function<bool(const std::wstring&)> ask;
    // A note the operator reads and need not answer (where a workbook was written).
    std::function<void(const std::wstring&)> note;
    // The selection dialog: true on OK with the selection and the count found (the server's
    // selection is then open). Null: the dialog of the program.
    std::function<bool(vexo::journal::LogSelection&, std::uint32_t& found)> select;
    // The text export's file: nothing on cancel. Null: Qt's save dialog.
    std::function<std::optional<std::filesystem::path>()> saveFile;
    // True when Ctrl+C or Ctrl+Break was pressed. Null: the program's keys, during an export.
    std::function<bool()> cancelKeys;
    // The records of the server's selection. Null: the root's.
    vexo::journal::ISelectionRecords* records = nullptr;
    // A new workbook. Null: one in the user's data folder.
    std::function<std::unique_ptr<ExcelCom>()> workbook;
    // The default printer's orientation. Null: Qt's default printer.
    std::function<bool()> landscape;
    // Sets up the paper's printer (a PDF file in tests). Null: Qt's print dialog.
    std::function<void(QPrinter&)> printer;
  };

  explicit JournalPrinter(Env env);
  ~JournalPrinter() override;

  bool SelectPrintRange(vexo::journal::LogSelection& selection) override;
  void OpenPreview(const vexo::journal::LogSelection& selection) override;
  void Print(vexo::journal::LogSelection& selection) override;
  void ExportExcel(vexo::journal::LogSelection& selection) override;
  void ExportCsv(vexo::journal::LogSelection& selection) override;

  // The pages of the last selection into the printer; paper adds the state prefixes.
  bool PrintPages(QPrinter& printer, bool paper);
  const vexo::journal::PagePlan& Plan() const { return m_plan; }
  // The preview's delayed close of the server's selection.
  QTimer& CloseTimer() { return m_closeTimer; }

 private:
  bool Select(vexo::journal::LogSelection& selection, std::uint32_t& found);
  bool Cancelled(CancelKeys* keys);
  void CloseSelection();
  void SetOrientation(QPrinter& printer) const;
  std::optional<std::filesystem::path> AskCsvFile();

  Env m_env;
  vexo::journal::RootSelection m_rootRecords;
  vexo::journal::ISelectionRecords& m_records;
  vexo::journal::LogSelection m_last;
  vexo::journal::PagePlan m_plan;
  QTimer m_closeTimer;
};
