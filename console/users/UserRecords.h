#pragma once
// The plain records of the users document, as the journal's records of users, groups and alerts
// carry them. The node classes add the tree and the XML; the key and the name are the nodes'.
#include <array>
#include <cstdint>
#include <string>

#include "console/model/EventMsg.h"
#include "platform/time/OleDate.h"

namespace Journal {

struct RootA {
  virtual ~RootA() = default;
};

struct UserA : RootA {
  static constexpr std::size_t kRights = 23;
  // User flags ("Flags"); other bits are carried through.
  static constexpr std::uint32_t kBlocked = 0x1;
  static constexpr std::uint32_t kAdministrator = 0x2;
  static constexpr std::uint32_t kRefParams = 0x4;

  static vexo::OleDate DefaultBegin() { return vexo::OleDate::FromParts(2000, 1, 1, 0, 0, 0); }
  static vexo::OleDate DefaultEnd() { return vexo::OleDate::FromParts(2000, 1, 1, 23, 59, 59); }

  std::int32_t IdDBSrc = 0;  // the source user's key; 0 or the own key: none
  std::wstring PassWd;       // as the server stores it, carried unchanged
  std::wstring Comment;
  std::wstring Profil;  // the default placement profile
  std::wstring Token;   // of the push-notification client
  std::int32_t TypCliGCM = 0;
  std::uint32_t Flags = 0;
  std::array<std::uint32_t, kRights> Access{};  // per right code, bit n-1 for group n
  vexo::OleDate BegNotify = DefaultBegin();     // the daily alert window, end inclusive
  vexo::OleDate EndNotify = DefaultEnd();
  std::wstring Phone;
  std::wstring EMail;
  std::wstring SIPURL;
  std::wstring POSTURL;
  std::int64_t IDTelegram = 0;
};

struct GroupUserA : RootA {
  std::int32_t Number = 0;  // 1 to 32: the bit n-1 of the rights and of the lifts' group masks
  std::wstring Comm;
  std::uint32_t Flags = 0;
};

// An alert subscription: the event it reacts to and how it is sent.
struct AlertMsgA : RootA, CEventMsg {};

struct AlertLiftA : RootA {
  std::int32_t CodAlertLift = 0;
  std::wstring Filter;
  std::wstring Annot;
  std::int32_t CodLift = 0;
};

}  // namespace Journal
