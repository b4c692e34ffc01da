#pragma once
// Formex's main window: the menus, the toolbar and the status bar (typing mode, caret line and
// column, number of lines) around the one view, which every document kind shares. GUI thread.
#include <QMainWindow>
#include <functional>
#include <map>

class FormexApp;
class FormexView;
class QAction;
class QLabel;
class QMenu;

class MainFrame : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainFrame(FormexApp& app);

  FormexView* View() { return m_view; }
  // The title, the recent files and the panes after a document was opened, made or saved.
  void DocumentChanged();
  // The panes and the pressed buttons from the caret, as the idle time does.
  void RefreshPanes();
  QAction* Command(int id) const;

  // The file commands without their dialogs.
  void OnFileNew();
  void OnFileOpen();
  bool OnFileSave();
  bool OnFileSaveAs();
  void OnFind(bool again);
  void OnReplace();
  void OnFont();
  void OnAbout();
  void OnPrint();
  void OnPrintPreview();
  void OnPageLayout();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QAction* Add(QMenu* menu, int id, const QString& text, std::function<void()> handler);
  bool SaveModified();
  void FillRecent();

  FormexApp& m_app;
  FormexView* m_view;
  QMenu* m_recent = nullptr;
  QLabel* m_mode;
  QLabel* m_position;
  QLabel* m_lines;
  QString m_findText;
  std::map<int, QAction*> m_commands;
};
