#pragma once

#include <string>
#include <string_view>

// Reduces an RTF document to its plain text: paragraphs become line breaks, escaped
// characters (\'hh in Windows-1252) become UTF-8, destinations such as font and colour
// tables are skipped. Malformed input never fails; unbalanced groups are tolerated.
class TRtfPlainText {
  public:
    static std::string Convert(std::string_view rtf);
};
