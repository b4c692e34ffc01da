#pragma once
// The lift state panels' pictures, drawn for the project: the 38 cabin pictures (closed, open,
// doors moving, travelling up or down, load 1 to 3, no link, no information, no connection), the
// 16 mode pictures of the control system with their labels, the bell of a dispatcher call and the
// tile of the shafts' background. Made once per size and kept. GUI thread.
#include <QPixmap>
#include <map>
#include <utility>

namespace vexo::tooldlg {

class PanoraPictures {
 public:
  static constexpr int kCabins = 38, kModes = 16, kBell = 16;
  const QPixmap& Cabin(int picture, int size);
  // 0 to 15, or kBell.
  const QPixmap& Mode(int picture, int size);
  static QPixmap Tile();

 private:
  std::map<std::pair<int, int>, QPixmap> m_cabins, m_modes;
};

}  // namespace vexo::tooldlg
