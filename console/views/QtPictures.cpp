/*
 * Loads bitmap files into QImage objects and turns them into pixmaps for a window. LoadBitmap
 * yields a QtBitmap or an error code, and CreateCompatibleContext accepts just that bitmap class,
 * returning null for another.
 */
#include "console/views/QtPictures.h"

#include <fstream>

#include <QWidget>

#include "platform/errors/SystemError.h"

namespace vexo {

BitmapInfo QtBitmap::Info() const {
  return {0,
          m_image.width(),
          m_image.height(),
          static_cast<std::int32_t>(m_image.bytesPerLine()),
          1,
          static_cast<std::uint16_t>(m_image.depth())};
}

IPictureLoader::Result QtPictureLoader::LoadBitmap(const std::filesystem::path& path) {
  {
    // Clearing the code first keeps an older failure from being reported for this file. The inner
    // block closes the probe before QImage opens the file.
    SetLastSystemError(0);
    std::ifstream probe(path, std::ios::binary);
    if (!probe) {
      const std::uint32_t code = LastSystemError();
      return {nullptr, code != 0 ? code : kSystemErrorNotFound};
    }
  }
  QImage image;
  if (!image.load(QString::fromStdString(path.string()), "BMP") || image.isNull())
    return {nullptr, kSystemErrorInvalid};
  return {std::make_unique<QtBitmap>(std::move(image)), 0};
}

std::unique_ptr<IMemoryContext> QtPictureWindow::CreateCompatibleContext(const IBitmap& bitmap) {
  const auto* qt = dynamic_cast<const QtBitmap*>(&bitmap);
  if (!qt) return nullptr;
  QPixmap pixmap = QPixmap::fromImage(qt->Image());
  if (m_widget) pixmap.setDevicePixelRatio(m_widget->devicePixelRatioF());
  return std::make_unique<QtMemoryContext>(std::move(pixmap));
}

}  // namespace vexo
