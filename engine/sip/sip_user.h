#pragma once

#include <sofia-sip/url.h>

#include <optional>
#include <string>

#include "user.h"

// One SIP account. The texts of AddUser map onto SIP as: userName is the
// user part of the address of record and the digest user name, domain the
// host part of the address of record and the digest realm, host the
// outbound proxy, callerId the display name, password the digest password.
// Kept by value in the manager's users registry, like every User.
class SipUser : public User {
  public:
    // What every request of this account carries, already in wire form.
    struct Profile {
        std::string from;           // "callerId" <sip:userName@domain>
        std::string outboundProxy;  // sip:host
        std::string contactUser;    // userName, escaped for a URI
        std::string credential;     // sofia-sip's NUTAG_AUTH form; holds the password
        // <sip:userName@public address:port> when a STUN server maps the SIP
        // port for this account; empty: the stack's own contact.
        std::string contact;
    };

    static constexpr int kRegistrationSeconds = 70;

    explicit SipUser(std::int32_t id) : User(id) {}

    // Nothing when the texts cannot make a valid address of record or proxy
    // URI (checked with sofia-sip's parser), so that nothing malformed or
    // injected reaches the wire.
    std::optional<Profile> BuildProfile() const;

    // user@host, with ":port" when the URI has one: how registrations name
    // the address they registered.
    static std::string AddressOfRecord(const url_t& uri);

    static std::string QuotedDisplayName(const std::string& text);
    static std::string EscapedUserPart(const std::string& text);
};
