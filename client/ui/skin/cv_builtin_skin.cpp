/*
 * Supplies the built-in skin from Qt resources: the skin and language XML texts, the stored
 * background images and the image lists, all drawn from SVG files. Each SVG is rasterised at its
 * default size and made opaque, with the skin's colour key wherever it was mostly transparent.
 * CreateParser gathers all of these into a new parser, and each call reads the resources and
 * renders every picture again.
 */
#include "cv_builtin_skin.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// Every image list of the built-in skin: its name, image size and SVG strip.
struct ListSource {
    const char* name;
    QSize size;
    const char* svg;
};

// The size is that of one image in the list; the rendered SVG must have exactly this height,
// otherwise the list stays empty.
constexpr ListSource kLists[] = {
    {"captions", {95, 19}, ":/skin/images/captions.svg"},
    {"close_button", {15, 15}, ":/skin/images/close_button.svg"},
    {"quick_button", {9, 31}, ":/skin/images/quick_button.svg"},
    {"speaker_button", {14, 18}, ":/skin/images/speaker_button.svg"},
    {"microphone_button", {14, 18}, ":/skin/images/microphone_button.svg"},
    {"browse_button", {21, 25}, ":/skin/images/browse_button.svg"},
    {"dtmf_button", {30, 30}, ":/skin/images/dtmf_button.svg"},
    {"7x15_button_template", {7, 15}, ":/skin/images/7x15_button_template.svg"},
    {"1x15_button_template", {1, 15}, ":/skin/images/1x15_button_template.svg"},
    {"9x25_button_template", {9, 25}, ":/skin/images/9x25_button_template.svg"},
    {"1x25_button_template", {1, 25}, ":/skin/images/1x25_button_template.svg"},
    {"40x19_button", {40, 19}, ":/skin/images/40x19_button.svg"},
    {"16x16_icon", {16, 16}, ":/skin/images/16x16_icon.svg"},
    {"22x23_button", {22, 23}, ":/skin/images/22x23_button.svg"},
};

constexpr const char* kSortArrows = ":/skin/images/sort_arrows.svg";
constexpr QSize kSortArrowSize(13, 11);

// Each name is also the SVG file name, so "image_dtmf_background" is loaded from
// ":/skin/images/image_dtmf_background.svg".
constexpr const char* kStoredImages[] = {"image_main_background", "image_call_info_background",
                                         "image_dtmf_background", "image_quick_dial_background"};

// The colour key of the built-in pictures (the skin's transparent_color).
constexpr QRgb kKey = 0xFFFF00FF;

QString ReadResource(const QString& path) {
    QFile file(path);
    // A resource that cannot be opened gives an empty string.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Renders the SVG at its own size (one image unit per pixel); pixels less than half
// covered become the key, the others opaque, so that shapes cut by the key stay crisp.
QImage Render(const QString& path) {
    QSvgRenderer renderer(path);
    // A missing or invalid SVG gives a null image; its height is 0, so RenderList leaves that list
    // empty.
    if (!renderer.isValid()) return {};
    QImage canvas(renderer.defaultSize(), QImage::Format_ARGB32);
    // The canvas starts fully transparent, so areas the SVG does not paint end up as the key.
    canvas.fill(Qt::transparent);
    {
        // The painter lives in its own scope, so painting has finished before the pixels are read.
        QPainter painter(&canvas);
        renderer.render(&painter);
    }
    QImage keyed(canvas.size(), QImage::Format_RGB32);
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < canvas.width(); ++x) {
            // Alpha 127 becomes the key. Alpha 128 or more keeps the pixel's RGB with full alpha,
            // so an anti-aliased edge is cut sharply instead of being blended with the key.
            to[x] = qAlpha(from[x]) < 128 ? kKey : (from[x] | 0xFF000000);
        }
    }
    return keyed;
}

TCvImageList RenderList(const char* svg, QSize size) {
    TCvImageList list(size);
    const QImage strip = Render(svg);
    // A strip of any other height leaves the list empty instead of being cut into wrong pieces.
    if (strip.height() == size.height()) list.Add(strip);
    return list;
}

}  // namespace

QString TCvBuiltinSkin::SkinText() {
    return ReadResource(":/skin/skin.xml");
}
QString TCvBuiltinSkin::LanguageText() {
    return ReadResource(":/skin/language.xml");
}

TCvSkinDataParser::ImageLists TCvBuiltinSkin::ImageLists() {
    TCvSkinDataParser::ImageLists lists;
    for (const ListSource& source : kLists)
        lists.emplace(source.name, RenderList(source.svg, source.size));
    return lists;
}

TCvSkinDataParser::StoredImages TCvBuiltinSkin::StoredImages() {
    TCvSkinDataParser::StoredImages images;
    for (const char* name : kStoredImages) {
        // A picture that fails to render is stored under its name as a null image.
        images.emplace(name, Render(QStringLiteral(":/skin/images/%1.svg").arg(name)));
    }
    return images;
}

TCvImageList TCvBuiltinSkin::SortArrows() {
    return RenderList(kSortArrows, kSortArrowSize);
}

std::unique_ptr<TCvSkinDataParser> TCvBuiltinSkin::CreateParser(const QString& appDir) {
    return std::make_unique<TCvSkinDataParser>(SkinText(), StoredImages(), ImageLists(),
                                               SortArrows(), appDir, false, LanguageText());
}
