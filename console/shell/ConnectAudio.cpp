/*
 * Decodes a built-in sound and hands it to the backend to loop; without a readable sound nothing
 * is started.
 */
#include "console/shell/ConnectAudio.h"

#include "platform/audio/Wave.h"
#include "platform/resources/ResSound.h"

namespace vexo {

void ConnectAudio::PlayLoop(int resource) {
  const auto bytes = resource > 0 ? LoadResSound(static_cast<std::uint32_t>(resource)) : std::nullopt;
  if (!bytes) return;
  if (const auto sound = ReadWave(*bytes)) m_backend.PlayLoop(*sound, -1);
}

}  // namespace vexo
