#pragma once
// Below a line controller: its numbered slots, the devices on a slot and the links a slot
// declares (external ones to slots of other line controllers, internal ones with IP settings).
// A slot also collects the lift-unit messages that tools queue for its devices into one pending
// packet, which travels along the console's slot links to the root line controller (AddPack,
// Flush). Loading as in Disp.h; duplicates are reported to the document and, for devices and
// external links, dropped. One thread at a time, as the document, except for the pending packet:
// poll threads, tool workers and the GUI thread queue on shared slots, so AddPack and Flush lock
// the final slot's packet, and a PackGroup holds that lock across a group of messages.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "common/link/crypto/Digest.h"
#include "common/link/lu/FaultBits.h"
#include "common/link/lu/PackLU.h"
#include "common/link/netdoc/Param.h"
#include "platform/xml/Xml.h"

class CUM;
class CSlot;
class CDev;
class CDisp;
class CMesLU;

class CLinkNetTab;
class CLinkCLLTab;

// A link to a slot of another line controller.
class CLinkNet {
 public:
  explicit CLinkNet(CLinkNetTab* tab = nullptr) : Tab(tab) {}
  void XMLLoad(const vexo::XmlNode& element);

  std::int32_t UM = 0;
  std::int32_t Slot = 0;
  CLinkNetTab* Tab = nullptr;  // not owned
  std::unique_ptr<CParam> Param;
  vexo::XmlNode Element;
};

class CLinkNetTab {
 public:
  explicit CLinkNetTab(CSlot* slot = nullptr) : Slot(slot) {}
  void XMLLoad(const vexo::XmlNode& element);

  std::vector<std::unique_ptr<CLinkNet>> Links;
  CSlot* Slot = nullptr;  // not owned
  vexo::XmlNode Element;
};

// A link with the IP settings of a voice and data channel.
class CLinkCLL {
 public:
  explicit CLinkCLL(CLinkCLLTab* tab = nullptr) : Tab(tab) {}
  void XMLLoad(const vexo::XmlNode& element);
  // The service tools' writer: every attribute, addresses as dotted texts.
  void XMLSave();

  std::int32_t Number = 0;
  std::int32_t UM = 255;
  std::int32_t Slot = 255;
  IPv4Bytes IP{}, IPDop1{}, IPDop2{}, Mask{}, GTW{};
  std::uint16_t DataPort = 0;
  std::uint16_t VoicePort = 0;
  std::wstring Note;
  CLinkCLLTab* Tab = nullptr;  // not owned
  std::unique_ptr<CParam> Param;
  vexo::XmlNode Element;
};

class CLinkCLLTab {
 public:
  explicit CLinkCLLTab(CSlot* slot = nullptr) : Slot(slot) {}
  void XMLLoad(const vexo::XmlNode& element);
  void XMLSave();

  std::vector<std::unique_ptr<CLinkCLL>> Links;
  std::int32_t VolRec = 0;
  std::int32_t VolPlay = 0;
  CSlot* Slot = nullptr;  // not owned
  vexo::XmlNode Element;
};

// The devices of a slot. Devices read from XML are owned by the table; devices added by a
// builder (a lift record is a device) belong to their builder and are only listed here.
class CDevTab {
 public:
  explicit CDevTab(CSlot* slot = nullptr) : Slot(slot) {}
  ~CDevTab();
  CDevTab(const CDevTab&) = delete;
  CDevTab& operator=(const CDevTab&) = delete;

  void XMLLoad(const vexo::XmlNode& element);
  // Lists a device the caller keeps; false when one with the same Addr is listed already.
  bool Add(CDev* dev);
  // Takes the list out of use; owned devices live on until the table goes.
  void Detach() { Devs.clear(); }

  std::vector<CDev*> Devs;
  CSlot* Slot = nullptr;  // not owned
  vexo::XmlNode Element;

 private:
  std::vector<std::unique_ptr<CDev>> m_owned;
};

class CSlot {
 public:
  // Relay slot types, which lead on to another line controller.
  static bool IsRelayType(std::int32_t typSlot);

  explicit CSlot(CUM* um = nullptr);
  ~CSlot();
  CSlot(const CSlot&) = delete;
  CSlot& operator=(const CSlot&) = delete;

  void XMLLoad(const vexo::XmlNode& element);
  // The service tools' writer: Number, TypSlot, Program, and LinkUM and LinkSlot for types 2
  // and 18; then the settings.
  void XMLSave();
  // A new "Slot" element under the line controller's element (with a "TabLinkCLL" element under
  // it when the slot has internal links), kept and saved.
  void XMLCreate();
  // Fields back to their defaults, the device list emptied (the devices are not deleted), the
  // pending packet emptied.
  void Reset();
  void LoadSettings();

  // The final slot's packet held for one thread from a group's first AddPack to its Flush, so
  // that the group leaves in one packet and no other thread's message slips in between. Holds
  // nothing when the route ends nowhere.
  class PackGroup {
   public:
    explicit PackGroup(CSlot& slot);
    PackGroup(const PackGroup&) = delete;
    PackGroup& operator=(const PackGroup&) = delete;

   private:
    std::unique_lock<std::recursive_mutex> m_lock;
  };

  // Sets the tag of the pending packet of the slot this one's packets go out from.
  void Mark(std::uint8_t tag);
  // Queues a message in the packet of the final slot, sending that packet first when it is full.
  // Dropped when the route ends nowhere or the message does not fit an empty packet.
  void AddPack(std::uint8_t tag, const CMesLU& mes);
  // Hands the final slot's packet, when it holds a message, to the document's packet sink.
  void Flush();

  // Only while no other thread queues on the slot.
  const CPackLU& Pending() const { return m_pack; }
  CDisp* Document() const;

  std::int32_t Number = 0;
  std::int32_t TypSlot = 0;
  std::uint8_t Program = 0;
  CSlot* Linked = nullptr;  // the slot of another line controller this one leads to; not owned
  CLinkNetTab NetLinks{this};
  CLinkCLLTab CLLLinks{this};
  CUM* UM = nullptr;  // not owned
  CDevTab Devs{this};
  std::int32_t LinkUM = -1;
  std::int32_t LinkSlot = -1;
  std::unique_ptr<CParam> Param;
  vexo::XmlNode Element;
  bool Modified = false;
  // What the line controller last reported of its own channel: its fault bits and whether they
  // stand (the lifts that stand for the controller read their alarm from here).
  CFaultBits m_faults;
  // The intercom is on; for the unit on the slot also the fourth option flag of its configuration.
  std::uint8_t m_stateFlag = 0;

 private:
  // The slot whose packet carries this slot's messages; none when the route ends nowhere. Every
  // slot passed on the way is listed in `passed` when given.
  CSlot* FinalSlot(std::vector<CSlot*>* passed = nullptr);
  void EmptyPacket();
  void SetTag(std::uint8_t tag) { m_pack.m_words[1] = (m_pack.m_words[1] & ~0xFF) | tag; }

  // Taken on the final slot only; an intermediate slot's lock only ever second, never around it.
  std::recursive_mutex m_packLock;
  CPackLU m_pack;
};
