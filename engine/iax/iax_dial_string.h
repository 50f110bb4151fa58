#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Iax {

// "[user[:secret]@]host[:port][/number[@context]]", the form calls and
// registrations name their peer in.
struct DialString {
    std::string user;
    std::string secret;
    std::string host;
    std::uint16_t port = 0;  // 0: the default port
    std::string number;
    std::string context;
};

// Empty for a missing host or a port that is not a number in 1..65535.
std::optional<DialString> ParseDialString(const std::string& text);

}  // namespace Iax
