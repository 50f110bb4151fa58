#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <array>

#include "cv_bitmap_button.h"

// A button template resolved to its images: [state][piece] with the pieces left, right,
// middle, and the caption font. Null images stand for pieces the skin does not provide.
struct TCvTemplateTypeButton {
    std::array<std::array<QImage, 3>, 4> images;
    QString fontName;
    int fontSize = 10;
    int fontCharset = 0;
    QColor fontColor;
    TPaintMode paintMode = pmCrop;
};
