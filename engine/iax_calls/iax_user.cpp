#include "iax_user.h"

#include <algorithm>

namespace {

bool HasNone(const std::string& text, const char* forbidden) {
    return text.find_first_of(forbidden) == std::string::npos;
}

}  // namespace

bool IaxUser::HasUsableTexts() const {
    return !host().empty() && HasNone(userName(), ":@/") && HasNone(password(), "/") &&
           HasNone(host(), "@/") && HasNone(domain(), "/");
}

bool IaxUser::IsDialable(const std::string& number) {
    return !number.empty() && number.size() <= 255 &&
           std::all_of(number.begin(), number.end(), [](char c) {
               return static_cast<unsigned char>(c) > ' ' && c != 0x7f && c != '/' && c != '@';
           });
}

std::string IaxUser::DialString(const std::string& number) const {
    std::string dial;
    if (!userName().empty()) {
        dial = userName();
        if (!password().empty()) dial += ":" + password();
        dial += "@";
    }
    dial += host() + "/" + number;
    if (!domain().empty()) dial += "@" + domain();
    return dial;
}
