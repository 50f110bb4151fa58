#pragma once

#include <cstdint>

#include "media/rtp/rtp_media_stream_source.h"

// One side of a two-source RTP path on 127.0.0.1: the same codec and payload
// type both ways, sending from `local` to `remote`.
inline CrvMedia::RtpMediaStreamSource::Settings Loopback(CrvMedia::CodecId codec,
                                                         uint8_t payloadType, uint16_t local,
                                                         uint16_t remote) {
    CrvMedia::RtpMediaStreamSource::Settings s;
    s.codec = codec;
    s.localAddress = "127.0.0.1";
    s.localPort = local;
    s.remoteAddress = "127.0.0.1";
    s.remotePort = remote;
    s.sendPayloadType = payloadType;
    s.receivePayloadType = payloadType;
    return s;
}
