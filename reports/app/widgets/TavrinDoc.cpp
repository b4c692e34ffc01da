/*
 * Moves a report between its file and the text document, keeping page layout, encoding and path
 * beside the text so that Store can write back what Load read. Files of a formed report belong to
 * the document from TakeFormed on and are deleted with it.
 */
#include "reports/app/widgets/TavrinDoc.h"

#include "printforms/text/widgets/QtStyled.h"

namespace vexo::tavrin {

CTavrinDoc::CTavrinDoc() { m_doc.setDefaultFont(ToQt(CharFormat{}).font()); }

CTavrinDoc::~CTavrinDoc() {
  // Errors go into ec unread, so a file already gone does not make the destructor throw.
  std::error_code ec;
  if (!m_formed.output.empty())
    for (const auto& file : {m_formed.output, TopFile(m_formed.output), BottomFile(m_formed.output)})
      std::filesystem::remove(file, ec);
  if (!m_formed.data.empty()) std::filesystem::remove(m_formed.data, ec);
}

bool CTavrinDoc::Load(const std::filesystem::path& file, const ObjectFinder& find,
                      const std::function<void(const std::wstring&)>& log) {
  std::vector<std::wstring> problems;
  const auto read = LoadReportFile(file, find, &problems);
  // Leaves before any member is changed, so a failed read keeps the former text and path.
  if (!read) return false;
  for (const auto& p : problems)
    if (log) log(L"CTavrinDoc " + file.wstring() + L": " + p);
  FillDocument(m_doc, read->doc);
  m_layout = read->layout;
  m_unicode = read->unicode;
  m_path = file;
  m_title = file.filename().wstring();
  return true;
}

bool CTavrinDoc::Store(const std::filesystem::path& file) {
  ReportText text;
  text.doc = ReadDocument(m_doc);
  text.layout = m_layout;
  text.unicode = m_unicode;
  // Path and modified mark change after a successful write; a failed one leaves the document
  // marked as unsaved.
  if (!StoreReportFile(file, text)) return false;
  m_path = file;
  m_doc.setModified(false);
  return true;
}

void CTavrinDoc::TakeFormed(const FormedFiles& files) {
  m_formed = files;
  m_generated = true;
}

}  // namespace vexo::tavrin
