#pragma once
// The Formex application: its start (language library, command line, the run of Kolum, the
// document to open), its one document of five kinds with the reading and writing by the file's
// kind, the page header and footer runs after a report is opened, and the clean-up at exit.
// Messages go through FormexUi so that tests and unattended runs see them. GUI thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "printforms/editor/FormexRun.h"
#include "printforms/text/StyledText.h"
#include "printforms/text/widgets/Printing.h"

class MainFrame;
class FormexView;

class FormexUi {
 public:
  virtual ~FormexUi() = default;
  virtual void Message(const std::wstring& text) = 0;
};

// Boxes on a display; offscreen, where no one answers them, the text goes to standard error.
class QtFormexUi : public FormexUi {
 public:
  void Message(const std::wstring& text) override;
};

class FormexApp {
 public:
  FormexApp(std::vector<std::wstring> args, std::filesystem::path programDir, FormexUi& ui);
  ~FormexApp();

  // False when the program must end: a generator missing at the start, a file that cannot be
  // opened at the start.
  bool InitInstance();
  // Deletes the generated files when asked to (-d in generation mode).
  void ExitInstance();

  MainFrame* Frame() { return m_frame.get(); }
  FormexView* View();
  FormexSettings& Settings() { return m_settings; }
  PageLayout& Layout() { return m_layout; }

  // The commands of the application and its document.
  void OnFileNew();
  bool OpenDocument(const std::filesystem::path& file);
  bool SaveDocument(const std::filesystem::path& file);
  const std::filesystem::path& DocumentFile() const { return m_file; }
  int DocumentKind() const { return m_kind; }  // index into DocKinds()
  std::wstring Title() const;

  // Paper A4 in the orientation of the landscape flag.
  void SetupPrinter();
  std::wstring TopFileName() const;
  std::wstring BottomFileName() const;
  std::vector<std::wstring> RecentFiles() const { return m_recent; }

  // What prints: the selection or the whole text, with the page header and footer files read when
  // their heights are above 0.
  PrintJob MakePrintJob(bool selectionOnly, bool guides);
  // The page setup dialog's choice: margins, paper and orientation.
  void SetPageLayout(const PageLayout& layout);

 private:
  void RunSideGenerator(const std::wstring& output, const std::wstring& form);
  void Remember(const std::filesystem::path& file);

  std::vector<std::wstring> m_args;
  std::filesystem::path m_programDir;
  FormexUi& m_ui;
  FormexSettings m_settings;
  PageLayout m_layout;
  std::filesystem::path m_file;
  int m_kind = 0;
  std::vector<std::wstring> m_recent;
  std::vector<std::filesystem::path> m_generated;  // deleted at exit
  std::unique_ptr<MainFrame> m_frame;
};

// The Windows faces the forms name, shown in the Liberation faces of the same metrics.
void InstallFontSubstitutes();
