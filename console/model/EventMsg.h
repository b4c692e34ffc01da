#pragma once
// The event part of a user's notification rule: which event (a console event code or a
// fault-bit code) the rule reacts to and how. A plain value owned by its rule.
#include <cstdint>
#include <string>

class CEventMsg {
 public:
  // Rule option: the rule is about the server's own errors, not about an event code.
  static constexpr std::uint32_t kFlagServerErrors = 0x10;

  void Copy(const CEventMsg& source) { *this = source; }

  // Events that concern one lift: codes 8, 12 to 19, 30, 36, 39, 40, 44, 45 and 47 and above;
  // never for a rule about the server's errors.
  bool IsAlarmCode() const;
  // The same without the smooth shut-down (36) and the operator's message (44).
  bool IsAlarmCodeNotify() const;

  std::int32_t CodAlertMsg = 0;
  std::int32_t OwnerNumber = 0;  // set from the owning user when the rule loads
  std::int32_t NumMsg = 0;
  std::wstring Comment;
  std::wstring Filter;  // substring the event text must contain
  std::wstring Annot;   // sent with the notification
  std::uint32_t Flags = 0;
  std::uint32_t GroupMask = 0;
  std::uint32_t Test = 0;
  std::int32_t DelayNext = 0;  // minutes before the same event may notify again
};
