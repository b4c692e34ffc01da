/*
 * Builds one message per call and passes it on as a V7 frame; if Make refuses the data, nothing is
 * sent and the caller is not told.
 */
#include "nvram/NvramSendV7.h"

#include "common/link/lu/MesLU.h"
#include "common/link/lu/NvramRequest.h"

namespace vexo::nvram {

void NvramSendV7::Send(std::uint32_t subkind, std::span<const std::uint8_t> data) {
  CMesLU mes;
  if (!mes.Make(1, 2, 3, 4, 1, NvramRequest::kKind, subkind, data)) return;  // never more than 4 values
  m_put(CPackV7::FromMesLU(mes, m_own, m_unit));
}

}  // namespace vexo::nvram
