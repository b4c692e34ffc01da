#pragma once
// Background pictures of lift groups: a group's FileMap names a bitmap that the group view paints
// behind the group's lifts from a memory context. The model knows pictures only through these
// interfaces; the views implement them (QImage and QPixmap). Pictures are loaded with the
// structure (the GUI thread, or the connect worker while the GUI waits: the error box goes
// through the shell); contexts are made and freed by the group view on the GUI thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class CGroupB;
class CRootB;

namespace vexo {

class ConsoleShell;

// What a loaded bitmap says of itself.
struct BitmapInfo {
  std::int32_t type = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bytesPerLine = 0;
  std::uint16_t planes = 0;
  std::uint16_t bitsPerPixel = 0;
  bool operator==(const BitmapInfo&) const = default;
};

class IBitmap {
 public:
  virtual ~IBitmap() = default;
  virtual BitmapInfo Info() const = 0;
};

// A memory context with its bitmap selected, ready to be painted from.
class IMemoryContext {
 public:
  virtual ~IMemoryContext() = default;
};

// The window whose contexts the group view paints with.
class IPictureWindow {
 public:
  virtual ~IPictureWindow() = default;
  virtual std::unique_ptr<IMemoryContext> CreateCompatibleContext(const IBitmap& bitmap) = 0;
};

class IPictureLoader {
 public:
  struct Result {
    std::unique_ptr<IBitmap> bitmap;  // none on failure
    std::uint32_t error = 0;          // the system's error code of a failure, else 0
  };
  virtual ~IPictureLoader() = default;
  virtual Result LoadBitmap(const std::filesystem::path& path) = 0;
};

struct PictureEnv {
  IPictureLoader* loader = nullptr;
  ConsoleShell* shell = nullptr;               // the log line of a refused name, the error box
  std::vector<std::filesystem::path> folders;  // searched in order: program folder, data folder
};

// The file a FileMap names: a relative name (either slash separates) without "..", found in one
// of the folders. An absolute name, a drive or a ".." is refused with one log line; a name found
// nowhere gives nothing and no word.
std::optional<std::filesystem::path> FindPictureFile(std::wstring_view fileMap, const PictureEnv& env);

}  // namespace vexo

// The group's picture, then its subgroups', at any depth; a picture that cannot be loaded is
// logged and shown once ("Error load BMP file " and the path), and the group goes without.
void LoadBackground(CGroupB& group, const vexo::PictureEnv& env);
// The memory contexts of the group and its subgroups with a picture and no context yet.
void CreateBackgroundDC(CGroupB& group, vexo::IPictureWindow& window);
// Deletes them again; the pictures stay loaded.
void FreeBackgroundDC(CGroupB& group);
// LoadBackground for every lift group of every point of the root.
void LoadBackgrounds(CRootB& root, const vexo::PictureEnv& env);
