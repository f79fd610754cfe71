#include "ui/calculator_icon.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <vector>

namespace {

// The design on a 16 × 16 grid of logical pixels, painted in this order.
struct TPatch {
  int x, y, width, height;
  QRgb color;
};

constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kGrey = 0xffc0c0c0;
constexpr QRgb kBlue = 0xff0000ff;
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kRed = 0xffff0000;

std::vector<TPatch> Design() {
  std::vector<TPatch> patches{
      {2, 0, 12, 16, kBlack},  // frame
      {3, 1, 10, 14, kGrey},   // grey body
      {3, 1, 10, 2, kBlue},    // blue top band
      {4, 4, 6, 2, kWhite},    // display, upper left
  };
  // Three rows of three keys, 2 × 2 pixels with a one-pixel gap; all but the last two keys
  // carry a red dot in their upper left pixel.
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const int x = 4 + 3 * column;
      const int y = 7 + 3 * row;
      patches.push_back({x, y, 2, 2, kWhite});
      if (row * 3 + column < 7) patches.push_back({x, y, 1, 1, kRed});
    }
  }
  return patches;
}

// A logical coordinate on the device grid. Every edge rounds the same way, so each logical
// pixel becomes a block of whole device pixels and the blocks meet without gaps.
int DeviceEdge(int logical, qreal ratio) {
  return static_cast<int>(std::lround(logical * ratio));
}

// A 16 × 16 picture at a device pixel ratio: each logical pixel a block of device pixels in its
// own colour, never a blend.
QImage Enlarged(const QImage& picture, qreal ratio) {
  const int side = DeviceEdge(16, ratio);
  QImage image(side, side, QImage::Format_ARGB32);
  for (int ly = 0; ly < 16; ++ly) {
    for (int lx = 0; lx < 16; ++lx) {
      const QRgb color = picture.pixel(lx, ly);
      for (int y = DeviceEdge(ly, ratio); y < DeviceEdge(ly + 1, ratio); ++y)
        for (int x = DeviceEdge(lx, ratio); x < DeviceEdge(lx + 1, ratio); ++x)
          image.setPixel(x, y, color);
    }
  }
  image.setDevicePixelRatio(ratio);
  return image;
}

}  // namespace

QImage CalculatorImage(qreal ratio) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    for (const TPatch& p : Design())
      painter.fillRect(p.x, p.y, p.width, p.height, QColor::fromRgba(p.color));
  }
  return ratio == 1 ? image : Enlarged(image, ratio);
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

QImage DisabledCalculatorImage(qreal ratio) {
  const QImage disabled = DisabledImage(CalculatorImage());
  return ratio == 1 ? disabled : Enlarged(disabled, ratio);
}

QIcon CalculatorIcon() {
  QIcon icon;
  for (const qreal ratio : kCalculatorRatios) {
    icon.addPixmap(QPixmap::fromImage(CalculatorImage(ratio)), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(DisabledCalculatorImage(ratio)), QIcon::Disabled);
  }
  return icon;
}
