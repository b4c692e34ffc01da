#pragma once
// The lift state pictures that the journal's print draws: 26 icon codes (the 13 device kinds, and
// the same for units of type 1 and 2) with three pictures each, in the alarm column order of
// CLift::StateIconResource. Read once at start-up, then only read. GUI thread.
#include <QImage>
#include <QPixmap>

#include <array>
#include <cstdint>

#include "console/model/Lift.h"
#include "console/views/ViewHost.h"

namespace vexo::tavrin {

class StatePictures final : public IStatePictures {
 public:
  static constexpr int kCodes = 2 * CLift::kKindCount;

  StatePictures();

  // Code 0..25 (13 and up: type 1 and 2), column 0..2; an empty image outside the table.
  const QImage& Image(int code, int column) const;
  std::int32_t Resource(int code, int column) const;
  // A picture by its resource number, at the size.
  QPixmap Picture(std::int32_t iconResource, QSize size) const override;

 private:
  struct Entry {
    std::int32_t resource = 0;
    QImage image;
  };
  std::array<Entry, kCodes * 3> m_table;
};

}  // namespace vexo::tavrin
