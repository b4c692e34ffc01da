#pragma once
// The rules of Melvik's windows that need no widget: how far a page scrolls, which link key the
// connection dialog takes, which identifier and port, which controls are painted as differing from
// the unit's defaults, what the exit asks, what DEFAULT and TO_DEFAULT_VALUE make of the image, and
// the "*.046" files with the names offered for them. Plain values; GUI thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nvram/MelvikLineInfo.h"
#include "nvram/NvramImage.h"

namespace vexo::nvram {

class NvramModel;

// A page of full height H in a client area of height V: max = H - V; a line is max / 20 and a
// page max / 10, each 5 when below 6.
struct ScrollSteps {
  int max = 0, line = 5, page = 5;
};
ScrollSteps ScrollStepsOf(int fullHeight, int clientHeight);
// The scroll bar's codes, as numbered by the platform; higher ones are ignored.
enum ScrollCode : int { kLineUp = 0, kLineDown, kPageUp, kPageDown, kThumbPosition, kThumbTrack };
// The move (added to the position) that a code makes from `pos`; 0 for none.
int ScrollMove(int code, int pos, const ScrollSteps& steps, int thumb = 0);
// One line per wheel notification: up for a delta of 0 or more, down for a negative one.
int WheelMove(int delta, int pos, const ScrollSteps& steps);
// The position a drag from `lastY` to `y` leads to, within 0..max.
int DragTo(int pos, int lastY, int y, const ScrollSteps& steps);

// The cloud's link key: 8 characters or more, a letter and a digit among them, and no character
// three times in a row.
bool IsKeyAcceptable(std::wstring_view key);
// A unit's V7 identifier typed as decimal digits (read as the C library reads them): 1..16711678.
std::optional<std::int64_t> UnitIdentFromText(std::wstring_view text);
// A UDP port typed as decimal digits: 1..65535.
std::optional<int> PortFromText(std::wstring_view text);

// The access value of the start-up: 0 asks the password at SAVE, 1 only views, others write.
inline constexpr std::int32_t kAccessPassword = 0, kAccessViewOnly = 1;
// Whether leaving asks about unsaved changes.
bool ExitAsks(std::int32_t access, const NvramImage& image, const NvramImage& imageRead);
// The unit's defaults with the edited table switch (byte 17) kept.
NvramImage ToDefaultImage(const NvramImage& image, const NvramImage& defaults);
// Whether the byte page's control is painted in the highlight colour: the legend always, the
// controls of the defaults' fields while the defaults are valid and their value differs.
bool Highlighted(std::int32_t controlId, const NvramModel& model);
// The controls that Highlighted may paint.
const std::vector<std::int32_t>& HighlightedControls();

// The name offered for saving on the given local date: "<lift>_<date>.046" with a console lift,
// else "<subnet>;<um>;<slot>;<dev>_<date>.046" (-1 for a part not given); the date "%Y-%m-%d".
std::wstring OfferedNvramFileName(const MelvikLine& line, int year, int month, int day);
// The path a typed name is saved under: ".046" appended unless it stands in the last five
// characters.
std::filesystem::path NvramFilePath(const std::filesystem::path& typed);

// Writes the 64 bytes, replacing an old file only once they are all on disk; the system's text
// of the failure, none when written.
std::optional<std::wstring> SaveNvramFile(const std::filesystem::path& path, const NvramImage& image);
struct NvramFileLoad {
  enum class Status { kLoaded, kMissing, kFailed } status = Status::kLoaded;
  std::wstring error;  // the system's text when kFailed
};
// Reads up to 64 bytes of the file into `image`, from byte 2 on: bytes 0 and 1, the firmware
// version, stay the unit's. A shorter file changes only as many bytes as it has. On a failure the
// image is unchanged.
NvramFileLoad LoadNvramFile(const std::filesystem::path& path, NvramImage& image);

}  // namespace vexo::nvram
