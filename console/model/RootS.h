#pragma once
// The form of the structure posted to the maintenance service: a second tree built from the
// working one (BuildFromStruct) whose save writes the stored elements without what only the
// console needs, with a request's reason and fault texts and the document's content kind. A tree
// lives for one request on the thread that builds it; XML failures raise ErrorXML, and building
// a request for a lift outside a house, street or point raises it before anything is sent.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/model/HomeB.h"
#include "console/model/LiftB.h"
#include "console/model/PunctB.h"
#include "console/model/RootB.h"
#include "console/model/StreetB.h"

class CLiftS : public CLiftB {
 public:
  explicit CLiftS(CNodeB* home) : CLiftB(home) {}

  // The stored lift, then the identity the service knows it by (the unit identifier through the
  // cloud or the domain server, else the index, else the network address), the reason, the user,
  // the fault texts as "ListStatus", and neither "Typ" nor "Access".
  void XMLSave() override;

  std::wstring Note;                     // the request's reason
  std::vector<std::wstring> FaultTexts;  // written in order
};

class CHomeS : public CHomeB {
 public:
  explicit CHomeS(CNodeB* street) : CHomeB(street) {}
  std::unique_ptr<CLiftB> CreateLift() override { return std::make_unique<CLiftS>(this); }
};

class CStreetS : public CStreetB {
 public:
  explicit CStreetS(CNodeB* point) : CStreetB(point) {}
  std::unique_ptr<CHomeB> CreateHome() override { return std::make_unique<CHomeS>(this); }
  // The stored street without its colour.
  void XMLSave() override;
};

class CPunctS : public CPunctB {
 public:
  explicit CPunctS(CNodeB* root) : CPunctB(root) {}
  std::unique_ptr<CStreetB> CreateStreet() override { return std::make_unique<CStreetS>(this); }
  // The stored point without its display settings.
  void XMLSave() override;
};

class CRootS : public CRootB {
 public:
  static constexpr std::int32_t kRequest = 1;    // one lift's maintenance request
  static constexpr std::int32_t kStructure = 2;  // the whole lift park

  // Messages go to the given root (the working one), or nowhere.
  explicit CRootS(CRootB* messages = nullptr) : m_messages(messages) {}

  std::unique_ptr<CPunctB> CreatePunct() override { return std::make_unique<CPunctS>(this); }
  void Message(const std::wstring& text, bool show) override;
  void MessageF(const std::wstring& text, std::uint32_t code, bool show) override;
  // "ContentType", the stored "PULT" attributes, every node below (each created first when it has
  // no element yet), then the console's own attributes taken off "PULT" again.
  void XMLSave() override;

  std::int32_t m_contentKind = kRequest;
  std::wstring m_user;  // written as each lift's "User"

 private:
  CRootB* m_messages;  // not owning
};

// Fills the server tree from the working tree: for a request the chain of the lift's point,
// street and house down to a copy of the lift carrying the reason and the fault texts, for a
// structure every point, street, house and lift; the user name is the one the lifts carry. True;
// any other content kind builds nothing. ErrorXML "Bad struct pHome == 0" (and the same for the
// street and the point) when the requested lift is not in a tree.
bool BuildFromStruct(const CRootB& working, CRootS& server, const CLiftB* lift, std::wstring_view reason,
                     const std::vector<std::wstring>& faultTexts, std::wstring_view user);
