#pragma once
// The users, groups and rights table of a connection as the working root sees it: the users
// subsystem implements the four table operations; tests give doubles. Lives on the tree's thread.
#include "platform/xml/Xml.h"

class CRootB;

class CTabUserDispCfg {
 public:
  virtual ~CTabUserDispCfg() = default;

  // Deletes every user and group.
  virtual void Clear() = 0;
  // Reads the users, groups and profiles under the element; ErrorXML on a read failure.
  virtual void XMLLoad(const vexo::XmlNode& node) = 0;
  virtual bool IsModified() const = 0;
  virtual void ClearModified() = 0;

  // In administrator mode the users come inside the structure: the table empties itself, shares
  // the root's structure document and reads its first top-level element named exactly "PULT";
  // without one it stays empty. ErrorXML 41084 when the root has no document.
  void LoadFromStructure(const CRootB& root);

  vexo::XmlDocument m_document;
};
