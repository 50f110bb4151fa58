/*
 * Looks up a blank-trimmed gradient style name in kNames, giving its index or the fallback.
 */
#include "cv_gradient_style_names.h"

#include "cv_skin_values.h"

int TCvGradientStyleNames::Find(std::string_view name, int fallback) {
    name = TCvSkinValues::Trim(name);
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) return static_cast<int>(i);
    }
    return fallback;
}
