/*
 * Parses the scalar text values of skin documents: hexadecimal colours, decimal integers, two
 * kinds of flag and enum names, all after trimming blanks. No reader fails. Each one returns the
 * fallback the caller passes, so the caller chooses the value to keep for bad input.
 */
#include "cv_skin_values.h"

#include <charconv>
#include <limits>

std::string_view TCvSkinValues::Trim(std::string_view text) {
    // Only space, tab, CR and LF count as blanks; other whitespace stays part of the text.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

uint32_t TCvSkinValues::ReadColor(std::string_view text, uint32_t fallback) {
    text = Trim(text);
    // The 64-bit accumulator holds one more digit above 32 bits without wrapping, so overflow is
    // caught. "000000FF" gives 255, and the nine-digit "100000000" gives the fallback.
    uint64_t value = 0;
    if (text.empty()) return fallback;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return fallback;
        }
        value = value * 16 + static_cast<uint64_t>(digit);
        // Leading zeros may make the text longer than eight digits; only the value counts.
        if (value > std::numeric_limits<uint32_t>::max()) return fallback;
    }
    return static_cast<uint32_t>(value);
}

int TCvSkinValues::ReadInt(std::string_view text, int fallback) {
    text = Trim(text);
    // std::from_chars rejects a leading plus sign, so it is removed first, and "+12" gives 12.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters such as "12px", and out-of-range numbers, give the fallback.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return fallback;
    return value;
}

bool TCvSkinValues::ReadWindowFlag(std::string_view text) {
    return Trim(text) == "1";
}

bool TCvSkinValues::ReadControlFlag(std::string_view text, bool fallback) {
    constexpr int kNotANumber = std::numeric_limits<int>::min();
    const int value = ReadInt(text, kNotANumber);
    // For example, " 2 " is on, "0" is off, and "yes" gives the fallback.
    return value == kNotANumber ? fallback : value != 0;
}

int TCvSkinValues::ReadEnum(std::string_view text, std::initializer_list<std::string_view> names,
                            int fallback) {
    text = Trim(text);
    // The match is exact and case-sensitive, and the index is the position in names.
    int index = 0;
    for (std::string_view name : names) {
        if (name == text) return index;
        ++index;
    }
    return fallback;
}
