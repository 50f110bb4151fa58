#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// What one invocation of ringova-cli asks for, checked before the engine
// starts so that a typo never places a half-configured call.
struct CommandLine {
    enum class Command { Help, Call, Answer, Register, Unregister, Devices, Codecs, Interactive };

    struct SipAddress {
        std::string user;
        std::string host;  // with ":port" when one was given
    };

    Command command = Command::Help;
    std::optional<SipAddress> target;   // call: whom to dial
    std::optional<SipAddress> account;  // --account sip:user@host
    std::string passwordFile;
    // An account of the client's configuration file: --account NAME (or
    // register NAME); with only --config, its default account.
    std::string accountName;
    std::string configFile;  // --config; empty: the user's data directory
    bool useConfiguration = false;
    std::string sipAddress;  // IPv4; --sip-address, else RINGOVA_SIP_ADDRESS
    int sipPort = 5060;
    int rtpPort = 0;                       // 0: the engine's own choice
    std::chrono::milliseconds talkFor{0};  // --for: 0 until the far end hangs up
    std::chrono::milliseconds ringTimeout{60000};
    std::string recordFile;
    std::string playFile;  // sent into calls through the null device
    std::string device;    // --device: part of a sound device's name
    std::vector<std::int32_t> codecs;
    std::string dtmf;
    bool autoAnswer = false;

    // Parses argv without the program name; the error text says what was
    // wrong, for the user to read.
    static std::variant<CommandLine, std::string> Parse(const std::vector<std::string>& args);

    // "sip:user@host[:port]" (the "sip:" may be left out); nothing when it is
    // not such an address or holds characters that do not belong in one.
    static std::optional<SipAddress> ParseSipAddress(const std::string& text);
    // Whether --device `device` picks the null device: "null" or more of
    // "null device", any case.
    static bool NamesNullDevice(std::string device);
    // 1 to 64 of 0-9, *, #, A-D (either case).
    static bool IsDtmf(const std::string& text);
    // "30s", "500ms", "2m" or plain seconds; nothing when malformed, zero or
    // longer than a day.
    static std::optional<std::chrono::milliseconds> ParseDuration(const std::string& text);
};
