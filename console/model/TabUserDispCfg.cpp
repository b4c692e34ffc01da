/*
 * Fills the users table from the root's structure document, clearing it first, so a missing
 * document throws when the old entries are already gone.
 */
#include "console/model/TabUserDispCfg.h"

#include "common/link/errors/ErrorXML.h"
#include "console/model/RootB.h"
#include "console/model/XmlAttr.h"

void CTabUserDispCfg::LoadFromStructure(const CRootB& root) {
  Clear();
  m_document = root.m_document;
  if (m_document.IsNull()) throw ErrorXML::FromRes(kStrXmlFirstChild, vexo::xmlcode::kPointer);
  for (vexo::XmlNode n = m_document.FirstChild(); n; n = n.NextSibling())
    if (n.IsElement() && n.NameIs(CRootB::kTag)) {
      XMLLoad(n);
      return;
    }
}
