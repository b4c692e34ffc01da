#pragma once
// The network structure: how lift units are reached. A document (root element "Disp") owns its
// consoles ("Pult", called subnets in the warnings), a console its line controllers ("Um"), a line
// controller its slots (Slot.h). The same classes carry the connection list, the network
// description of a dispatch point and the service tools' documents; each concrete document
// supplies the packet sink (SendPack).
//
// Loading matches element names without regard to ASCII case and attribute names exactly; an
// absent attribute leaves the field at its default; a record whose number is already in its list
// is reported (ReportMessage) and dropped, the first one wins. Everything below "Pult" that the
// program does not write is written back as it was read. Failures raise ErrorXML; what was loaded
// before stays in the tree. One thread at a time per document, as a rule the GUI thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/link/netdoc/Param.h"
#include "platform/sync/Event.h"
#include "platform/xml/Xml.h"

class CDisp;
class CPult;
class CSlot;
class CDev;
class CPackLU;

// One line controller.
class CUM {
 public:
  explicit CUM(CPult* pult = nullptr);
  ~CUM();
  CUM(const CUM&) = delete;
  CUM& operator=(const CUM&) = delete;

  void XMLLoad(const vexo::XmlNode& element);
  // Writes Number, NoAdmin and Note (the service tools' writer), then the settings.
  void XMLSave();
  // Clears the fields and the console pointer and takes the slots out of the list; they stay
  // alive until the record goes, so pointers handed out earlier stay valid.
  void Reset();
  CSlot* FindSlot(std::int32_t number) const;
  // The first slot with a resolved link whose type is a relay type (3, 6, 8, 10, 13, 15, 17, 19).
  CSlot* FindRelaySlot() const;
  void LoadSettings();
  bool IsModified() const;
  void ClearModified();

  std::uint8_t NoAdmin = 0;
  std::int32_t Number = 0;
  std::wstring Note;
  CPult* Pult = nullptr;  // not owned
  std::vector<std::unique_ptr<CSlot>> Slots;
  std::unique_ptr<CParam> Param;
  vexo::XmlNode Element;
  bool Modified = false;

 private:
  std::vector<std::unique_ptr<CSlot>> m_detached;
};

// One console of the structure.
class CPult {
 public:
  explicit CPult(std::int32_t number = 0, CDisp* doc = nullptr);
  ~CPult();
  CPult(const CPult&) = delete;
  CPult& operator=(const CPult&) = delete;

  void XMLLoad(const vexo::XmlNode& element);
  // Writes Number, Name and Default to the kept element, then the settings.
  void XMLSave();
  // A new "Pult" element under the document's "Disp" element, kept and saved.
  void XMLCreate();
  // Empties the line-controller list under the console's lock (waits without a limit).
  void ClearUMs();
  CUM* FindUM(std::int32_t number) const;
  CSlot* FindSlot(std::int32_t um, std::int32_t slot) const;
  // Points every slot that names a LinkUM/LinkSlot of this console at that slot (none when the
  // pair names no slot), so that routing can follow the links.
  void ResolveSlotLinks();
  void LoadSettings();
  bool IsModified() const;
  void ClearModified();

  std::int32_t RootUM = 0;    // the line controller this console hangs on
  std::int32_t RootSlot = 0;  // the console's own slot there: source of the messages it builds
  std::vector<std::unique_ptr<CUM>> UMs;
  vexo::Event UMLock{vexo::Event::Mode::Auto, true};
  // Set: packets for other line controllers travel along slot links to the root one; clear:
  // every slot sends its own packets.
  std::uint8_t Route = 1;
  std::wstring Name;
  std::int32_t Number = 0;
  std::unique_ptr<CParam> Param;
  CDisp* Doc = nullptr;  // not owned
  std::uint8_t Default = 0;
  vexo::XmlNode Element;
  bool Modified = false;
};

class CDisp {
 public:
  // The text of a new, empty structure.
  static constexpr const wchar_t* kNewText =
      L"<?xml version=\"1.0\"?><Disp Name=\"Connections\" Number=\"0\"></Disp>";
  // More hops than this along slot links end a route search: the links loop.
  static constexpr int kMaxHops = 99;

  CDisp();
  virtual ~CDisp();
  CDisp(const CDisp&) = delete;
  CDisp& operator=(const CDisp&) = delete;

  // Takes a lift-unit packet that reached the console's root slot.
  virtual void SendPack(CPult& pult, const CPackLU& pack) = 0;
  // The slot of the console's root line controller through which that line controller is
  // reached, following relay slots' links; none for the root itself, a missing link, or a chain
  // longer than kMaxHops.
  virtual CSlot* FindRoute(CPult& pult, std::int32_t um);
  // Receives the duplicate warnings of loading; nothing in the base.
  virtual void ReportMessage(const std::wstring& text, int flag);

  // A new DOM document with the declaration version="1.0" encoding="windows-1251". Must come
  // before every load.
  void XMLCreateDoc();
  void XMLLoadFile(const std::filesystem::path& path);
  void XMLNew();
  // Empties the tree, then loads the first top-level "Disp" element; none leaves it empty.
  void XMLLoadDoc();
  void XMLLoad(const vexo::XmlNode& element);
  // Writes Number and Name, then the settings.
  void XMLSave();
  // Writes the whole document in UTF-8 with a line break between every "><", through a
  // temporary file renamed over the old one; then clears every modified flag (kept on failure).
  void XMLSaveFile(const std::filesystem::path& path);
  // A new root element "Disp", kept and saved (the service tools' documents).
  void XMLCreate();
  void GetXML(std::wstring& text) const;
  void Clear();
  // Stable ascending sort of every level by number (devices by address, external links by UM).
  void Sort();
  // Settings loads: the document's, then console by console with their line controllers, slots,
  // internal links and devices.
  void LoadSettings();
  CPult* FindPult(std::int32_t number) const;
  CDev* FindDev(std::int32_t pult, std::int32_t um, std::int32_t slot, std::int32_t addr) const;
  bool IsModified() const;

  std::vector<std::unique_ptr<CPult>> Pults;
  std::wstring Name;
  std::int32_t Number = 0;
  std::unique_ptr<CParam> Param;
  vexo::XmlDocument m_XMLDOM;
  vexo::XmlNode Element;
  bool Modified = false;

 protected:
  void ClearModified();
};
