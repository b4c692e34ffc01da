/*
 * Gives a street its operator-facing names from string resources and combines the access bits of
 * the lifts below it through its houses.
 */
#include "console/model/Street.h"

#include "common/link/errors/ErrorXML.h"

namespace {
constexpr std::uint32_t kStrStreet = 33458;
constexpr std::uint32_t kStrStreetPrefix = 33461;
}  // namespace

std::wstring CStreet::GetTypeName() const { return StrFromRes(kStrStreet); }

std::wstring CStreet::GetPrefix() const { return StrFromRes(kStrStreetPrefix); }

std::wstring CStreet::GetFullName() const {
  return (m_parent ? m_parent->Name : std::wstring()) + L"," + Name;
}

std::int32_t CStreet::GetStateBitsAnd() const {
  // All ones is the neutral start for AND, so a house can only clear bits.
  std::int32_t bits = -1;
  for (const CNodeB* h : m_children) bits &= AccessAndOfLifts(*static_cast<const CNodeTreeB*>(h));
  return bits;
}
