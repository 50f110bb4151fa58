/*
 * Strips RTF to plain UTF-8 text in one scan from left to right. A stack of skip flags holds one
 * entry per open group. A new group inherits its parent's flag, and closing the group restores the
 * parent's flag, so a skipped destination drops everything nested in it. The words par, line and
 * tab become characters, \'hh escapes are decoded, and other control words and symbols produce no
 * text.
 */
#include "rtf_plain_text.h"

#include <array>
#include <cctype>
#include <vector>

namespace {

// Groups whose text is not part of the document body.
bool IsSkippedDestination(std::string_view word) {
    static constexpr std::array<std::string_view, 8> kSkipped = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer", "generator"};
    for (std::string_view s : kSkipped) {
        if (s == word) return true;
    }
    return false;
}

// Treats the byte value as a Unicode code point and writes it as UTF-8: 0xE9 becomes C3 A9.
void AppendLatin1(std::string& out, unsigned char c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string TRtfPlainText::Convert(std::string_view rtf) {
    std::string out;
    // The base entry stands for text outside any group and is never popped, so back() is always
    // valid.
    std::vector<bool> skipStack{false};
    size_t i = 0;
    const auto skipping = [&] { return skipStack.back(); };
    while (i < rtf.size()) {
        const char c = rtf[i];
        if (c == '{') {
            skipStack.push_back(skipping());
            ++i;
        } else if (c == '}') {
            // Closing braces without a matching open brace are ignored.
            if (skipStack.size() > 1) skipStack.pop_back();
            ++i;
        } else if (c == '\\') {
            ++i;
            // A backslash at the very end ends the scan.
            if (i >= rtf.size()) break;
            const char next = rtf[i];
            if (next == '\\' || next == '{' || next == '}') {
                if (!skipping()) out.push_back(next);
                ++i;
            } else if (next == '\'') {
                // Each lookahead is bounds-checked. \'e9 gives 14*16+9 = 233. If either digit is
                // missing or invalid, only the apostrophe is consumed, and the following
                // characters are read as ordinary text.
                const int hi = i + 1 < rtf.size() ? HexValue(rtf[i + 1]) : -1;
                const int lo = i + 2 < rtf.size() ? HexValue(rtf[i + 2]) : -1;
                if (hi >= 0 && lo >= 0) {
                    if (!skipping()) AppendLatin1(out, static_cast<unsigned char>(hi * 16 + lo));
                    i += 3;
                } else {
                    ++i;
                }
            } else if (next == '*') {
                // This marks the group that contains the \*, so {\*\foo text} is dropped as a
                // whole.
                skipStack.back() = true;
                ++i;
            } else if (std::isalpha(static_cast<unsigned char>(next))) {
                const size_t start = i;
                while (i < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i]))) ++i;
                const std::string_view word = rtf.substr(start, i - start);
                // A numeric parameter is consumed as an optional minus and then digits, so "\fs24"
                // is read as the word "fs" and produces nothing.
                if (i < rtf.size() &&
                    (rtf[i] == '-' || std::isdigit(static_cast<unsigned char>(rtf[i])))) {
                    ++i;
                    while (i < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[i]))) ++i;
                }
                // "\par Hello" therefore gives a newline followed by "Hello", without a leading
                // space.
                if (i < rtf.size() && rtf[i] == ' ') ++i;  // the delimiter belongs to the word
                if (IsSkippedDestination(word)) {
                    // This flags the current group, so the rest of it, including nested groups, is
                    // skipped.
                    skipStack.back() = true;
                } else if (!skipping()) {
                    if (word == "par" || word == "line") out.push_back('\n');
                    if (word == "tab") out.push_back('\t');
                }
            } else {
                ++i;  // other control symbols carry no text
            }
        } else {
            // Raw CR and LF in the source only format the RTF; line breaks come from \par and
            // \line.
            if (!skipping() && c != '\r' && c != '\n') out.push_back(c);
            ++i;
        }
    }
    return out;
}
