#pragma once
// The logged-on user's rights on the lifts: for each right code 0 to 22 the mask of lift groups
// (bit n-1 for group n) that the dispatch server sent at connection. The user holds right r on a
// lift when mask r and the lift's group mask ("Access") share a bit, so a lift in no group permits
// nothing. Reads the server state's atomics: any thread.
#include <cstdint>
#include <initializer_list>

#include "console/model/ServerState.h"

class CUserRights {
 public:
  explicit CUserRights(const vexo::ServerState& state) : m_state(state) {}

  // The mask of a code; 0 for a code outside 0 to 22.
  std::uint32_t Mask(int code) const { return code < 0 ? 0 : m_state.Right(static_cast<std::size_t>(code)); }
  bool HasRight(int code, std::int32_t access) const {
    return (Mask(code) & static_cast<std::uint32_t>(access)) != 0;
  }
  // True when the lift permits any of the codes: an operation names the rights it accepts.
  bool HasAnyRight(std::initializer_list<int> codes, std::int32_t access) const {
    for (const int code : codes)
      if (HasRight(code, access)) return true;
    return false;
  }

 private:
  const vexo::ServerState& m_state;
};
