#pragma once
// The record of one synchronous request on the dispatcher link. It lives with its requester and
// is in the sender's waiter list only while the request waits; the receiving thread fills it under
// the waiter-list lock, so the requester reads the reply under that lock, or after removing it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/link/disp/DispMsg.h"
#include "common/link/disp/ReplyPump.h"

class CWaitReply {
 public:
  // Request kinds and the replies that complete them.
  enum Kind : std::uint32_t {
    kNone = 0,
    kReplyText = 1,        // type 2 in parts, by id and code
    kParamConfig = 2,      // 6
    kConfiguration = 3,    // 30 in parts
    kGroupErr = 4,         // 12
    kNextState = 5,        // 15
    kStateCar = 6,         // 17
    kOpenLog = 7,          // 24
    kEventLog = 8,         // 7
    kTypLU = 9,            // 32
    kOpenStatist = 10,     // 34
    kStatist = 11,         // 36
    kOpenErr = 12,         // 39
    kErr = 13,             // 41
    kParamStatist = 14,    // 48
    kChangeUser = 15,      // 53
    kStatLUNode = 16,      // 58
    kParamReconnect = 17,  // 64
    kProfil = 18,          // 68; serves 66
    kLongText = 19,        // 67 in parts
    kStruct = 20,          // 72; serves 70
    kGetData = 21,         // 81
  };

  explicit CWaitReply(std::uint32_t kind, std::uint32_t id = 0, std::uint32_t key2 = 0)
      : m_kind(kind), m_id(id), m_key2(key2) {}
  CWaitReply(const CWaitReply&) = delete;
  CWaitReply& operator=(const CWaitReply&) = delete;

  // Cuts an outgoing text into parts of at most 241 UTF-16 units (a pair is never split); an
  // empty text is one empty part.
  static std::vector<std::wstring> CutText(const std::wstring& text);
  // Keeps a received part; a number already held, or 0, is a repetition and is dropped.
  void AddPart(std::uint32_t part, std::wstring text);
  // The numbers missing between 1 and the highest held.
  std::vector<std::uint32_t> MissingParts() const;
  // The parts' texts joined in part order.
  std::wstring Joined() const;

  std::uint32_t m_kind;
  vexo::ReplySignal m_signal;  // the reply event and the part event
  bool m_complete = false;
  std::map<std::uint32_t, std::wstring> m_parts;  // received, by number
  std::vector<std::wstring> m_toSend;             // part k at k - 1
  CDispMsg m_reply;
  std::uint32_t m_id;
  std::uint32_t m_key2;  // kind 1: the code; 16: the byte after the id; 19: the last part's number
  CDispMsg::Ident16 m_transfer{};
};
