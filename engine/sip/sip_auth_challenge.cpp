#include "sip_auth_challenge.h"

#include <sofia-sip/nua_tag.h>

void SipAuthChallenge::Renew(std::string credential) {
    credential_ = std::move(credential);
    answered_ = false;
}

bool SipAuthChallenge::Answer(nua_handle_t* handle, int status) {
    if ((status == 401 || status == 407) && !answered_) {
        answered_ = true;
        nua_authenticate(handle, NUTAG_AUTH(credential_.c_str()), TAG_END());
        return true;
    }
    if (status >= 200) answered_ = false;
    return false;
}
