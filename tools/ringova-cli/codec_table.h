#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The engine's voice codecs as ringova-cli names them on its command line,
// with the codec ids of the engine interface. The engine offers no export
// that lists them, so this table follows its codec table.
struct CodecEntry {
    const char* name;  // as --codecs takes it
    std::int32_t id;
    std::int32_t rate;
    const char* description;
};

class CodecTable {
  public:
    static constexpr std::int32_t kTelephoneEvent = 29;

    static std::span<const CodecEntry> Entries();
    // What calls offer unless --codecs says otherwise, in order: what every
    // peer understands.
    static std::vector<std::int32_t> Defaults();
    // A comma-separated list of names, in order of preference, each once;
    // telephone events are added last when left out, so DTMF keeps
    // working. Nothing when a name is unknown, repeated or the list empty.
    static std::optional<std::vector<std::int32_t>> Parse(const std::string& text);
};
