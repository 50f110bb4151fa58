#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

// The language document: root "literals", one "texts" child, one element per key.
// Not thread-safe; the client uses it on the UI thread only.
class TCvLanguageData {
  public:
    // Parses the text; false when it is not XML or its root is not "literals".
    bool Load(std::string_view text);

    std::string UsedLanguage() const;
    // The key's text, empty for an unknown key. Never fails.
    std::string GetText(std::string_view key) const;

    // Replaces every "%<number>" in the text by the value, in one pass from the left.
    static std::string Subst(int number, std::string_view value, std::string_view text);

  private:
    pugi::xml_document document_;
};
