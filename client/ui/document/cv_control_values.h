#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <string>

// Values of one "control" element of a skin form, each already read with its fallback.
// Enumerations keep the order of their names in the skin document.
struct TCvControlValues {
    enum class Align { None, Top, Bottom, Left, Right, Client };
    enum class FontStyle { None, Bold, Italic, Underline, Strikeout };
    enum class Scrollbars { None, Horizontal, Vertical, Both };
    enum class ComboStyle { Dropdown, Simple, DropdownList };
    enum class Alignment { Left, Right, Center };
    enum class TickMarks { BottomRight, TopLeft, Both };
    enum class Orientation { Horizontal, Vertical };

    std::string type;
    std::string name;  // empty when the element has none
    bool transparent = false;
    int left = 0, top = 0, width = 20, height = 10;
    Align align = Align::None;
    uint32_t color = 0xFFFFFF;
    bool gradient = false;
    uint32_t gradientBegin = 0xFFFFFF, gradientEnd = 0xFFFFFF;
    int gradientStyle = 10;  // LinearV
    std::string fontName;
    int fontSize = 8;
    uint32_t fontColor = 0;
    FontStyle fontStyle = FontStyle::None;
    int fontCharset = 0;
    bool cropPaint = false;
    int min = 0, max = 100;
    bool readOnly = false;
    Scrollbars scrollbars = Scrollbars::None;
    ComboStyle comboStyle = ComboStyle::Dropdown;
    bool autoSize = true;
    Alignment alignment = Alignment::Left;
    bool cylinderKind = false;
    bool glassLook = false;
    bool showFullBlock = false;
    bool roundCorner = true;
    uint32_t progressGradientBegin = 0xFFFFFF, progressGradientEnd = 0xFFFFFF;
    TickMarks tickMarks = TickMarks::Both;
    int frequency = 10;
    Orientation orientation = Orientation::Horizontal;
    bool reversePosition = false;
    uint32_t tickColor = 0xFFFFFF, tickColorDisabled = 0xFFFFFF;
    uint32_t slideBorderColor = 0xFFFFFF, slideBorderColorDisabled = 0xFFFFFF;
    uint32_t slideFaceColor = 0xFFFFFF, slideFaceColorDisabled = 0xFFFFFF;
    uint32_t thumbBorderColor = 0xFFFFFF, thumbFaceColor = 0xFFFFFF;
    uint32_t thumbBorderColorHover = 0xFFFFFF, thumbFaceColorHover = 0xFFFFFF;
    uint32_t thumbBorderColorPressed = 0xFFFFFF, thumbFaceColorPressed = 0xFFFFFF;
    uint32_t thumbBorderColorDisabled = 0xFFFFFF, thumbFaceColorDisabled = 0xFFFFFF;
    uint32_t highlightColor = 0xFFFFFF;

    // Reads every child of the element; missing or malformed children keep the fallback.
    static TCvControlValues Read(const pugi::xml_node& control);
};
