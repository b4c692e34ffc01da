#pragma once
// Tavrin's report document: the formed report or a stored report file in a QTextDocument, with
// its page set-up, its encoding and, for a formed report, the generator's output and the data
// file, which go with the document. Embedded objects are items that keep the name of the file
// they came from. GUI thread.
#include <QObject>
#include <QTextDocument>

#include <filesystem>
#include <functional>
#include <string>

#include "reports/app/KolumReport.h"
#include "reports/app/ReportText.h"

namespace vexo::tavrin {

// An embedded object about to be inserted: the file it comes from, written into its code.
class CFormexCntrItem {
 public:
  explicit CFormexCntrItem(std::filesystem::path source) : m_source(std::move(source)) {}
  const std::filesystem::path& Source() const { return m_source; }

 private:
  std::filesystem::path m_source;
};

class CTavrinDoc : public QObject {
  Q_OBJECT
 public:
  CTavrinDoc();
  // A formed report's output with its header and footer files and the data file are deleted
  // with it.
  ~CTavrinDoc() override;

  QTextDocument* Document() { return &m_doc; }
  // Reads the file by its kind; false when it cannot be read. Codes read as text are logged.
  bool Load(const std::filesystem::path& file, const ObjectFinder& find,
            const std::function<void(const std::wstring&)>& log);
  // Writes the file by its kind, whole or not at all.
  bool Store(const std::filesystem::path& file);
  const std::filesystem::path& Path() const { return m_path; }

  // The formed report's files, taken over from the generator run.
  void TakeFormed(const FormedFiles& files);
  bool Generated() const { return m_generated; }
  const FormedFiles& Formed() const { return m_formed; }
  // The base of the page header and footer file names: the output, else the document's file.
  std::filesystem::path SideBase() const { return m_formed.output.empty() ? m_path : m_formed.output; }

  void SetObjectSource(std::filesystem::path source) { m_objectSource = std::move(source); }
  CFormexCntrItem CreateClientItem() const { return CFormexCntrItem(m_objectSource); }

  const PageLayout& Layout() const { return m_layout; }
  void SetLayout(const PageLayout& layout) { m_layout = layout; }
  bool Unicode() const { return m_unicode; }
  const std::wstring& Title() const { return m_title; }
  void SetTitle(std::wstring title) { m_title = std::move(title); }

 private:
  QTextDocument m_doc;
  std::filesystem::path m_path, m_objectSource;
  FormedFiles m_formed;
  PageLayout m_layout;
  bool m_unicode = true;
  bool m_generated = false;
  std::wstring m_title;
};

}  // namespace vexo::tavrin
