/*
 * Routes the users element of the root's document to the implementing table's XMLLoad.
 */
#include "console/model/UsersTable.h"

#include "common/link/errors/ErrorXML.h"
#include "console/model/RootB.h"
#include "console/model/XmlAttr.h"

void IUsersTable::LoadFromStructure(const CRootB& root) {
  Clear();
  Document() = root.m_document;
  // Checked after the clear and assignment, so this failure leaves the table emptied, its document
  // null.
  if (Document().IsNull()) throw ErrorXML::FromRes(kStrXmlFirstChild, vexo::xmlcode::kPointer);
  for (vexo::XmlNode n = Document().FirstChild(); n; n = n.NextSibling())
    if (n.IsElement() && n.NameIs(CRootB::kTag)) {
      XMLLoad(n);
      return;
    }
}
