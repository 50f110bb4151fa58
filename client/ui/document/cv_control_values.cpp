/*
 * Reads one skin control element into a TCvControlValues, leaving each field at its default when
 * its child element gives nothing else. The type comes from an attribute and everything else from
 * child elements through a small Reader. Reader passes each field's current value to the
 * TCvSkinValues parsers as the fallback. Enumerations are stored as the index of the matching name
 * in the list given.
 */
#include "cv_control_values.h"

#include "cv_gradient_style_names.h"
#include "cv_skin_values.h"

namespace {

// Reader keeps a reference to the node, so it must not outlive it; in Read it lives only while the
// passed node does.
class Reader {
  public:
    explicit Reader(const pugi::xml_node& node) : node_(node) {}
    std::string_view Text(const char* key) const { return node_.child(key).text().get(); }
    bool Has(const char* key) const { return static_cast<bool>(node_.child(key)); }
    void Int(const char* key, int& out) const { out = TCvSkinValues::ReadInt(Text(key), out); }
    void Flag(const char* key, bool& out) const {
        out = TCvSkinValues::ReadControlFlag(Text(key), out);
    }
    // Unlike the other readers, a colour is parsed only when its element exists, so an absent key
    // leaves the field untouched.
    void Color(const char* key, uint32_t& out) const {
        if (Has(key)) out = TCvSkinValues::ReadColor(Text(key), out);
    }
    // The index of the matched name is cast straight to E, so each names list must follow the
    // order of the enum's values.
    template <typename E>
    void Enum(const char* key, E& out, std::initializer_list<std::string_view> names) const {
        out = static_cast<E>(TCvSkinValues::ReadEnum(Text(key), names, static_cast<int>(out)));
    }

  private:
    const pugi::xml_node& node_;
};

}  // namespace

TCvControlValues TCvControlValues::Read(const pugi::xml_node& control) {
    TCvControlValues v;
    const Reader r(control);
    v.type = control.attribute("type").value();
    v.name = TCvSkinValues::Trim(r.Text("name"));
    r.Flag("transparent", v.transparent);
    r.Int("left", v.left);
    r.Int("top", v.top);
    r.Int("width", v.width);
    r.Int("height", v.height);
    // For example "client" is index 5 of this list and becomes the sixth align value.
    r.Enum("align", v.align, {"none", "top", "bottom", "left", "right", "client"});
    r.Color("color", v.color);
    r.Flag("gradient", v.gradient);
    r.Color("gradient_begin", v.gradientBegin);
    r.Color("gradient_end", v.gradientEnd);
    v.gradientStyle = TCvGradientStyleNames::Find(r.Text("gradient_style"), v.gradientStyle);
    v.fontName = TCvSkinValues::Trim(r.Text("font_name"));
    r.Int("font_size", v.fontSize);
    r.Color("font_color", v.fontColor);
    r.Enum("font_style", v.fontStyle, {"none", "bold", "italic", "underline", "strikeout"});
    r.Int("font_charset", v.fontCharset);
    // Only "crop" at index 1 sets crop painting; anything else, including a missing element, falls
    // back to index 0 and gives false.
    v.cropPaint = TCvSkinValues::ReadEnum(r.Text("paint_mode"), {"normal", "crop"}, 0) == 1;
    r.Int("min", v.min);
    r.Int("max", v.max);
    r.Flag("readonly", v.readOnly);
    r.Enum("scrollbars", v.scrollbars, {"none", "horizontal", "vertical", "both"});
    r.Enum("style", v.comboStyle, {"dropdown", "simple", "dropdownlist"});
    r.Flag("auto_size", v.autoSize);
    r.Enum("alignment", v.alignment, {"left", "right", "center"});
    // These two keep the matched index as an int: 1 means cylinder and glass, and a missing
    // element falls back to 0.
    v.cylinderKind = TCvSkinValues::ReadEnum(r.Text("progressbar_kind"), {"flat", "cylinder"}, 0);
    v.glassLook = TCvSkinValues::ReadEnum(r.Text("progressbar_look"), {"metal", "glass"}, 0);
    r.Flag("show_full_block", v.showFullBlock);
    r.Flag("round_corner", v.roundCorner);
    r.Color("progressbar_gradient_begin", v.progressGradientBegin);
    r.Color("progressbar_gradient_end", v.progressGradientEnd);
    // This list follows TCorvaneTrackBarAndProgressBar::TickMarks: bottom_right, top_left, both.
    r.Enum("tick_marks", v.tickMarks, {"bottom_right", "top_left", "both"});
    r.Int("frequency", v.frequency);
    r.Enum("orientation", v.orientation, {"horizontal", "vertical"});
    r.Flag("reverse_position", v.reversePosition);
    r.Color("tick_color", v.tickColor);
    r.Color("tick_color_disabled", v.tickColorDisabled);
    r.Color("slide_border_color", v.slideBorderColor);
    r.Color("slide_border_color_disbaled", v.slideBorderColorDisabled);
    r.Color("slide_face_color", v.slideFaceColor);
    r.Color("slide_face_color_diabled", v.slideFaceColorDisabled);
    r.Color("thumb_border_color", v.thumbBorderColor);
    r.Color("thumb_face_color", v.thumbFaceColor);
    r.Color("thumb_border_color_hover", v.thumbBorderColorHover);
    r.Color("thumb_face_color_hover", v.thumbFaceColorHover);
    r.Color("thumb_border_color_pressed", v.thumbBorderColorPressed);
    r.Color("thumb_face_color_pressed", v.thumbFaceColorPressed);
    r.Color("thumb_border_color_disabled", v.thumbBorderColorDisabled);
    r.Color("thumb_face_color_disbaled", v.thumbFaceColorDisabled);
    r.Color("highlight_color", v.highlightColor);
    return v;
}
