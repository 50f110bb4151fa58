// Skin documents: every question the client asks of a loaded skin.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cv_skin_document.h"

namespace {

size_t CountControls(const std::vector<TCvControlNode>& nodes) {
    size_t count = nodes.size();
    for (const TCvControlNode& node : nodes) count += CountControls(node.children);
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TCvSkinDocument doc;
    if (!doc.Load(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    volatile size_t sink = doc.StyleName().size() + doc.SubDir().size();
    for (const std::string& form : doc.FormNames()) {
        sink =
            sink + doc.FormValue(form, "width").size() + doc.FormValue(form, "font_color").size();
        sink = sink + CountControls(doc.FormControls(form));
    }
    for (const TCvImageEntry& image : doc.ImageEntries()) {
        sink = sink + static_cast<size_t>(image.kind) + doc.FindImage(image.name).has_value();
    }
    for (const std::string& name : doc.TemplateNames())
        sink = sink + doc.FindTemplate(name).has_value();
    sink = sink + doc.FindButton("btn_ok").has_value();
    (void)sink;
    return 0;
}
