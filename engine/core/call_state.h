#pragma once

#include <cstdint>

// The states every call of every technology moves through; the numbers are
// what the managers and the conference code store and compare.
enum class CallState : std::int32_t {
    Idle = 0,
    Offered = 1,
    Dialling = 2,
    LocalRinging = 3,
    RemoteRinging = 4,
    Rejected = 5,
    Refused = 6,
    EarlyMedia = 7,
    Connected = 8,
    OnHold = 9,
    Transferring = 10,
    Ended = 11,
};
