/*
 * Builds a region from the pixels of an image that differ from a key colour, adding one rectangle
 * one pixel high for each run of non-key pixels in each row.
 */
#include "cv_color_key_region.h"

#include <vector>

QRegion TCvColorKeyRegion::Build(const QImage& image, QRgb key) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // RGB32 pixels read back with alpha 0xFF, so the key gets the same alpha or it could never
    // match.
    key |= 0xFF000000;
    std::vector<QRect> rects;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        int x = 0;
        while (x < rgb.width()) {
            while (x < rgb.width() && line[x] == key) ++x;
            const int start = x;
            while (x < rgb.width() && line[x] != key) ++x;
            // Example: a row "KKxxxKx" gives the runs x = 2..4 and x = 6.
            if (x > start) rects.emplace_back(start, y, x - start, 1);
        }
    }
    QRegion region;
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}
