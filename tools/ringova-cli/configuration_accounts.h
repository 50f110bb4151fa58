#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

// The accounts of the client's configuration file ("ringova2.conf"), as
// ringova-cli takes them: the file the window writes, with its passwords
// deciphered through the engine's cipher export with the installation's key
// file ("ringova2.key") beside it. A password that is not cipher text of
// that key is taken as written, as the window does.
//
// Needs the engine library (its cipher export); no engine start.
class ConfigurationAccounts {
  public:
    struct Account {
        std::string name;
        bool sip = false;
        std::string host;
        std::string userName;
        std::string password;
        std::string context;
        std::string callerId;
    };

    // $RINGOVA_HOME/ringova2.conf, else $XDG_CONFIG_HOME/ringova/ringova2.conf,
    // else ~/.config/ringova/ringova2.conf.
    static std::string DefaultPath();

    // The accounts of the file at path, or why it cannot be read.
    static std::variant<ConfigurationAccounts, std::string> Load(const std::string& path);
    // The same from the document's text and the key (empty: none).
    static std::variant<ConfigurationAccounts, std::string> Parse(const std::string& text,
                                                                  const std::string& key);

    // The SIP account called `name`, or the default account when `name` is
    // empty; otherwise why there is none, for the user to read.
    std::variant<Account, std::string> Find(const std::string& name) const;

    const std::vector<Account>& Accounts() const { return accounts_; }

  private:
    std::vector<Account> accounts_;
    std::string defaultAccount_;
};
