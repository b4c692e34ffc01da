/*
 * Checks the range before storing: 16711678 is taken, 16711679 is refused.
 */
#include "common/link/netdoc/Version.h"

bool CVersion::Set(std::uint32_t number) {
  if (number > kMaxNumber) return false;
  m_words = {number, 0, 0};
  return true;
}
