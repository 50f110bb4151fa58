#include "command_line.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "codec_table.h"

namespace {

using Command = CommandLine::Command;

bool IsUserChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("-_.!~*'()&=+$,;?/%").find(c) != std::string_view::npos;
}

bool IsHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

bool ParsePort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    port = std::stoi(text);
    return port >= 1 && port <= 65535;
}

const std::map<std::string, Command, std::less<>> kCommands = {
    {"call", Command::Call},
    {"answer", Command::Answer},
    {"register", Command::Register},
    {"unregister", Command::Unregister},
    {"devices", Command::Devices},
    {"codecs", Command::Codecs},
    {"interactive", Command::Interactive},
    {"help", Command::Help}};

}  // namespace

bool CommandLine::NamesNullDevice(std::string device) {
    std::transform(device.begin(), device.end(), device.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "null" at least, so that no other device's name part counts.
    return device.size() >= 4 && std::string_view("null device").substr(0, device.size()) == device;
}

std::optional<CommandLine::SipAddress> CommandLine::ParseSipAddress(const std::string& text) {
    std::string rest = text;
    if (rest.rfind("sip:", 0) == 0) rest.erase(0, 4);
    const auto at = rest.find('@');
    if (at == std::string::npos || at == 0 || rest.find('@', at + 1) != std::string::npos)
        return std::nullopt;
    SipAddress address{rest.substr(0, at), rest.substr(at + 1)};
    if (!std::all_of(address.user.begin(), address.user.end(), IsUserChar)) return std::nullopt;
    const auto colon = address.host.find(':');
    const std::string name = address.host.substr(0, colon);
    if (name.empty() || name.front() == '.' || name.front() == '-' ||
        !std::all_of(name.begin(), name.end(), IsHostChar))
        return std::nullopt;
    int port = 0;
    if (colon != std::string::npos && !ParsePort(address.host.substr(colon + 1), port))
        return std::nullopt;
    return address;
}

bool CommandLine::IsDtmf(const std::string& text) {
    return !text.empty() && text.size() <= 64 &&
           text.find_first_not_of("0123456789*#ABCDabcd") == std::string::npos;
}

std::optional<std::chrono::milliseconds> CommandLine::ParseDuration(const std::string& text) {
    const auto digits =
        std::find_if(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; }) -
        text.begin();
    if (digits == 0 || digits > 9) return std::nullopt;
    const long long value = std::stoll(text.substr(0, digits));
    const std::string unit = text.substr(digits);
    long long ms = 0;
    if (unit.empty() || unit == "s") {
        ms = value * 1000;
    } else if (unit == "ms") {
        ms = value;
    } else if (unit == "m") {
        ms = value * 60000;
    } else {
        return std::nullopt;
    }
    if (ms <= 0 || ms > 24LL * 3600 * 1000) return std::nullopt;
    return std::chrono::milliseconds(ms);
}

std::variant<CommandLine, std::string> CommandLine::Parse(const std::vector<std::string>& args) {
    CommandLine line;
    if (const char* address = std::getenv("RINGOVA_SIP_ADDRESS")) line.sipAddress = address;
    if (args.empty()) return std::string("no command given; see ringova-cli --help");
    std::size_t i = 0;
    if (args[0] == "--help" || args[0] == "-h") return line;
    const auto command = kCommands.find(args[0]);
    if (command == kCommands.end())
        return "unknown command \"" + args[0] + "\"; see ringova-cli --help";
    line.command = command->second;
    line.codecs = CodecTable::Defaults();
    ++i;
    const bool registers = line.command == Command::Register || line.command == Command::Unregister;
    if (registers && i < args.size() && args[i].rfind("-", 0) != 0) line.accountName = args[i++];
    if (line.command == Command::Call) {
        if (i >= args.size() || args[i].rfind("--", 0) == 0)
            return std::string("call needs the address to dial, as sip:user@host[:port]");
        line.target = ParseSipAddress(args[i]);
        if (!line.target)
            return "not a SIP address: \"" + args[i] + "\" (expected sip:user@host[:port])";
        ++i;
    }
    const bool placesCalls = line.command == Command::Call || line.command == Command::Answer;
    const bool hasCalls = placesCalls || line.command == Command::Interactive;
    while (i < args.size()) {
        const std::string& option = args[i];
        if (option == "--help" || option == "-h") {
            line.command = Command::Help;
            return line;
        }
        if (option == "--auto" && line.command == Command::Answer) {
            line.autoAnswer = true;
            ++i;
            continue;
        }
        if (option.rfind("--", 0) != 0) return "unexpected argument \"" + option + "\"";
        if (i + 1 >= args.size()) return option + " needs a value";
        const std::string& value = args[i + 1];
        i += 2;
        if (option == "--account" && value.find('@') == std::string::npos) {
            if (value.empty()) return std::string("--account needs a name or sip:user@host");
            line.accountName = value;
        } else if (option == "--account") {
            line.account = ParseSipAddress(value);
            if (!line.account)
                return "not a SIP account: \"" + value + "\" (expected sip:user@host[:port])";
        } else if (option == "--config") {
            if (value.empty()) return std::string("--config needs a file name");
            line.configFile = value;
        } else if (option == "--device" && hasCalls) {
            if (value.empty()) return std::string("--device needs part of a device name");
            line.device = value;
        } else if (option == "--codecs" && hasCalls) {
            const auto codecs = CodecTable::Parse(value);
            if (!codecs) return "not a codec list: \"" + value + "\" (see ringova-cli codecs)";
            line.codecs = *codecs;
        } else if (option == "--password-file") {
            line.passwordFile = value;
        } else if (option == "--sip-address") {
            line.sipAddress = value;
        } else if (option == "--sip-port") {
            if (!ParsePort(value, line.sipPort)) return "not a port: \"" + value + "\"";
        } else if (option == "--rtp-port" && hasCalls) {
            if (!ParsePort(value, line.rtpPort)) return "not a port: \"" + value + "\"";
        } else if (option == "--for" && placesCalls) {
            const auto span = ParseDuration(value);
            if (!span) return "not a duration: \"" + value + "\" (for example 30s, 500ms, 2m)";
            line.talkFor = *span;
        } else if (option == "--timeout" && placesCalls) {
            const auto span = ParseDuration(value);
            if (!span) return "not a duration: \"" + value + "\" (for example 30s, 500ms, 2m)";
            line.ringTimeout = *span;
        } else if (option == "--record" && hasCalls) {
            if (value.empty()) return std::string("--record needs a file name");
            line.recordFile = value;
        } else if (option == "--play" && hasCalls) {
            if (value.empty()) return std::string("--play needs a file name");
            line.playFile = value;
        } else if (option == "--dtmf" && line.command == Command::Call) {
            if (!IsDtmf(value)) return "not DTMF digits: \"" + value + "\" (0-9, *, #, A-D)";
            line.dtmf = value;
        } else {
            return "unknown option \"" + option + "\" for " + args[0];
        }
    }
    if (!line.accountName.empty() && line.account)
        return std::string("give one account: a name or sip:user@host");
    if (line.account.has_value() != !line.passwordFile.empty())
        return std::string(
            "--account sip:user@host and --password-file go together; an account "
            "of the configuration file (--account NAME) brings its password");
    line.useConfiguration = !line.accountName.empty() || !line.configFile.empty();
    if (registers && !line.account && !line.useConfiguration)
        return args[0] +
               " needs an account: NAME or --config FILE from the configuration file, or "
               "--account sip:user@host and --password-file FILE";
    if (!line.playFile.empty() && !line.device.empty() && !NamesNullDevice(line.device))
        return std::string(
            "--play sends the file through the null device; leave out --device "
            "or give --device null");
    const bool local = line.command == Command::Devices || line.command == Command::Codecs;
    if (!local && line.sipAddress.empty())
        return std::string("no SIP address: give --sip-address or set RINGOVA_SIP_ADDRESS");
    in_addr address{};
    if (!line.sipAddress.empty() && inet_pton(AF_INET, line.sipAddress.c_str(), &address) != 1)
        return "not an IPv4 address: \"" + line.sipAddress +
               "\" (--sip-address or RINGOVA_SIP_ADDRESS)";
    return line;
}
