#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>

namespace Iax {

// The IPv4 address of a numeric or named host; empty when it has none.
std::optional<sockaddr_in> ResolveAddress(const std::string& host, std::uint16_t port);

}  // namespace Iax
