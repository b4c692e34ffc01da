/*
 * Fills a flat table of lift icons and their resource numbers in the constructor and answers
 * look-ups by code and column from it, while Picture goes past the table and scales an icon by its
 * resource number.
 */
#include "reports/app/widgets/StatePictures.h"

#include "console/views/LiftPainter.h"

namespace vexo::tavrin {

StatePictures::StatePictures() {
  for (int code = 0; code < kCodes; ++code)
    for (int column = 0; column < 3; ++column) {
      Entry& e = m_table[static_cast<std::size_t>(code * 3 + column)];
      // With 13 kinds, code 15 and column 1 give slot 46, the second group and kind 2.
      e.resource = CLift::StateIconResource(code >= CLift::kKindCount, code % CLift::kKindCount, column);
      e.image = views::LiftIcon(e.resource);
    }
}

const QImage& StatePictures::Image(int code, int column) const {
  // Static, so that the reference returned for a bad index stays valid.
  static const QImage none;
  if (code < 0 || code >= kCodes || column < 0 || column > 2) return none;
  return m_table[static_cast<std::size_t>(code * 3 + column)].image;
}

std::int32_t StatePictures::Resource(int code, int column) const {
  if (code < 0 || code >= kCodes || column < 0 || column > 2) return CLift::kDefaultIcon;
  return m_table[static_cast<std::size_t>(code * 3 + column)].resource;
}

QPixmap StatePictures::Picture(std::int32_t iconResource, QSize size) const {
  return QPixmap::fromImage(
      views::LiftIcon(iconResource).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

}  // namespace vexo::tavrin
