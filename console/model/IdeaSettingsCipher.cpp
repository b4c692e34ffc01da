/*
 * Expands the key into an IDEA schedule once, then enciphers or deciphers one block at a time in
 * place.
 */
#include "console/model/IdeaSettingsCipher.h"

namespace vexo {

IdeaSettingsCipher::IdeaSettingsCipher(const LinkKeyBytes& key) { IdeaSetKey(m_schedule, key.data()); }

void IdeaSettingsCipher::Encipher(Block& block) const {
  IdeaEncrypt(m_schedule, block.data(), block.data(), 1);
}

void IdeaSettingsCipher::Decipher(Block& block) const {
  IdeaDecrypt(m_schedule, block.data(), block.data(), 1);
}

}  // namespace vexo
