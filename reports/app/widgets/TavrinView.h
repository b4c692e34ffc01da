#pragma once
// Tavrin's report view: the report document in the shared formatted-text edit, wrapped to the
// page of its set-up; the page set-up, colour, paragraph and insert-object commands; printing and
// preview of the whole text or the selection, cut at the generator's form feeds, with the page
// header from the second sheet on and the footer on all but the last, read from the files beside
// the report. GUI thread.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "printforms/text/widgets/FormTextEdit.h"
#include "printforms/text/widgets/Printing.h"
#include "reports/app/widgets/TavrinDoc.h"

class QPrinter;

namespace vexo::tavrin {

class CTavrinView : public FormTextEdit {
  Q_OBJECT
 public:
  // box: a plain message box; empty: Qt's.
  CTavrinView(CTavrinDoc& doc, std::function<void(const std::wstring&)> box = {}, QWidget* parent = nullptr);

  CTavrinDoc& Doc() { return m_doc; }
  // The document's page set-up taken again (after reading it or the page set-up dialog).
  void OnPageLayoutChanged();

  // A marked text file as a page header or footer: formats only, objects and page set-up
  // dropped; the box 10138 with the name when it cannot be read.
  std::optional<StyledDoc> ReadReportFile(const std::filesystem::path& file);
  // What a print job prints: the selection when asked and there is one, else the whole text.
  PrintJob MakePrintJob(bool selection, bool preview);
  int Print(QPrinter& printer, bool selection, bool preview = false);

  // The commands.
  void OnFilePrint();
  // On the default printer, the whole text.
  void OnFilePrintDirect();
  void OnFilePrintPreview();
  void OnPageSetup();
  void OnInsertObject();
  void OnBold();
  void OnItalic();
  void OnUnderline();
  void OnAlign(Qt::Alignment align);
  void OnBullet();

 private:
  void Box(const std::wstring& text);

  CTavrinDoc& m_doc;
  std::function<void(const std::wstring&)> m_box;
};

}  // namespace vexo::tavrin
