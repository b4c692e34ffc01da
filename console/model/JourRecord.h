#pragma once
// One lift event as the console shows, sounds and lists it: what the dispatch server delivered
// (or the console made itself) and the code and state words derived from its status byte. A
// plain value; the journal and the input queue hold copies.
#include <cstdint>
#include <string>

#include "common/link/lu/FaultBits.h"
#include "platform/time/OleDate.h"

class CLiftB;
class CLiftIndex;

// Flag bits of an event.
inline constexpr std::uint32_t kJourByOperator = 0x01;
inline constexpr std::uint32_t kJourHasState = 0x02;  // kJourState carries a state
inline constexpr std::uint32_t kJourState = 0x04;
inline constexpr std::uint32_t kJourFaultBit = 0x10;  // set by DecodeStatus

class CJourRecord {
 public:
  // Everything zero, time null, text empty.
  void Init() { *this = CJourRecord(); }
  // Derives Code, StateA and StateB from the status byte and the flags. A fault-bit event (top bit
  // of the status byte) gets kJourFaultBit and the fault's number in the lift's fault-bit record as
  // its code; a console event keeps its code. Idempotent.
  void DecodeStatus();
  // A time of day written in the text after a word and a blank ("... 12:30:05"): true when hour,
  // minute and second were all read (they are not range-checked). The outputs are written only
  // on success.
  bool ParseTimeText(std::int32_t& hour, std::int32_t& minute, std::int32_t& second) const;
  // Decodes the status and binds the lift the record names (none when the index lacks it; the
  // pointer stays as it was for a record without a lift).
  void Resolve(const CLiftIndex& index);
  // Takes the source's fields (its fault flag bytes only when they fit, at most 8), then
  // resolves against the index.
  void AssignResolve(const CJourRecord& source, const CLiftIndex& index);

  std::int64_t Key = 0;  // the server's record key; 0 in the console's own events
  std::uint32_t IdLift = 0;
  vexo::OleDate Time = vexo::OleDate::Null();
  CFaultBits FaultBits;
  std::uint32_t AuxByte = 0;
  std::uint32_t AuxNumber = 0;
  std::uint32_t Flags = 0;
  std::uint32_t Status = 0;  // the status byte
  std::uint32_t Class = 0;
  std::wstring Text;
  std::uint32_t Origin = 0;
  std::uint32_t Code = 0;
  // A: 0 set, 1 set while the service key is in, 2 reset. B: 1 an operator's event, else 2.
  std::uint32_t StateA = 0;
  std::uint32_t StateB = 0;
  CLiftB* Lift = nullptr;    // the lift named by IdLift, once resolved; not owning
  std::uint32_t Number = 0;  // the record's position in a selection: the key event vectors sort by
};
