#pragma once
// What the dialog tests share: pumping the GUI thread's events and the screenshots.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

namespace dialogtest {

// Runs the GUI thread's events until the condition holds (states the worker reaches).
inline bool PumpUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::yield();
  }
  return true;
}

// The client area under a strip with the window title, which offscreen windows have no frame for.
inline void SaveScreenshot(QWidget& window, const std::string& name) {
  const QPixmap client = window.grab();
  const int strip = window.fontMetrics().height() + 10;
  QImage image(client.width(), client.height() + strip, QImage::Format_RGB32);
  image.fill(QColor(0xD8, 0xE4, 0xF0));
  QPainter painter(&image);
  painter.setPen(Qt::black);
  painter.drawText(QRect(6, 0, client.width() - 12, strip), Qt::AlignVCenter | Qt::AlignLeft,
                   window.windowTitle());
  painter.drawPixmap(0, strip, client);
  painter.end();
  const std::filesystem::path folder = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(image.save(QString::fromStdString((folder / name).string())));
}

}  // namespace dialogtest
