// The picture of the "Hesapla" button: a 16 × 16 calculator, drawn here pixel by pixel.
#pragma once

#include <QIcon>
#include <QImage>

// The calculator: black frame, blue top band, white display at the upper left, a grid of white
// keys on grey, most of them marked with a red dot; transparent around it.
QImage CalculatorImage();

// The disabled look of an image: its dark pixels embossed in grey with a white shadow one pixel
// down and right; everything else transparent.
QImage DisabledImage(const QImage& image);

// Both images as an icon (normal and disabled mode).
QIcon CalculatorIcon();
