#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

// Reading of the scalar values that skin and language documents store as element text.
// Pure functions, callable from any thread.
struct TCvSkinValues {
    // Colours are stored as 00BBGGRR in hexadecimal. Surrounding blanks are ignored; text
    // that is not a hexadecimal number of at most 32 bits gives the fallback.
    static uint32_t ReadColor(std::string_view text, uint32_t fallback = 0);
    // Decimal integer (optional sign, surrounding blanks ignored), else the fallback.
    static int ReadInt(std::string_view text, int fallback);
    // Window-section flags: "1" (surrounding blanks ignored) is on, anything else off.
    static bool ReadWindowFlag(std::string_view text);
    // Control-element flags: an integer, non-zero meaning on; non-numbers give the fallback.
    static bool ReadControlFlag(std::string_view text, bool fallback);
    // Index of the text in names, or the fallback when it is none of them.
    static int ReadEnum(std::string_view text, std::initializer_list<std::string_view> names,
                        int fallback);
    static std::string_view Trim(std::string_view text);
};
