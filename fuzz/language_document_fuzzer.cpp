// Language documents and placeholder substitution.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cv_language_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TCvLanguageData language;
    if (language.Load(text)) {
        volatile size_t sink =
            language.GetText("main_ended").size() + language.UsedLanguage().size();
        (void)sink;
    }
    const std::string once = TCvLanguageData::Subst(1, "%1%2", text);
    volatile size_t sink = TCvLanguageData::Subst(2, "x", once).size();
    (void)sink;
    return 0;
}
