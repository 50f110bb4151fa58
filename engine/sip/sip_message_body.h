#pragma once

#include <sofia-sip/sip.h>

#include <string>

// The body of a SIP message (the SDP of an offer or answer); empty without one.
inline std::string MessageBodyOf(sip_t const* sip) {
    return sip && sip->sip_payload && sip->sip_payload->pl_data
               ? std::string(sip->sip_payload->pl_data, sip->sip_payload->pl_len)
               : std::string();
}
