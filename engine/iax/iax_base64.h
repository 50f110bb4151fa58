#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Iax {

std::string Base64Encode(std::span<const std::uint8_t> bytes);
// False for text that is not Base64.
bool Base64Decode(const std::string& text, std::vector<std::uint8_t>& bytes);

}  // namespace Iax
