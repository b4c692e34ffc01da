#pragma once
// The users document of a connection (users, lift groups, rights, placement profiles) as the
// working root sees it: the users subsystem implements it; tests give doubles. Lives on the tree's
// thread.
#include <cstdint>
#include <string_view>

#include "console/model/Guid.h"
#include "platform/xml/Xml.h"

class CRootB;

class IUsersTable {
 public:
  virtual ~IUsersTable() = default;

  // Deletes every user, group and common profile list.
  virtual void Clear() = 0;
  // Reads the users, groups and profiles under the element; ErrorXML on a read failure.
  virtual void XMLLoad(const vexo::XmlNode& node) = 0;
  virtual bool IsModified() const = 0;
  virtual void ClearModified() = 0;
  // The document the table reads and writes, and whose text a save sends.
  virtual vexo::XmlDocument& Document() = 0;
  // The server's users text in place of the whole content: ErrorXML 41083 when it does not parse,
  // and the table stays as it was.
  virtual void LoadXMLText(std::wstring_view text) = 0;
  // A dispatch point deleted from the structure, and a lift moved off a point: both leave the
  // placement profiles.
  virtual void RemovePunctFromProfiles(std::int32_t idPunct) = 0;
  virtual void RemoveLiftFromPunct(std::int32_t idPunct, const GuidBytes& guid) = 0;

  // In administrator mode the users come inside the structure: the table empties itself, shares
  // the root's structure document and reads its first top-level element named exactly "PULT";
  // without one it stays empty. ErrorXML 41084 when the root has no document.
  void LoadFromStructure(const CRootB& root);
};
