#include "cause_text.h"

#include <algorithm>
#include <array>

#include "text_source.h"

namespace {

constexpr std::array<int, 48> kNamedCauses = {
    1,  2,  3,  6,  7,  16, 17, 18, 19, 21,  22,  27,  28,  29,  30,  31,
    34, 38, 41, 42, 43, 44, 45, 47, 50, 52,  54,  57,  58,  63,  65,  66,
    69, 79, 81, 88, 95, 96, 97, 98, 99, 100, 101, 102, 103, 111, 127, 200};

}  // namespace

QString TCauseText::Of(int cause, const TTextSource& texts) {
    const int value = cause & 0xFF;
    if (std::find(kNamedCauses.begin(), kNamedCauses.end(), value) == kNamedCauses.end()) {
        return texts.GetText(QStringLiteral("unknown"));
    }
    return texts.GetText(QStringLiteral("cause_code_%1").arg(value));
}
