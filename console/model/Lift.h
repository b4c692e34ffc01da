#pragma once
// The console's working lift: the stored lift (CLiftB) with what the console needs while it runs:
// the names shown to operators, the alarm kind and alarm column, the unit's firmware version,
// its link key, its place on the panels and the words the event processing owns. It also reads
// and writes the unit identifier and link key of its "LIFT" element. Lives on the tree's thread;
// a malformed "Ident" aborts the load with ErrorXML and what was read so far stays.
#include <array>
#include <cstdint>
#include <string>

#include "common/link/crypto/LinkKey.h"
#include "console/model/GroupB.h"
#include "console/model/LiftB.h"

class CRoot;
class CRootB;
class CUserRights;

// A rectangle of a panel in pixels: left and top inclusive, right and bottom exclusive.
using PanelRect = GroupRect;

class CLift : public CLiftB {
 public:
  // Alarm kinds 0 to 11 are the string table's; 12 stands for a line controller in fault.
  static constexpr std::int32_t kKindCount = 13;
  static constexpr std::int32_t kKindLineController = 12;

  explicit CLift(CNodeB* home);
  // A copy that keeps the old lift's run-time state across a reload while the new tree is built;
  // the caller clears its parent. The link key, the tree number, the cell rectangle and the
  // picture's further words start cleared, as in a new lift.
  CLift(const CLift& source);
  // Lets go of the point's current-lift pointer when it holds this lift; nothing for a detached
  // lift or while the root is closing.
  ~CLift() override;

  std::wstring GetTypeName() const override;
  std::wstring GetPrefix() const override;
  // The stored lift, then "Ident" (taken only up to the largest unit number), "Key" and the
  // floor marked "@T@" in NameFloor.
  void XMLLoad(const vexo::XmlNode& node) override;
  // The stored lift, then "Ident" and "Key" only while the root works through the cloud or the
  // domain server; otherwise attributes already on the element stay as they are.
  void XMLSave() override;

  // Stands for a line controller's own channel: Addr 32, no identifier, no index, a real subnet.
  bool IsLineController() const;
  // For a line controller 12 when its slot reports a fault, else 0; otherwise the stored kind.
  std::int32_t GetAlarmKind() const;

  // " (ID:n)", " (Index:n)", " (s:u:l:a)" or empty for an all-zero address.
  std::wstring GetIdText() const;
  // "Name - ID" and the identity text.
  std::wstring GetNameWithId() const;
  // The address text and " (IdDB)"; only " (IdDB)" for a detached lift.
  std::wstring GetNameWithNumber() const;
  // In a tree the third and the fourth address texts; a detached lift names itself by number or
  // by its route.
  std::wstring GetDisplayName() const;
  std::wstring GetDisplayName2() const;
  // The point's name and the identity text, the second display name and the comment, one a line.
  std::wstring GetPathName() const;
  // " (s:u:l:a) " for a lift named by its address, else " (n) ".
  std::wstring GetNameForUser() const;
  // Whether the map can show the lift: its latitude (its own when above 0, else its house's) is
  // not 0, else its longitude taken so; a lift without a house and without a latitude has none.
  bool HasMapLocation() const;
  // The place the map opens at: each coordinate the lift's own when above 0, else its house's
  // (the house's own when above 0, else its first lift's above 0), else 0.
  struct MapPoint {
    double lat = 0.0, lon = 0.0;
  };
  MapPoint GetMapPosition() const;
  // Whether the lift's menus offer the map: the latitude so found is not 0, else the longitude.
  bool HasMapPosition() const;

  // The operator's operations on the lift at the server; each gives the server's answer.
  // Postponing takes the current faults into the postponed record (fault 10 left out, so that the
  // dispatcher's call still comes through) and suspends the lift's service.
  bool PostponeMaintenance(CRoot& root);
  // Marks the faults viewed and asks the server to clear them.
  bool CleanErr(CRoot& root);
  // The smooth switch-off, only for a user who may switch the lift off (right 1, 2 or 6).
  bool GradOff(CRoot& root, const CUserRights& rights);
  // Whether the unit tools can reach the unit: through the cloud always, on a domain only with a
  // unit number and the server's lift-unit port.
  bool CanReachUnit(const CRootB& root, std::uint16_t portLU) const;
  // The number by which the server addresses the lift's unit; 1 or more when set.
  std::int32_t UnitNumber() const { return IdentNumber(); }
  static constexpr std::int32_t kViewedCleared = 1, kViewedPostponed = 2;
  // 1 once the operator cleared the faults, 2 once the maintenance was postponed.
  std::int32_t m_viewStatus = 0;
  // The faults whose maintenance the operator postponed.
  CFaultBits m_postponed;

  // The text of the alarm kind; "????" for a kind without one.
  std::wstring GetStateText() const;
  // The unit's type name and, once the unit reported one, " vX.Y.Z".
  std::wstring GetVersionText() const;

  // The state picture table: the icon of a kind in an alarm column, by the family of the lift's
  // Typ. Kinds come from the server's bytes: a kind or a column outside the table gives the
  // default picture (its index follows the table's 78; its icon is 133).
  static constexpr std::int32_t kDefaultIcon = 133;
  static constexpr std::int32_t kDefaultIconIndex = 2 * kKindCount * 3;
  static std::int32_t StateIconIndex(bool typ1or2, std::int32_t kind, std::int32_t column);
  static std::int32_t StateIconResource(bool typ1or2, std::int32_t kind, std::int32_t column);
  // The picture of a sub-state 0 to 6; the default picture for any other.
  static std::int32_t SubStateIconResource(std::int32_t subState);
  static constexpr std::int32_t kColumnPostponed = 2;

  // The unit's configuration and outputs come from the server twice, in the state text of every
  // lift and in events, into the same fields: the device part's Type (the unit model), Model (its
  // sub-code), Mode (the voice mode, 0 to 3) and the state bits Bit1_5, Bit2_5 and Bit2_2 with
  // the slot record's flag (the four option flags), the firmware version word, and the service
  // bytes with their count (the unit's outputs).
  static constexpr std::size_t kServiceBytes = 0;  // four bytes
  static constexpr std::size_t kStateReceived = 4;
  static constexpr std::size_t kServiceCount = 8;
  // Unit models that speak both ways and have every option and output.
  static constexpr std::int32_t kUnitFull12 = 12, kUnitFull14 = 14;
  // The unit configuration as vexo::ReadUnitConfig reads it: fewer than 3 bytes change nothing
  // (false) and the version stays without bytes 3-4.
  bool SetUnitConfig(const std::uint8_t* bytes, std::size_t count);
  // Up to 4 bytes are kept with their count; more clear both.
  void SetServiceBytes(const std::uint8_t* bytes, std::size_t count);
  bool IsFullUnit() const { return Type == kUnitFull12 || Type == kUnitFull14; }
  // A full unit's voice mode 3 and every option flag; nothing for another unit.
  void ForceFullUnitConfig();
  // A full unit's two outputs that are always on; nothing for another unit.
  void ForceFullUnitOutputs();

  std::int32_t IdentNumber() const { return static_cast<std::int32_t>(Ident.Number()); }

  // A network address: console (subnet), line controller, slot, device address.
  struct NetAddress {
    std::int32_t subNet = 0, um = 0, slot = 0, addr = 0;
    bool operator==(const NetAddress&) const = default;
  };
  // Where the lift is reached: a unit known by identifier or index has no address of its own and
  // is given 0x20000 + Ident or 0x10000 + IDPro, line controller 0, slot 7, address 1.
  NetAddress GetNetAddress() const;
  bool IsReachedByNumber() const { return IdentNumber() > 0 || IDPro > 0; }
  // When the unit's last event came (what the alarm list ages).
  vexo::OleDate LastEventTime() const { return Reported().m_times[0]; }
  void SetLastEventTime(vexo::OleDate time) { ReportedForWrite().m_times[0] = time; }

  // The third index of the state picture table: 0 until marked, 1 once an alarm came or the
  // alarm list took the lift in or out, 2 while its service is postponed (the status file's mark).
  std::int32_t m_alarmColumn = 0;
  std::array<std::int32_t, 2> m_columnWords{};
  std::int32_t m_alarmKind = 0;  // stored kind, 0 to 11
  std::int32_t m_subState = 6;   // not reported yet
  std::int32_t m_state3 = 0;
  std::array<std::uint8_t, 9> m_stateBytes{};  // service bytes, state received, service count
  std::array<std::uint8_t, 12> m_paintBytes{};
  // Low byte: major * 10 + minor; high byte: build.
  std::uint16_t m_version = 0;
  std::uint8_t m_versionByte = 0;
  std::array<std::uint8_t, 3> m_versionBytes{};
  // The words the event processing owns; the floor marked "@T@" sits between the first two.
  std::int32_t m_eventWord = 1;
  std::int32_t m_floorIndex = 0;
  std::array<std::int32_t, 7> m_eventWords{1, 4, 4, 0, 0, 2, 0};
  std::array<std::uint8_t, 5> m_eventBytes{};
  // Column and row inside the house's block; -1 until placed.
  std::int32_t m_blockCol = -1;
  std::int32_t m_blockRow = -1;
  std::array<std::int32_t, 2> m_panelWords{};
  std::array<std::uint8_t, 14> m_panelBytes{};
  CLinkKey m_key;
  std::uint8_t IsSelected = 0;
  std::uint8_t OnlyCall = 0;  // the operator's mark: only calls of this lift are reported
  std::int32_t m_treeNumber = 0;
  PanelRect m_cellRect;
  std::uint32_t m_treeItem = 0;  // 0: not in the address tree
  // The address the network descriptions entered the lift at and look it up by. Run-time only:
  // the "LIFT" attributes keep what was loaded, so a synthetic address is never saved or sent.
  NetAddress m_net;

  // What the event road writes and the views and the lift control window read. The car-state
  // block and its length are the device part's block and word, the last-event time its first
  // time stamp and the flag byte its flags. Bytes that come from the server are kept as they
  // came: readers index their tables only inside them.
  std::uint8_t m_quiet = 0;
  std::uint8_t m_faultState = 0;  // the state bit of the last fault event
  std::uint8_t m_flash = 0;
  std::array<std::int32_t, 2> m_counters{};  // of an intercom-only device, with the third value
  std::int32_t m_thirdValue = 0;
  std::uint8_t m_controlFlag = 0;  // the lift control window may be opened
  std::array<std::uint8_t, 3> m_floorData{};
  std::int32_t m_topFloor = 0;
  std::int32_t m_curFloor = 0;
  std::int32_t m_carA = 0, m_carB = 0, m_carC = 0, m_carE = 0;
  std::int32_t m_carP = 0, m_carQ = 0;
  std::uint8_t m_unitDataFlag = 0;
  std::array<std::uint32_t, 3> m_counterBlock{};
  std::int32_t m_counterReceived = 0;
  std::uint8_t m_waitFlag = 0;
  std::uint8_t m_answerArrived = 0;
  std::array<std::uint8_t, 3> m_testBytes{};
  std::uint8_t m_testFlag = 0;
  // Written only by the refresh worker, which asks the server at most twice per lift.
  std::int32_t m_refreshCount = 0;

  // What the lift control window reads besides the records above. The unit's sensor record is the
  // car-state block (m_block, with its byte count m_blockWord: 8 is the long form of the inputs
  // D1 to D35); the loudspeaker link's level and second value are m_testBytes[0] and [1], valid
  // while m_testFlag is set; the event flag of the automatic voice link is m_quiet, and the unit
  // status record that postponing asks of a line controller's channel is its slot's fault record
  // (GetAlarmKind).
  std::array<std::uint8_t, 4> m_shaft{};  // the shaft's 24 bits, six a byte
  // Capability bits (1: a smooth switch-off is possible, 4: the voice path is tested when the
  // lift control window opens): the second service byte, kept with it. The unit's service
  // interfaces (bit 0 the control station's, bit 1 the unit's own) are filled by no event yet.
  std::uint32_t m_capabilities = 0;
  std::uint32_t m_interfaces = 0;
  std::uint8_t m_subscribed = 0;    // the lift control window takes the unit's data
  // The unit's discrete inputs as the inputs check last read them (eight flag bytes, two extra).
  CFaultBits m_inputs;
  std::uint8_t m_carStateFlag = 0;  // the server can report the car's drive switch-ons
  // The last switch-ons of the main drive and of the door drive, as the server reported them.
  vexo::OleDate m_mainDriveOn = vexo::OleDate::Null(), m_doorDriveOn = vexo::OleDate::Null();
};
