#include "iax_dial_string.h"

#include <charconv>

namespace Iax {

std::optional<DialString> ParseDialString(const std::string& text) {
    DialString dial;
    std::string rest = text;
    // The number starts at the first '/'; a secret may hold '@' but not '/'.
    const std::size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        std::string number = rest.substr(slash + 1);
        rest.resize(slash);
        const std::size_t at = number.find('@');
        if (at != std::string::npos) {
            dial.context = number.substr(at + 1);
            number.resize(at);
        }
        dial.number = number;
    }
    const std::size_t at = rest.rfind('@');
    if (at != std::string::npos) {
        std::string credentials = rest.substr(0, at);
        rest = rest.substr(at + 1);
        const std::size_t colon = credentials.find(':');
        if (colon != std::string::npos) {
            dial.secret = credentials.substr(colon + 1);
            credentials.resize(colon);
        }
        dial.user = credentials;
    }
    const std::size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        const std::string port = rest.substr(colon + 1);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc() || end != port.data() + port.size() || value == 0 ||
            value > 65535) {
            return std::nullopt;
        }
        dial.port = static_cast<std::uint16_t>(value);
        rest.resize(colon);
    }
    if (rest.empty()) return std::nullopt;
    dial.host = rest;
    return dial;
}

}  // namespace Iax
