#pragma once
// What the address tree needs of the users part: the two lift-group choosers and the rights'
// clean-up after a point is deleted or a lift leaves its point. The program gives the real ones
// over the users table; tests give recording doubles. GUI thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "console/model/Guid.h"

namespace vexo {

class IUserDialogs {
 public:
  virtual ~IUserDialogs() = default;
  // "Добавить доступ к группам лифтов" (CDialAddGroup) listing the groups whose bit is not in
  // hide, under the caption; the OR of the ticked groups' bits on OK.
  virtual std::optional<std::uint32_t> AddGroups(std::uint32_t hide, const std::wstring& caption) = 0;
  // "Членство в группах лифтов" (CDialMemberGroup) over the lift's mask; the new mask on OK.
  virtual std::optional<std::uint32_t> MemberGroups(std::uint32_t access) = 0;
  // The point leaves every placement profile; the lift leaves the point in every user's and
  // group's rights.
  virtual void RemovePunctFromProfiles(std::int32_t idPunct) = 0;
  virtual void RemoveLiftFromPunct(std::int32_t idPunct, const GuidBytes& guid) = 0;
};

}  // namespace vexo
