#pragma once
// The documents of the seven child windows. They hold no data (every view reads the root); each
// knows its template and takes its title from it when it is made. GUI thread.
#include <memory>
#include <string>

#include "console/shell/DocTemplates.h"

class CZarvoDoc {
 public:
  explicit CZarvoDoc(DocKind kind) : m_template(TemplateOf(kind)) {}
  virtual ~CZarvoDoc() = default;

  // The platform's new document, then the title of the template; true when it succeeded.
  virtual bool OnNewDocument();
  void SetModifiedFlag(bool modified) { m_modified = modified; }
  bool IsModified() const { return m_modified; }
  const std::wstring& GetTitle() const { return m_title; }
  const DocTemplate& Template() const { return m_template; }

 protected:
  void SetTitle(std::wstring title) { m_title = std::move(title); }

 private:
  const DocTemplate& m_template;
  std::wstring m_title;
  bool m_modified = false;
};

#define VEXO_ZARVO_DOC(name, kind) \
  class name : public CZarvoDoc {  \
   public:                         \
    name() : CZarvoDoc(kind) {}    \
  };
VEXO_ZARVO_DOC(CMTreeDoc, DocKind::kTree)
VEXO_ZARVO_DOC(CMTabDoc, DocKind::kTab)
VEXO_ZARVO_DOC(CMBlkDoc, DocKind::kBlk)
VEXO_ZARVO_DOC(CMGrpDoc, DocKind::kGrp)
VEXO_ZARVO_DOC(CMStreetDoc, DocKind::kStreet)
VEXO_ZARVO_DOC(CMProviderDoc, DocKind::kProvider)
VEXO_ZARVO_DOC(CMLogDoc, DocKind::kLog)
#undef VEXO_ZARVO_DOC

// A new document of the kind, its OnNewDocument done; null when that failed.
std::unique_ptr<CZarvoDoc> CreateZarvoDoc(DocKind kind);
