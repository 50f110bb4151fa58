#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cv_control_values.h"

// One "images" entry of the skin: how a named image is obtained.
struct TCvImageEntry {
    enum class Kind { Index, StoredImage, Path, List, Unknown };
    std::string name;
    Kind kind = Kind::Unknown;
    std::string listName;  // "index" and "list"
    std::string text;      // index number or file name
    int index = 0;         // "list": insertion position
    bool transparent = false;
};

// A "templates" entry of type button: twelve image names and the caption font.
struct TCvTemplateSpec {
    enum State { Normal, Hover, Pressed, Disabled };
    enum Piece { Left, Right, Middle };
    std::array<std::array<std::string, 3>, 4> images;  // [state][piece]
    std::string fontName;
    int fontSize = 10;
    int fontCharset = 0;
    uint32_t fontColor = 0;
    bool cropPaint = true;  // only "normal" paints normally
};

// A "buttons" entry: either four state image names or a template with a caption key.
struct TCvButtonSpec {
    enum class Kind { Images, Template };
    Kind kind = Kind::Images;
    std::array<std::string, 4> images;  // normal, hover, pressed, disabled
    std::string templateName;
    std::string captionKey;
};

// A control element with its nested controls, as the skin document holds them.
struct TCvControlNode {
    TCvControlValues values;
    std::vector<TCvControlNode> children;
};

// The skin document: forms with the "all" fallback, images, templates, buttons and the
// controls each form creates. Holds no toolkit objects, so it is usable (and fuzzed)
// without a display. Not thread-safe; the client uses it on the UI thread only.
class TCvSkinDocument {
  public:
    static constexpr int kMaxControlDepth = 32;

    // Parses the text; false when it is not XML or its root is not "skin".
    bool Load(std::string_view text);

    const std::string& SubDir() const { return subDir_; }
    // The layout style name: the "style" key of the forms, else the root's attribute.
    std::string StyleName() const;

    // The key's text in the form, else in "all", else empty.
    std::string FormValue(std::string_view form, std::string_view key) const;

    std::vector<TCvImageEntry> ImageEntries() const;
    std::optional<TCvImageEntry> FindImage(std::string_view name) const;
    std::vector<std::string> TemplateNames() const;
    std::optional<TCvTemplateSpec> FindTemplate(std::string_view name) const;
    std::optional<TCvButtonSpec> FindButton(std::string_view name) const;
    std::vector<std::string> FormNames() const;

    // The form's "control" elements in document order, nested ones inside their parent;
    // nesting deeper than kMaxControlDepth is cut off.
    std::vector<TCvControlNode> FormControls(std::string_view form) const;

  private:
    pugi::xml_node Section(const char* name) const;
    static TCvImageEntry ReadImage(const pugi::xml_node& node);
    static void ReadControls(const pugi::xml_node& parent, int depth,
                             std::vector<TCvControlNode>& out);

    pugi::xml_document document_;
    std::string subDir_;
};
