#pragma once
// "Окно просмотра и печати журнала": the journal of events chosen in the console's selection
// dialog from the journal database, seen in print preview and printed page by page through the
// console's page painter, with the state pictures and, on paper only, the state prefixes. The
// view draws nothing of its own; printing closes its window. GUI thread.
#include <QPrinter>
#include <QWidget>

#include <functional>
#include <memory>

#include "console/config/DialogExchange.h"
#include "console/config/widgets/DialogBoxesQt.h"
#include "console/views/JournalLogic.h"
#include "reports/app/JournalDoc.h"

class CPrintLog;
class CRootB;
class QPrintPreviewWidget;
class QPushButton;
class SDBConnect;

namespace vexo {
class IStatePictures;
}

namespace vexo::tavrin {

class CJournalView final : public QWidget {
  Q_OBJECT
 public:
  struct Env {
    CRootB* root = nullptr;
    SDBConnect* connection = nullptr;  // the journal database's first connection
    const IStatePictures* pictures = nullptr;
    DialogBoxes* boxes = nullptr;  // null: Qt's
    // The application's printer settings, whose orientation the pages take. Null: Qt's default.
    QPrinter* printer = nullptr;
    // The print command's printer chosen; false when the operator cancelled. Null: Qt's dialog.
    std::function<bool(QPrinter&)> choosePrinter;
    // Runs the selection dialog modally. Null: exec.
    std::function<int(CPrintLog&)> runDialog;
    // The selection into the document, its count. Null: SelectJournal on the connection.
    std::function<std::uint32_t(const EventSelectParams&, CJournalDoc&)> select;
  };

  explicit CJournalView(Env env, QWidget* parent = nullptr);
  ~CJournalView() override;

  // The selection dialog, then the pages: false (the window has nothing to show) when it was
  // cancelled or found nothing.
  bool SelectEvents();
  // The title of the window.
  void OnInitialUpdate();
  // The pages on the printer; `paper` adds the state prefixes.
  bool PrintPages(QPrinter& printer, bool paper);
  // The print command: the pages on the chosen printer, then the journal window closes.
  void OnPrint();

  CJournalDoc& Doc() { return m_doc; }
  const journal::PagePlan& Plan() const { return m_plan; }
  journal::LogSelection& Selection() { return m_selection; }
  QPrintPreviewWidget* Preview() const { return m_preview; }
  QPushButton* PrintButton() const { return m_print; }

 private:
  bool Landscape() const;

  Env m_env;
  QtDialogBoxes m_ownBoxes;
  DialogBoxes* m_boxes;
  CJournalDoc m_doc;
  journal::LogSelection m_selection;
  journal::PagePlan m_plan;
  QPrinter m_previewPrinter;
  QPrintPreviewWidget* m_preview;
  QPushButton* m_print;
};

}  // namespace vexo::tavrin
