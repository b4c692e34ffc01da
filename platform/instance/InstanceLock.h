#pragma once
// One running program per identity: a lock file in the user's runtime folder held with an
// exclusive advisory lock for as long as the holder lives. The system drops the lock when the
// holder's process ends, however it ends, so a crashed console never blocks the next start. The
// file is not inherited by programs the holder starts. Any thread; one object per holder.
#include <filesystem>
#include <optional>
#include <string>

namespace vexo {

// The folder for the user's run-time files, made when missing and usable only by the user:
// "run" in the per-user data folder when VEXO_HOME moves it (tests), else "VEXO" in
// $XDG_RUNTIME_DIR, else "run" in the per-user data folder (never the shared temporary folder,
// where another user could make it first). A folder of that name that is not the user's own, is a
// link, or lets others in is refused (empty path): files there could be planted.
std::filesystem::path UserRuntimeDir();
// The folder UserRuntimeDir would use, whether or not it is refused: for telling the user which.
std::filesystem::path UserRuntimeDirCandidate();
// A sub-folder of it on the same terms; empty on refusal.
std::filesystem::path PrivateRuntimeDir(const std::string& name);

class InstanceLock {
 public:
  enum class Result { Acquired, Held, Failed };

  InstanceLock() = default;
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  // Takes the lock named so in the folder (the runtime folder when empty) without waiting. Held:
  // another holder has it (in this process too). Failed: no folder or no file; code has errno.
  Result Acquire(const std::string& name, const std::filesystem::path& folder = {});
  void Release();
  bool IsHeld() const { return m_fd >= 0; }
  int LastError() const { return m_error; }

 private:
  int m_fd = -1;
  int m_error = 0;
};

}  // namespace vexo
