/*
 * Copies a device's address and firmware version, leaving its reported state alone.
 */
#include "common/link/Dev.h"

void CDev::CDevCopy(const CDev& source) {
  Addr = source.Addr;
  m_version = source.m_version;
}
