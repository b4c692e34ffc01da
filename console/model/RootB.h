#pragma once
// Base of every root of a structure tree (the console's working root, the server form, the profile
// root, the users table). It carries the console-wide settings the structure file keeps as
// attributes of "PULT" (each under the field's own name), the tables of states, outputs and keys,
// the index of all lifts and the structure's DOM document, which every node reaches through its
// root. The root owns its dispatch points as children. Lives on the tree's thread; a malformed
// attribute or text aborts the load with ErrorXML, and what was read so far stays.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/model/Guid.h"
#include "console/model/LiftIndex.h"
#include "console/model/NodeB.h"
#include "console/model/PunctB.h"
#include "console/model/TabKeyB.h"
#include "console/model/TabOutB.h"
#include "console/model/TabStateB.h"
#include "platform/time/OleDate.h"

class CRootB : public CNodeTreeB {
 public:
  explicit CRootB(CNodeB* parent = nullptr);
  ~CRootB() override;

  static constexpr std::wstring_view kTag = L"PULT";

  std::int32_t GetType() const override { return kTypeRoot; }
  // "PULT": the attributes, then the "DISP" children (a repeated point name is logged, both are
  // kept) and the state, output and key tables; elements no loader knows stay as they are.
  void XMLLoad(const vexo::XmlNode& node) override;
  // Every "PULT" attribute; nothing below it (each node saves itself).
  void XMLSave() override;
  // The state, output and key tables (in that order), then the node base's answer.
  bool IsModified() const override;
  // The tables' flags, the root's own, then every child's.
  void ClearModified() override;
  void XMLReleaseTree() override;

  // Family operations; each new entry has the root's table as parent and is not put into it.
  virtual std::unique_ptr<CPunctB> CreatePunct() { return std::make_unique<CPunctB>(this); }
  virtual std::unique_ptr<CStateB> CreateState() { return std::make_unique<CStateB>(0, &TabState); }
  virtual std::unique_ptr<COutB> CreateOut() { return std::make_unique<COutB>(0, &TabOut); }
  virtual std::unique_ptr<CKeyB> CreateKey() { return std::make_unique<CKeyB>(&TabKey); }
  // Reports to the operator (or only to the log when show is false).
  virtual void Message(const std::wstring& text, bool show) = 0;
  virtual void MessageF(const std::wstring& text, std::uint32_t code, bool show) = 0;

  // A fresh document (any held one is released) whose first node is the processing instruction
  // "xml" with version="1.0" encoding="windows-1251".
  void XMLCreateDoc();
  // Parses the text into the document and loads the first top-level element named "PULT" in any
  // ASCII case; a text without one loads nothing.
  void XMLLoadText(std::wstring_view text);
  // A new "PULT" in the document (or in the parent's element), filled with every attribute.
  void XMLCreate();
  // The first lift with that GUID, or with that network address, in structure order.
  CLiftB* FindLiftByGuid(const GuidBytes& guid) const;
  CLiftB* FindLiftByAddr(std::int32_t subNet, std::int32_t um, std::int32_t slot, std::int32_t addr) const;
  // Sets of the root's fields, a bit each.
  enum FieldSet : std::uint8_t {
    kConsoleSettings = 1,  // the console's own: the form posted to the service leaves them out
    kLocalSettings = 2,    // after a load from the server, the local structure's value stands
  };
  // The attributes of the set's fields taken off the element.
  static void RemoveFields(const vexo::XmlNode& element, FieldSet set);
  // The set's fields copied from the other root; the element is not touched.
  void CopyFields(const CRootB& from, FieldSet set);
  // Releases every DOM reference of the tree: elements, tables, groups, the document.
  void XMLRelease();
  // Empties the lift index, deletes the table entries and the dispatch points. The settings and
  // the DOM references stay.
  void Clear();

  std::int32_t TimeAsk = 1;
  std::int32_t TimeDriv = 180;
  std::int32_t TimeGGS = 180;
  std::int32_t OnLift = 0;
  std::int32_t LockOut = 0;
  std::int32_t OnTimer = 0;
  vexo::OleDate Timer = vexo::OleDate::FromParts(1990, 1, 1);  // its time of day counts
  std::int32_t MaxVisibleRec = 5000;
  GuidBytes GUID{};
  std::int32_t IntervSTAT = 1;
  std::int32_t DivIntSTAT = 0;
  std::wstring NameLock;
  std::uint32_t CRC = 0;           // identifier of the structure's version
  CPunctB* m_pCurPunct = nullptr;  // the point being read, only while the root reads its children
  std::int32_t AvtoOpenNewErr = 0;
  std::int32_t AvtoCloseNewErr = 1;
  std::int32_t AdrLift = 1;
  std::int32_t DisGrad = 0;
  std::int32_t DisServKey = 0;
  bool EnableGCM = false;
  bool EnablePushNotify = false;
  bool EnableEmailNotify = false;
  bool EnablePOSTNotify = false;
  bool EnableTelegrNotify = false;
  CTabStateB TabState;
  CTabOutB TabOut;
  CTabKeyB TabKey;
  std::wstring TreePos;
  std::wstring TabPos;
  std::wstring LogPos;
  std::wstring ColLog;
  std::wstring WindowPos;
  std::int32_t AlarmAdmin = 0;
  std::int32_t TypProfil = 0;
  std::int32_t DaySavCheck = 366;  // days
  std::int32_t DaySavEvents = 366;
  std::int32_t DaySavVoice = 366;
  std::int32_t DaySavStat = 366;
  std::int32_t Providers = 0;  // bit set
  // A test movement's hour in the element is that hour and 30 minutes in memory, a span of days.
  static constexpr vexo::OleDate TestMoveSpan(std::int32_t hour) {
    return vexo::OleDate((hour * 60 + 30) / 1440.0);
  }
  vexo::OleDate FirstTestMove = TestMoveSpan(8);
  vexo::OleDate SecondTestMove = TestMoveSpan(18);
  // Set while the console closes or gives up a lost connection: dying lifts then unregister from
  // nothing.
  bool Closing = false;
  bool UseCloud = false;       // set at start-up from the chosen connection
  bool UseDomain = false;      // likewise
  CLiftIndex LiftIndex{this};  // every lift of the tree, not owning, sorted by IdDB
  vexo::XmlDocument m_document;
};

// The root above the node (the node itself when it is one), or null.
CRootB* FindRootB(const CNodeB* node);
