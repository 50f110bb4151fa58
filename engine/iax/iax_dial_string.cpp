#include "iax_dial_string.h"

#include <charconv>

namespace Iax {

namespace {

// Cuts `text` at the separator: what follows it goes to `tail`, the text
// keeps what precedes it. Nothing happens without the separator.
void CutAt(std::string& text, std::size_t at, std::string& tail) {
    if (at == std::string::npos) return;
    tail = text.substr(at + 1);
    text.resize(at);
}

}  // namespace

std::optional<DialString> ParseDialString(const std::string& text) {
    DialString dial;
    std::string rest = text;
    // The number starts at the first '/'; a secret may hold '@' but not '/'.
    CutAt(rest, rest.find('/'), dial.number);
    CutAt(dial.number, dial.number.find('@'), dial.context);
    std::string peer = rest;
    const std::size_t at = rest.rfind('@');
    if (at != std::string::npos) {
        CutAt(rest, at, peer);
        dial.user = rest;
        CutAt(dial.user, dial.user.find(':'), dial.secret);
    }
    std::string port;
    const std::size_t colon = peer.find(':');
    CutAt(peer, colon, port);
    if (colon != std::string::npos) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc() || end != port.data() + port.size() || value == 0 ||
            value > 65535) {
            return std::nullopt;
        }
        dial.port = static_cast<std::uint16_t>(value);
    }
    if (peer.empty()) return std::nullopt;
    dial.host = peer;
    return dial;
}

}  // namespace Iax
