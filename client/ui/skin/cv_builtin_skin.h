#pragma once

#include <QString>

#include "cv_skin_data_parser.h"

// The skin, language texts and pictures compiled into the program as Qt resources.
// The pictures are drawn from SVG sources at their list sizes when asked for, with
// transparent areas turned into the skin's colour key. UI thread only.
class TCvBuiltinSkin {
  public:
    static QString SkinText();
    static QString LanguageText();
    static TCvSkinDataParser::ImageLists ImageLists();
    static TCvSkinDataParser::StoredImages StoredImages();
    static TCvImageList SortArrows();
    // The built-in parser for the application directory; throws TCvSkinLoadError.
    static std::unique_ptr<TCvSkinDataParser> CreateParser(const QString& appDir);
};
