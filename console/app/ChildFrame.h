#pragma once
// A child window of the main frame: one view of one document, without caption or system menu
// (and without sizing border in work mode), placed at first from its root attribute or the
// default, and remembering its place when the program destroys it outside work mode. The user
// cannot close it; only the program does. GUI thread.
#include <QMdiSubWindow>
#include <memory>
#include <string>

#include "console/app/ZarvoDoc.h"

class CRootB;

// The root attribute that keeps a frame's placement ("TreePos", "TabPos", "LogPos").
std::wstring& PlacementText(CRootB& root, const wchar_t* attr);
// Stores the text when it differs, marking the root modified and writing its element.
void StorePlacementText(CRootB& root, std::wstring& field, const std::wstring& text);

class CChildFrame : public QMdiSubWindow {
  Q_OBJECT
 public:
  struct Context {
    int mode = 2;
    CRootB* root = nullptr;
    QSize mainSize;  // the main window's normal size
    int dpi = 96;
  };

  CChildFrame(std::unique_ptr<CZarvoDoc> doc, QWidget* view, const Context& context);

  CZarvoDoc& Document() const { return *m_doc; }
  // Writes the normal rectangle into the frame's attribute.
  void SavePlacement();
  // The program's close of the frame: outside work mode, and unless the console is closing, the
  // placement is remembered first.
  void DestroyFrame();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::unique_ptr<CZarvoDoc> m_doc;
  Context m_context;
  bool m_destroying = false;
};
