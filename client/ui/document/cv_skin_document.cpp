/*
 * Wraps a parsed skin document and turns its sections into plain structs: form keys with the "all"
 * fallback, image entries, button templates, button definitions and the nested controls of a form.
 * Load must run first. A failed load leaves an empty document and an empty sub directory, so every
 * lookup then finds nothing. Section is the shared path below the "skin" root, and ReadImage and
 * ReadControls are the helpers that the public lookups share.
 */
#include "cv_skin_document.h"

#include "cv_skin_values.h"

namespace {

// Gives the trimmed text of the first child with that name; a missing child gives an empty string,
// because pugixml's null nodes have empty text.
std::string ChildText(const pugi::xml_node& node, const char* name) {
    return std::string(TCvSkinValues::Trim(node.child(name).text().get()));
}

}  // namespace

bool TCvSkinDocument::Load(std::string_view text) {
    // Both are cleared before parsing, so a failed load keeps nothing from an earlier document.
    document_.reset();
    subDir_.clear();
    const pugi::xml_parse_result result = document_.load_buffer(text.data(), text.size());
    // Well-formed XML with another root element is rejected in the same way as a parse error.
    if (!result || !document_.child("skin")) {
        document_.reset();
        return false;
    }
    subDir_ = document_.child("skin").attribute("sub_dir").value();
    return true;
}

pugi::xml_node TCvSkinDocument::Section(const char* name) const {
    return document_.child("skin").child(name);
}

std::string TCvSkinDocument::StyleName() const {
    const std::string fromForms = FormValue("all", "style");
    if (!fromForms.empty()) return fromForms;
    return std::string(TCvSkinValues::Trim(document_.child("skin").attribute("style").value()));
}

std::string TCvSkinDocument::FormValue(std::string_view form, std::string_view key) const {
    const pugi::xml_node forms = Section("forms");
    const std::string formName(form), keyName(key);
    // Only the presence of the key element in the form decides: an element that exists but is
    // empty returns empty text and does not fall through to "all".
    const pugi::xml_node inForm = forms.child(formName.c_str()).child(keyName.c_str());
    if (inForm) return inForm.text().get();
    return forms.child("all").child(keyName.c_str()).text().get();
}

TCvImageEntry TCvSkinDocument::ReadImage(const pugi::xml_node& node) {
    TCvImageEntry entry;
    entry.name = node.name();
    // The position in the name list becomes the Kind, so "path" gives 2, which is Kind::Path; any
    // other or missing type gives Unknown.
    entry.kind = static_cast<TCvImageEntry::Kind>(TCvSkinValues::ReadEnum(
        node.attribute("type").value(), {"index", "stored_image", "path", "list"},
        static_cast<int>(TCvImageEntry::Kind::Unknown)));
    entry.listName = node.attribute("list_name").value();
    entry.text = TCvSkinValues::Trim(node.text().get());
    // A missing or non-numeric index attribute gives 0.
    entry.index = TCvSkinValues::ReadInt(node.attribute("index").value(), 0);
    // Only the exact text "on", after trimming, counts as transparent.
    entry.transparent = TCvSkinValues::Trim(node.attribute("transparent").value()) == "on";
    return entry;
}

std::vector<TCvImageEntry> TCvSkinDocument::ImageEntries() const {
    std::vector<TCvImageEntry> entries;
    for (const pugi::xml_node& node : Section("images").children()) {
        // Comments and text nodes are skipped, so every entry carries an element name.
        if (node.type() == pugi::node_element) entries.push_back(ReadImage(node));
    }
    return entries;
}

std::optional<TCvImageEntry> TCvSkinDocument::FindImage(std::string_view name) const {
    // Only the first element with that name is found; later duplicates are ignored.
    const pugi::xml_node node = Section("images").child(std::string(name).c_str());
    if (!node) return std::nullopt;
    return ReadImage(node);
}

std::vector<std::string> TCvSkinDocument::TemplateNames() const {
    std::vector<std::string> names;
    for (const pugi::xml_node& node : Section("templates").children()) {
        if (node.type() == pugi::node_element) names.emplace_back(node.name());
    }
    return names;
}

std::optional<TCvTemplateSpec> TCvSkinDocument::FindTemplate(std::string_view name) const {
    const pugi::xml_node node = Section("templates").child(std::string(name).c_str());
    // Missing templates and templates of any type other than "button" both give nullopt.
    if (!node || std::string_view(node.attribute("type").value()) != "button") return std::nullopt;
    static constexpr std::array<const char*, 4> kStates = {"normal", "hover", "pressed",
                                                           "disabled"};
    static constexpr std::array<const char*, 3> kPieces = {"left", "right", "middle"};
    TCvTemplateSpec definition;
    for (size_t s = 0; s < kStates.size(); ++s) {
        for (size_t p = 0; p < kPieces.size(); ++p) {
            // The keys are built in State and Piece order, so "hover_middle" fills images[1][2].
            const std::string key = std::string(kStates[s]) + "_" + kPieces[p];
            definition.images[s][p] = ChildText(node, key.c_str());
        }
    }
    definition.fontName = ChildText(node, "font_name");
    // The struct defaults are passed as fallbacks, so a missing or non-numeric font_size keeps 10.
    definition.fontSize = TCvSkinValues::ReadInt(ChildText(node, "font_size"), definition.fontSize);
    definition.fontCharset =
        TCvSkinValues::ReadInt(ChildText(node, "font_charset"), definition.fontCharset);
    definition.fontColor =
        TCvSkinValues::ReadColor(ChildText(node, "font_color"), definition.fontColor);
    // A missing paint_mode gives empty text, which is not "normal", so crop painting stays on.
    definition.cropPaint = ChildText(node, "paint_mode") != "normal";
    return definition;
}

std::optional<TCvButtonSpec> TCvSkinDocument::FindButton(std::string_view name) const {
    const pugi::xml_node node = Section("buttons").child(std::string(name).c_str());
    if (!node) return std::nullopt;
    const std::string_view type = TCvSkinValues::Trim(node.attribute("type").value());
    TCvButtonSpec definition;
    if (type == "images") {
        definition.kind = TCvButtonSpec::Kind::Images;
        static constexpr std::array<const char*, 4> kStates = {"normal", "hover", "pressed",
                                                               "disabled"};
        // The child names are read in the order normal, hover, pressed, disabled, which matches
        // the images array.
        for (size_t s = 0; s < kStates.size(); ++s)
            definition.images[s] = ChildText(node, kStates[s]);
    } else if (type == "template") {
        definition.kind = TCvButtonSpec::Kind::Template;
        definition.templateName = ChildText(node, "template");
        definition.captionKey = ChildText(node, "caption");
    } else {
        // An unknown or missing type gives nullopt even though the element exists.
        return std::nullopt;
    }
    return definition;
}

std::vector<std::string> TCvSkinDocument::FormNames() const {
    std::vector<std::string> names;
    for (const pugi::xml_node& node : Section("forms").children()) {
        if (node.type() == pugi::node_element) names.emplace_back(node.name());
    }
    return names;
}

void TCvSkinDocument::ReadControls(const pugi::xml_node& parent, int depth,
                                   std::vector<TCvControlNode>& out) {
    // Level 0 is the form's "controls" element. At most 32 levels of controls are read, and deeper
    // ones are dropped together with their subtrees, which bounds the recursion.
    if (depth >= kMaxControlDepth) return;
    // Only children named "control" count; other elements at this level are ignored.
    for (const pugi::xml_node& element : parent.children("control")) {
        TCvControlNode node;
        node.values = TCvControlValues::Read(element);
        // The children are filled before the node is moved into out, so the whole subtree moves
        // with it.
        ReadControls(element, depth + 1, node.children);
        out.push_back(std::move(node));
    }
}

std::vector<TCvControlNode> TCvSkinDocument::FormControls(std::string_view form) const {
    std::vector<TCvControlNode> controls;
    const pugi::xml_node holder =
        Section("forms").child(std::string(form).c_str()).child("controls");
    ReadControls(holder, 0, controls);
    return controls;
}
