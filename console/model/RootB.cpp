#include "console/model/RootB.h"

#include "console/model/XmlAttr.h"

CRootB::CRootB(CNodeB* parent) : CNodeTreeB(parent), TabState(this), TabOut(this), TabKey(this) {}

CRootB::~CRootB() {
  LiftIndex.clear();
  m_document = {};
  // The dispatch points go before the tables they may refer to: the base runs after the members
  // are gone, so delete them here.
  DeleteChildren();
}

bool CRootB::IsModified() const {
  return TabState.IsModified() || TabOut.IsModified() || TabKey.IsModified() || CNodeTreeB::IsModified();
}

void CRootB::ClearModified() {
  TabState.ClearModified();
  TabOut.ClearModified();
  TabKey.ClearModified();
  CNodeTreeB::ClearModified();
}

void CRootB::XMLReleaseTree() {
  TabState.XMLRelease();
  TabOut.XMLRelease();
  TabKey.XMLRelease();
  CNodeTreeB::XMLReleaseTree();
}

void CRootB::XMLCreateDoc() {
  m_document = vexo::XmlDocument::Create();
  const vexo::XmlNode pi =
      m_document.CreateProcessingInstruction(L"xml", L"version=\"1.0\" encoding=\"windows-1251\"");
  if (pi.IsNull()) throw ErrorXML::FromResElement(kStrXmlCreate, vexo::xmlcode::kFail, L"xml");
  if (m_document.AppendChild(pi).IsNull()) throw ErrorXML::FromResElement(kStrXmlAdd, vexo::xmlcode::kFail, L"xml");
}

void CRootB::XMLRelease() {
  XMLReleaseTree();
  m_document = {};
}

void CRootB::Clear() {
  LiftIndex.clear();
  TabState.Clear();
  TabOut.Clear();
  TabKey.Clear();
  DeleteChildren();
}
