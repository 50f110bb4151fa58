/*
 * Holds one parsed language document and reads key texts from it. A failed Load resets the
 * document to empty, so later lookups return empty strings until a load succeeds. Subst does not
 * use the document.
 */
#include "cv_language_data.h"

bool TCvLanguageData::Load(std::string_view text) {
    document_.reset();
    const pugi::xml_parse_result result = document_.load_buffer(text.data(), text.size());
    if (!result || !document_.child("literals")) {
        document_.reset();
        return false;
    }
    return true;
}

std::string TCvLanguageData::UsedLanguage() const {
    return document_.child("literals").attribute("used_language").value();
}

std::string TCvLanguageData::GetText(std::string_view key) const {
    // An empty key gives an empty text without any lookup.
    if (key.empty()) return {};
    return document_.child("literals").child("texts").child(std::string(key).c_str()).text().get();
}

std::string TCvLanguageData::Subst(int number, std::string_view value, std::string_view text) {
    const std::string placeholder = "%" + std::to_string(number);
    std::string result;
    result.reserve(text.size());
    size_t from = 0;
    // The search resumes after the replaced placeholder, so a value that contains it is not
    // substituted again: Subst(1, "%1x", "a%1b") gives "a%1xb".
    for (size_t at = text.find(placeholder); at != std::string_view::npos;
         at = text.find(placeholder, from)) {
        result.append(text.substr(from, at - from));
        result.append(value);
        from = at + placeholder.size();
    }
    result.append(text.substr(from));
    return result;
}
