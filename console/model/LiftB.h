#pragma once
// One lift of the park ("LIFT" under "HOME"): its identity (name, GUID, number), its place in the
// dispatcher network, its reference data, floor names, camera and SIP settings and its own tables
// of states, outputs and terminal devices. It is also the network's device record of its unit.
// Lives on the tree's thread; a malformed attribute aborts the load with ErrorXML.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/link/netdoc/Dev.h"
#include "common/link/netdoc/Version.h"
#include "console/model/Guid.h"
#include "console/model/NodeB.h"
#include "console/model/TabOutB.h"
#include "console/model/TabStateB.h"
#include "console/model/TabTermDevB.h"
#include "platform/text/Utf8Text.h"
#include "platform/time/OleDate.h"

class CPunctB;
namespace vexo {
class XmlAttrNames;
}  // namespace vexo

class CLiftB : public CNodeTreeB, public CDev {
 public:
  static constexpr std::wstring_view kTag = L"LIFT";

  // A new lift owned by the home (the caller appends it to the home's children).
  explicit CLiftB(CNodeB* home);
  // A detached lift that carries another's identity, address, texts, fault bits, state and device
  // tables across a reload; its parent is the source's until the reload clears it. Elements are
  // copies of their own, never shared with the source's document.
  CLiftB(const CLiftB& source);
  // Takes the lift out of the root's index and, unless its point is being torn down, out of the
  // point's lift list and groups; nothing of that while the root is closing.
  ~CLiftB() override;
  // A park's lifts are made and dropped by the thousand: they come from slabs of a pool.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

  std::int32_t GetType() const override { return kTypeLift; }
  void XMLLoad(const vexo::XmlNode& node) override;
  // The attribute names the load reads, in its order.
  static const vexo::XmlAttrNames& LoadNames();
  void XMLSave() override;
  // The attribute names the save writes, in its order.
  static const vexo::XmlAttrNames& SaveNames();
  // The three tables (states, outputs, devices), then the node base's answer.
  bool IsModified() const override;
  void ClearModified() override;
  void XMLReleaseTree() override;

  // An entry of the lift's own table, which is made when the lift has none yet.
  virtual std::unique_ptr<CStateB> CreateState(std::int32_t number) {
    return std::make_unique<CStateB>(number, &TabState());
  }
  virtual std::unique_ptr<COutB> CreateOut(std::int32_t number) {
    return std::make_unique<COutB>(number, &TabOut());
  }

  // What the working lift keeps of its unit while it runs. Lifts that never run carry none: it is
  // made on first use, and the const form of a lift without one gives a new lift's.
  struct RunTime {
    std::array<vexo::OleDate, 3> m_stamps{CDev::kNoTime, CDev::kNoTime, CDev::kNoTime};
    std::array<std::int32_t, 4> m_runState{};
    std::array<std::uint8_t, 4> m_runFlags{};
    std::array<std::int32_t, 10> m_runWords{};
    std::array<std::int32_t, 2> m_runWords2{};
    std::uint16_t m_runWord = 0;
    std::uint8_t m_runByte = 0;
  };
  RunTime& Run();
  const RunTime& Run() const;

  // The texts few lifts fill in (service team, mechanic, register number, speed, stops, year,
  // maintenance date, maker, gear, drive, ropes, control cabinet; the video and SIP intercom),
  // held together out of line: the block is made when one of them is given a text. The const form
  // of a lift without one reads every text empty.
  struct References {
    vexo::Utf8Text ServBrig, Mehan, RegNum, Speed, TotlStop, JobYear, DatTO, Manuf, Reduct, ElDriver, Kanat,
        SkafManag;
    vexo::Utf8Text VideoCmd, VideoPhone, SIPAddr, SIPLogin, SIPPasswd;
  };
  References& Refs();
  const References& Refs() const;
  // Another lift's texts in place of these; a lift whose source has none drops its own.
  void CopyReferences(const CLiftB& source);

  // The lift's own tables (parent: the lift). Most lifts of a park have no entries, so a table is
  // made on first use; the const forms make none and give an empty table of no parent instead.
  CTabStateB& TabState();
  const CTabStateB& TabState() const;
  CTabOutB& TabOut();
  const CTabOutB& TabOut() const;
  CTabTermDevB& TabTermDev();
  const CTabTermDevB& TabTermDev() const;

  // The lift's element appended to its home's, filled with every attribute.
  void XMLCreate();
  // XMLCreate, then the state, output and device tables' elements with their entries'.
  void XMLCreateAll();

  // The name of a level counted from 1 at the lowest: its NameFloor item, else its number with the
  // levels under ground below 0 and no floor 0.
  std::wstring GetFloorName(std::int32_t level) const;
  // Ident's number when above 0, else IDPro when above 0, else 0.
  std::int32_t GetNumber() const;
  // Named by number rather than by its network address (see GetNumber).
  bool IsAddressedByNumber() const;
  bool IsTyp1or2() const { return Typ == 1 || Typ == 2; }
  // Home, street and point above the lift, or null when one is missing.
  CPunctB* GetPunct() const;
  // "street,home,lift", "point,street,home,lift", "lift,home,street", "street,home,lift (ID)";
  // empty for a lift without a parent.
  std::wstring GetAddress() const;
  std::wstring GetAddress2() const;
  std::wstring GetAddress3() const;
  std::wstring GetAddress4() const;
  // The lift's own defined entry, else the root's defined one, else null.
  CStateB* FindState(std::int32_t number) const;
  COutB* FindOut(std::int32_t number) const;
  // Fault bit 10, unless state 10 is defined as disabled.
  bool HasDispatcherCall() const;
  // A fresh GUID; false (reported through the root, GUID unchanged) when none can be made.
  bool NewGuid();

  // In an order that leaves no padding between them: a park has tens of thousands of lifts.
  std::int32_t InsContr = 1;  // monitored
  std::int32_t Typ = 0;
  std::int32_t Access = 0;
  bool ExclStat = false;
  // The lift's texts are kept as UTF-8, in place when short.
  vexo::Utf8Text ID;
  GuidBytes GUID{};
  std::int32_t SubNet = -1;
  std::int32_t UM = 0;
  std::int32_t Slot = 0;
  std::int32_t IDPro = 0;        // index of the unit's description in the server's database
  CVersion Ident;                // the unit's identifier; read and written by the working lift
  std::int32_t TotLvlUnder = 0;  // levels below the first floor
  vexo::OleDate Created;
  double Lat = 0.0;
  double Long = 0.0;
  // The reference texts most lifts fill in; the rest are in References.
  vexo::Utf8Text NameLock, Owner, Model, Wight;
  vexo::Utf8Text NameFloor;  // stop names separated by ";"
  vexo::Utf8Text Comment;    // may hold line breaks
  vexo::Utf8Text SignalMan;
  vexo::Utf8Text FactoryNumLU;
  // The idle report's days left out for this lift (bit i: day i of the period being chosen); a
  // run-time value, never stored, that lives only while the report's dialog is open.
  std::uint32_t m_excludedDays = 0;

 private:
  void CopyTermDevs(const CTabTermDevB& source);
  // A rare text read from the element, trimmed; an empty one makes no block.
  void TakeReference(std::string_view value, vexo::Utf8Text References::*text);

  // The tables a lift has made, null for the rest; the three share one pointer in the lift.
  struct Tables {
    std::unique_ptr<CTabStateB> state;
    std::unique_ptr<CTabOutB> out;
    std::unique_ptr<CTabTermDevB> termDev;
  };
  const CTabStateB* OwnTabState() const { return m_tables ? m_tables->state.get() : nullptr; }
  const CTabOutB* OwnTabOut() const { return m_tables ? m_tables->out.get() : nullptr; }
  const CTabTermDevB* OwnTabTermDev() const { return m_tables ? m_tables->termDev.get() : nullptr; }
  Tables& MadeTables();

  std::unique_ptr<References> m_refs;
  std::unique_ptr<RunTime> m_run;
  std::unique_ptr<Tables> m_tables;
};
