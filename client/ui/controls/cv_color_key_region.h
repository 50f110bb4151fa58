#pragma once

#include <QImage>
#include <QRegion>

// The region of an image's pixels that differ from a key colour, built row by row from
// runs, so that windows and buttons can take the shape of their picture.
struct TCvColorKeyRegion {
    static QRegion Build(const QImage& image, QRgb key);
};
