// Arbitrary configuration files for ringova-cli's account reader, with and
// without a key: each is refused with a reason or read, and every account
// it then hands out is a SIP account with a host and a user name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "configuration_accounts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string key = (data[0] & 1) != 0 ? "0123456789abcdefghijklmnopqrstuv" : "";
    const auto parsed = ConfigurationAccounts::Parse(
        std::string(reinterpret_cast<const char*>(data) + 1, size - 1), key);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        if (error->empty()) std::abort();
        return 0;
    }
    const auto& accounts = std::get<ConfigurationAccounts>(parsed);
    for (const auto& candidate : accounts.Accounts()) {
        const auto found = accounts.Find(candidate.name);
        if (const auto* account = std::get_if<ConfigurationAccounts::Account>(&found)) {
            if (!account->sip || account->host.empty() || account->userName.empty()) std::abort();
        } else if (std::get<std::string>(found).empty()) {
            std::abort();
        }
    }
    return 0;
}
