#pragma once
// The console's settings cipher: IDEA, one block at a time, keyed with the installation's console
// settings key (the machine hive's ConsoleSettingsKey, never compiled in). Built once; any thread.
#include "common/link/crypto/Idea.h"
#include "common/link/crypto/SystemKeys.h"
#include "console/model/ConsoleShell.h"

namespace vexo {

class IdeaSettingsCipher : public SettingsCipher {
 public:
  explicit IdeaSettingsCipher(const LinkKeyBytes& key);
  // Keyed from the installation's settings; ErrorXML when the key is not configured.
  static IdeaSettingsCipher FromSystemKeys() { return IdeaSettingsCipher(ConsoleSettingsKey()); }

  void Encipher(Block& block) const override;
  void Decipher(Block& block) const override;

 private:
  IdeaSchedule m_schedule{};
};

}  // namespace vexo
