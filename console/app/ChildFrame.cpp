/*
 * Builds a frame around one view, gives it its first rectangle and, on the program's close, writes
 * the rectangle back to the root. Both directions go through PlacementText, which picks the root's
 * string by the document template's attribute name. DestroyFrame is the way out: a plain close()
 * is refused by closeEvent until the destroying flag is set.
 */
#include "console/app/ChildFrame.h"

#include <QCloseEvent>
#include <cstring>

#include "console/model/RootB.h"
#include "console/shell/Placement.h"
#include "console/views/ViewLog.h"

// Returns a reference into the root, so the caller can write through it; any name other than the
// two tested gives TabPos.
std::wstring& PlacementText(CRootB& root, const wchar_t* attr) {
  if (std::wcscmp(attr, L"TreePos") == 0) return root.TreePos;
  if (std::wcscmp(attr, L"LogPos") == 0) return root.LogPos;
  return root.TabPos;
}

void StorePlacementText(CRootB& root, std::wstring& field, const std::wstring& text) {
  if (field == text) return;
  field = text;
  root.m_modified = true;
  // Without an element the new text stays in memory, with the root marked modified.
  if (root.m_element) root.XMLSave();
}

CChildFrame::CChildFrame(std::unique_ptr<CZarvoDoc> doc, QWidget* view, const Context& context)
    : m_doc(std::move(doc)), m_context(context) {
  setAttribute(Qt::WA_DeleteOnClose);
  // No caption, no system menu; a sizing border only where the operator arranges the panels.
  setWindowFlags(m_context.mode == 2 ? Qt::FramelessWindowHint : Qt::CustomizeWindowHint);
  setWindowTitle(QString::fromStdWString(m_doc->GetTitle()));
  setWidget(view);
  const DocTemplate& t = m_doc->Template();
  const std::wstring stored =
      m_context.root ? PlacementText(*m_context.root, t.placementAttr) : std::wstring();
  const FramePos pos = InitialFramePos(t.frame, stored, m_context.mainSize.width(),
                                       m_context.mainSize.height(), m_context.dpi);
  setGeometry(pos.left, pos.top, pos.width, pos.height);
}

void CChildFrame::SavePlacement() {
  if (!m_context.root) return;
  const QRect r = geometry();
  StorePlacementText(*m_context.root, PlacementText(*m_context.root, m_doc->Template().placementAttr),
                     FormatFramePos({r.left(), r.top(), r.width(), r.height()}));
  // The journal's columns are kept with its place, changed or not.
  if (auto* journal = dynamic_cast<CViewLog*>(widget())) journal->SaveColumnWidths();
}

void CChildFrame::DestroyFrame() {
  if (m_context.mode != 2 && m_context.root && !m_context.root->Closing) SavePlacement();
  // Must be set before close(), or closeEvent would ignore the event and the frame would stay.
  m_destroying = true;
  close();
}

void CChildFrame::closeEvent(QCloseEvent* event) {
  if (!m_destroying) {
    event->ignore();  // the close box does nothing: views are closed by the program
    return;
  }
  QMdiSubWindow::closeEvent(event);
}
