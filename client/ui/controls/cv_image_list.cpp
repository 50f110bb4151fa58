/*
 * Stores equally sized RGB32 images: the first picture fixes the size when none is set, wider
 * pictures are cut into strips of that width, and masked copies clear the top-left colour.
 */
#include "cv_image_list.h"

#include <algorithm>

QImage TCvImageList::Image(int index) const {
    if (index < 0 || index >= Count()) return {};
    return images_[index];
}

int TCvImageList::Insert(int position, const QImage& picture) {
    if (picture.isNull()) return 0;
    if (size_.isEmpty()) size_ = picture.size();
    if (size_.width() <= 0 || size_.height() <= 0) return 0;
    position = std::clamp(position, 0, Count());
    // The piece count is the picture width divided by the image width, at least 1: a 64x16 strip
    // in a 16x16 list gives 4 images. A narrower picture still yields one, with QImage::copy
    // filling its outside area with zeros.
    const int pieces = std::max(1, picture.width() / size_.width());
    for (int i = 0; i < pieces; ++i) {
        QImage piece = picture.copy(i * size_.width(), 0, size_.width(), size_.height());
        images_.insert(position + i, piece.convertToFormat(QImage::Format_RGB32));
    }
    return pieces;
}

QImage TCvImageList::MaskedImage(int index) const {
    QImage image = Image(index);
    if (image.isNull()) return image;
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Each image keys on its own top-left pixel.
    const QRgb key = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == key) line[x] = 0;
        }
    }
    return image;
}

void TCvImageList::SetImageSize(QSize size) {
    if (images_.isEmpty()) size_ = size;
}
