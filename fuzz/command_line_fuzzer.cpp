// Arbitrary command lines for ringova-cli's parser: the input is split at
// NUL bytes into arguments. Every line must be either refused with a message
// or parsed into values that the parser itself would accept again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back() += static_cast<char>(data[i]);
        }
    }
    const auto parsed = CommandLine::Parse(args);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        if (error->empty()) std::abort();
        return 0;
    }
    const auto& line = std::get<CommandLine>(parsed);
    for (const auto& address : {line.target, line.account}) {
        if (!address) continue;
        const auto again = CommandLine::ParseSipAddress(address->user + "@" + address->host);
        if (!again || again->user != address->user || again->host != address->host) std::abort();
    }
    if (line.sipPort < 1 || line.sipPort > 65535 || line.rtpPort < 0 || line.rtpPort > 65535)
        std::abort();
    if (line.dtmf.find_first_not_of("0123456789*#ABCDabcd") != std::string::npos) std::abort();
    return 0;
}
