#include "sip_user.h"

#include <sofia-sip/sip.h>
#include <sofia-sip/sip_header.h>
#include <sofia-sip/su_alloc.h>
#include <sofia-sip/url.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct HomeDeleter {
    void operator()(su_home_t* home) const { su_home_unref(home); }
};

bool IsUserPartChar(unsigned char c) {
    return std::isalnum(c) || std::strchr("-_.!~*'()&=+$,;?/", c) != nullptr;
}

// A host with an optional port and nothing else: no user, no parameters,
// no headers, so that it cannot redirect the request elsewhere.
bool IsPlainHost(su_home_t* home, const std::string& host) {
    if (host.empty()) return false;
    for (unsigned char c : host) {
        if (c <= 0x20 || c >= 0x7f) return false;
    }
    url_t* url = url_make(home, ("sip:" + host).c_str());
    return url && url->url_host && !url->url_user && !url->url_params && !url->url_headers;
}

}  // namespace

std::optional<SipUser::Profile> SipUser::BuildProfile() const {
    if (userName().empty()) return std::nullopt;
    std::unique_ptr<su_home_t, HomeDeleter> home(
        static_cast<su_home_t*>(su_home_new(sizeof(su_home_t))));
    if (!home || !IsPlainHost(home.get(), domain()) || !IsPlainHost(home.get(), host())) {
        return std::nullopt;
    }
    Profile profile;
    profile.contactUser = EscapedUserPart(userName());
    profile.from =
        QuotedDisplayName(callerId()) + " <sip:" + profile.contactUser + "@" + domain() + ">";
    profile.outboundProxy = "sip:" + host();
    if (!sip_from_make(home.get(), profile.from.c_str())) return std::nullopt;
    profile.credential = "Digest:\"" + domain() + "\":" + userName() + ":" + password();
    return profile;
}

std::string SipUser::AddressOfRecord(const url_t& uri) {
    std::string text =
        std::string(uri.url_user ? uri.url_user : "") + "@" + (uri.url_host ? uri.url_host : "");
    if (uri.url_port && *uri.url_port) text += std::string(":") + uri.url_port;
    return text;
}

std::string SipUser::QuotedDisplayName(const std::string& text) {
    std::string quoted = "\"";
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) continue;  // no line breaks into the header
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += static_cast<char>(c);
    }
    return quoted + "\"";
}

std::string SipUser::EscapedUserPart(const std::string& text) {
    std::string escaped;
    for (unsigned char c : text) {
        if (IsUserPartChar(c)) {
            escaped += static_cast<char>(c);
        } else {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", c);
            escaped += code;
        }
    }
    return escaped;
}
