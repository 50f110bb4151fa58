#pragma once

#include <QColor>
#include <cstdint>

// Conversion between the skin's colour values (0x00BBGGRR) and Qt colours.
struct TCvColor {
    static QColor FromRef(uint32_t ref) {
        return QColor(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF),
                      static_cast<int>((ref >> 16) & 0xFF));
    }
    static uint32_t ToRef(const QColor& color) {
        return static_cast<uint32_t>(color.red()) | static_cast<uint32_t>(color.green()) << 8 |
               static_cast<uint32_t>(color.blue()) << 16;
    }
};
