#pragma once
// The group pictures of the model on Qt: a bitmap file read into a QImage, and a memory context
// that is a QPixmap made from it for the window the group view paints. Loading may run on any
// thread (QImage); contexts are made, used and freed on the GUI thread (QPixmap).
#include <QImage>
#include <QPixmap>

#include "console/model/Background.h"

class QWidget;

namespace vexo {

class QtBitmap : public IBitmap {
 public:
  explicit QtBitmap(QImage image) : m_image(std::move(image)) {}
  BitmapInfo Info() const override;
  const QImage& Image() const { return m_image; }

 private:
  QImage m_image;
};

class QtMemoryContext : public IMemoryContext {
 public:
  explicit QtMemoryContext(QPixmap pixmap) : m_pixmap(std::move(pixmap)) {}
  const QPixmap& Pixmap() const { return m_pixmap; }

 private:
  QPixmap m_pixmap;
};

// Reads Windows bitmap files at their own size. A file that cannot be opened fails with the
// system's error code, one that is no bitmap with kSystemErrorInvalid.
class QtPictureLoader : public IPictureLoader {
 public:
  Result LoadBitmap(const std::filesystem::path& path) override;
};

// Contexts at the window's pixel ratio; the window must outlive them.
class QtPictureWindow : public IPictureWindow {
 public:
  explicit QtPictureWindow(QWidget* widget) : m_widget(widget) {}
  std::unique_ptr<IMemoryContext> CreateCompatibleContext(const IBitmap& bitmap) override;

 private:
  QWidget* m_widget;
};

}  // namespace vexo
