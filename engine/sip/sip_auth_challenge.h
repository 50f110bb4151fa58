#pragma once

#include <sofia-sip/nua.h>

#include <string>

// The 401/407 handling every usage (REGISTER, INVITE) shares: a challenge is
// answered once with the usage's credentials; one that comes back after we
// answered it means the credentials are wrong and is left to the caller as a
// final failure. SIP thread.
class SipAuthChallenge {
  public:
    SipAuthChallenge() = default;
    explicit SipAuthChallenge(std::string credential) : credential_(std::move(credential)) {}

    // Starts a new round with these credentials (sofia-sip's NUTAG_AUTH form).
    void Renew(std::string credential);
    // Starts a new round with the same credentials.
    void Restart() { answered_ = false; }

    // True when the response was a challenge now answered (the caller waits
    // for the next response); a final response otherwise ends the round.
    bool Answer(nua_handle_t* handle, int status);

  private:
    std::string credential_;
    bool answered_ = false;
};
