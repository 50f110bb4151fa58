#include "configuration_accounts.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>

#include "ringova_engine.h"

namespace {

constexpr const char* kFileName = "ringova2.conf";
constexpr const char* kKeyFileName = "ringova2.key";
constexpr std::size_t kKeyLength = 32;
constexpr int32_t kKeySize256 = 2;
// A file larger than this is no configuration file.
constexpr std::streamsize kMostBytes = 16 << 20;

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text;
    text.resize(static_cast<std::size_t>(kMostBytes) + 1);
    file.read(text.data(), kMostBytes + 1);
    if (file.gcount() > kMostBytes) return std::nullopt;
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

// The installation's key: 32 printable characters, or empty.
std::string ReadKey(const std::string& directory) {
    std::string key = ReadSmallFile(directory + "/" + kKeyFileName).value_or("");
    const bool printable =
        key.size() == kKeyLength &&
        std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7F; });
    return printable ? key : "";
}

std::string Decipher(const std::string& stored, const std::string& key) {
    if (key.empty() || stored.empty()) return stored;
    std::string plain(stored.size() + 1, '\0');
    if (AESDecryptDataInCBCMode(stored.c_str(), reinterpret_cast<uint8_t*>(plain.data()),
                                static_cast<int32_t>(stored.size()),
                                reinterpret_cast<const uint8_t*>(key.data()), kKeySize256) != 0)
        return stored;
    return plain.substr(0, plain.find('\0'));
}

}  // namespace

std::string ConfigurationAccounts::DefaultPath() {
    if (const char* home = std::getenv("RINGOVA_HOME"); home && *home)
        return std::string(home) + "/" + kFileName;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::string(config) + "/ringova/" + kFileName;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config/ringova/" + kFileName;
}

std::variant<ConfigurationAccounts, std::string> ConfigurationAccounts::Load(
    const std::string& path) {
    const auto text = ReadSmallFile(path);
    if (!text) return "cannot read the configuration file " + path;
    return Parse(*text, ReadKey(DirectoryOf(path)));
}

std::variant<ConfigurationAccounts, std::string> ConfigurationAccounts::Parse(
    const std::string& text, const std::string& key) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
    if (!parsed) return std::string("the configuration file is not XML: ") + parsed.description();
    const pugi::xml_node options = document.child("options");
    if (!options) return std::string("the configuration file has no options element");
    ConfigurationAccounts result;
    result.defaultAccount_ = options.child("general").child("default_account").text().get();
    for (const pugi::xml_node element : options.child("accounts").children("account")) {
        Account account;
        account.name = element.child("name").text().get();
        // A missing or odd tech is IAX2, as the window reads it.
        account.sip = std::string(element.child("tech").text().get()) == "0";
        account.host = element.child("host").text().get();
        account.userName = element.child("username").text().get();
        account.password = Decipher(element.child("password").text().get(), key);
        account.context = element.child("context").text().get();
        account.callerId = element.child("callerid").text().get();
        result.accounts_.push_back(std::move(account));
    }
    return result;
}

std::variant<ConfigurationAccounts::Account, std::string> ConfigurationAccounts::Find(
    const std::string& name) const {
    const std::string wanted = name.empty() ? defaultAccount_ : name;
    if (wanted.empty()) return std::string("the configuration file names no default account");
    const auto found = std::find_if(accounts_.begin(), accounts_.end(),
                                    [&](const Account& a) { return a.name == wanted; });
    if (found == accounts_.end()) return "no account \"" + wanted + "\" in the configuration file";
    if (!found->sip) return "the account \"" + wanted + "\" is not a SIP account";
    if (found->host.empty() || found->userName.empty())
        return "the account \"" + wanted + "\" has no host or user name";
    return *found;
}
