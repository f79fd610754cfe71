#include "ui/calculator_icon.h"

#include <QPainter>
#include <QPixmap>

QImage CalculatorImage() {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.fillRect(2, 0, 12, 16, Qt::black);              // frame
  painter.fillRect(3, 1, 10, 14, QColor(192, 192, 192));  // grey body
  painter.fillRect(3, 1, 10, 2, QColor(0, 0, 255));       // blue top band
  painter.fillRect(4, 4, 6, 2, Qt::white);                // display, upper left
  // Three rows of three keys, 2 × 2 pixels with a one-pixel gap; all but the last two keys
  // carry a red dot in their upper left pixel.
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const int x = 4 + 3 * column;
      const int y = 7 + 3 * row;
      painter.fillRect(x, y, 2, 2, Qt::white);
      if (row * 3 + column < 7) painter.fillRect(x, y, 1, 1, QColor(255, 0, 0));
    }
  }
  return image;
}

QImage DisabledImage(const QImage& image) {
  QImage disabled(image.size(), QImage::Format_ARGB32);
  disabled.fill(Qt::transparent);
  const auto dark = [&](int x, int y) {
    const QRgb p = image.pixel(x, y);
    return qAlpha(p) > 127 && qGray(p) < 128;
  };
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (dark(x, y) && x + 1 < image.width() && y + 1 < image.height())
        disabled.setPixel(x + 1, y + 1, qRgb(255, 255, 255));
    }
  }
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (dark(x, y)) disabled.setPixel(x, y, qRgb(128, 128, 128));
    }
  }
  return disabled;
}

QIcon CalculatorIcon() {
  const QImage normal = CalculatorImage();
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
  icon.addPixmap(QPixmap::fromImage(DisabledImage(normal)), QIcon::Disabled);
  return icon;
}
