#pragma once

#include <cstdint>

// The kinds of ApplEvent records. The numbers are fixed: producers in every
// layer and the dispatcher agree on them, and records of kinds 2 and 16 or
// outside 0..47 are consumed without reaching the client.
enum class EventKind : std::int32_t {
    UserRegistered = 0,
    UserUnregistered = 1,
    Unused2 = 2,
    UserRegistrationFailure = 3,
    CallCreate = 4,
    CallCreated = 5,
    CallRinging = 6,
    EarlyMedia = 7,
    CallAccept = 8,
    CallReject = 9,
    CallHold = 10,
    CallUnhold = 11,
    CallHangup = 12,
    CallTransfer = 13,
    CallTransferSucceeded = 14,
    CallTransferFailure = 15,
    Unused16 = 16,
    CallCodecChanged = 17,
    CallCodecNegotiated = 18,
    CallRecvURL = 19,
    CallRecvText = 20,
    CallAudioLevels = 21,
    CallFailure = 22,
    UnknownCall = 23,
    CallSendAudio = 24,
    CallRecvAudio = 25,
    CallRecvDTMF = 26,
    CallFailureAlternate = 27,
    CallLeftConference = 28,
    IMSubscriberAdd = 29,
    IMSubscriberDel = 30,
    IMSubsriberFailure = 31,
    IMRegistered = 32,
    IMUnregistered = 33,
    IMRegistrationFailure = 34,
    IMBuddyStatusChanged = 35,
    IMBuddyReceivedMessage = 36,
    IMUnknownBuddyReceivedMessage = 37,
    IMBuddyMessageFailure = 38,
    AudioDeviceAdded = 39,
    AudioDeviceRemoved = 40,
    AudioInputLevelChange = 41,
    AudioOutputLevelChange = 42,
    AudioMicBoostChanged = 43,
    StunNetworkDiscovered = 44,
    StunPortReady = 45,
    DebugLog = 46,
    GeneralFailure = 47,
};

inline constexpr std::int32_t kEventKindCount = 48;
