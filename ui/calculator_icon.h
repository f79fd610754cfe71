// The picture of the "Hesapla" button: a 16 × 16 calculator, drawn here pixel by pixel, at
// several device pixel ratios so that it stays sharp on dense screens.
#pragma once

#include <QIcon>
#include <QImage>

#include <array>

// The device pixel ratios the icon carries its own images for.
inline constexpr std::array<qreal, 4> kCalculatorRatios{1, 1.5, 2, 3};

// The calculator: black frame, blue top band, white display at the upper left, a grid of white
// keys on grey, most of them marked with a red dot; transparent around it. 16 × 16 logical
// pixels at the given device pixel ratio: each logical pixel a block of whole device pixels
// (16·ratio rounded on a side) in its own colour, never a blend.
QImage CalculatorImage(qreal ratio = 1);

// The disabled look of an image: its dark pixels embossed in grey with a white shadow one
// pixel down and right; everything else transparent.
QImage DisabledImage(const QImage& image);
// The disabled calculator at a device pixel ratio, enlarged the same way.
QImage DisabledCalculatorImage(qreal ratio = 1);

// Every ratio's images as one icon (normal and disabled mode).
QIcon CalculatorIcon();
