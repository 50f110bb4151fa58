#pragma once

#include "ringova_engine.h"

// The callback table's entries in order: entry number, the export that
// registers it, the callback type. Expanded wherever code must cover every
// entry (the registration exports, the default table).
#define RINGOVA_CALLBACK_ENTRIES(X)                                                     \
    X(0, SetUserRegisteredCbk, RingovaUserRegisteredCbk)                                \
    X(1, SetUserUnregisteredCbk, RingovaUserUnregisteredCbk)                            \
    X(2, SetUserRegistrationFailureCbk, RingovaUserRegistrationFailureCbk)              \
    X(3, SetIMSubscriberAddCbk, RingovaIMSubscriberAddCbk)                              \
    X(4, SetIMSubscriberDelCbk, RingovaIMSubscriberDelCbk)                              \
    X(5, SetIMSubsriberFailureCbk, RingovaIMSubsriberFailureCbk)                        \
    X(6, SetIMRegisteredCbk, RingovaIMRegisteredCbk)                                    \
    X(7, SetIMUnregisteredCbk, RingovaIMUnregisteredCbk)                                \
    X(8, SetIMRegistrationFailureCbk, RingovaIMRegistrationFailureCbk)                  \
    X(9, SetIMBuddyStatusChangedCbk, RingovaIMBuddyStatusChangedCbk)                    \
    X(10, SetIMBuddyReceivedMessageCbk, RingovaIMBuddyReceivedMessageCbk)               \
    X(11, SetIMUnknownBuddyReceivedMessageCbk, RingovaIMUnknownBuddyReceivedMessageCbk) \
    X(12, SetIMBuddyMessageFailureCbk, RingovaIMBuddyMessageFailureCbk)                 \
    X(13, SetCallCreateCbk, RingovaCallCreateCbk)                                       \
    X(14, SetCallCreatedCbk, RingovaCallCreatedCbk)                                     \
    X(15, SetCallAcceptCbk, RingovaCallAcceptCbk)                                       \
    X(16, SetEarlyMediaCbk, RingovaEarlyMediaCbk)                                       \
    X(17, SetCallCodecNegotiatedCbk, RingovaCallCodecNegotiatedCbk)                     \
    X(18, SetCallRingingCbk, RingovaCallRingingCbk)                                     \
    X(19, SetCallRejectCbk, RingovaCallRejectCbk)                                       \
    X(20, SetCallHoldCbk, RingovaCallHoldCbk)                                           \
    X(21, SetCallUnholdCbk, RingovaCallUnholdCbk)                                       \
    X(22, SetCallHangupCbk, RingovaCallHangupCbk)                                       \
    X(23, SetCallTransferCbk, RingovaCallTransferCbk)                                   \
    X(24, SetCallTransferSucceededCbk, RingovaCallTransferSucceededCbk)                 \
    X(25, SetCallTransferFailureCbk, RingovaCallTransferFailureCbk)                     \
    X(26, SetCallRecvAudioCbk, RingovaCallRecvAudioCbk)                                 \
    X(27, SetCallSendAudioCbk, RingovaCallSendAudioCbk)                                 \
    X(28, SetCallRecvDTMFCbk, RingovaCallRecvDTMFCbk)                                   \
    X(29, SetCallCodecChangedCbk, RingovaCallCodecChangedCbk)                           \
    X(30, SetCallFailureCbk, RingovaCallFailureCbk)                                     \
    X(31, SetUnknownCallCbk, RingovaUnknownCallCbk)                                     \
    X(32, SetCallRecvURLCbk, RingovaCallRecvURLCbk)                                     \
    X(33, SetCallRecvTextCbk, RingovaCallRecvTextCbk)                                   \
    X(34, SetCallLeftConference, RingovaCallLeftConferenceCbk)                          \
    X(35, SetAudioDeviceAddedCbk, RingovaAudioDeviceAddedCbk)                           \
    X(36, SetAudioDeviceRemovedCbk, RingovaAudioDeviceRemovedCbk)                       \
    X(37, SetStunNetworkDiscoveredCbk, RingovaStunNetworkDiscoveredCbk)                 \
    X(38, SetStunPortReadyCbk, RingovaStunPortReadyCbk)                                 \
    X(39, SetDebugLogCbk, RingovaDebugLogCbk)                                           \
    X(40, SetGeneralFailureCbk, RingovaGeneralFailureCbk)                               \
    X(41, SetCallAudioLevelsCbk, RingovaCallAudioLevelsCbk)                             \
    X(42, SetAudioInputLevelChangeCbk, RingovaAudioInputLevelChangeCbk)                 \
    X(43, SetAudioOutputLevelChangeCbk, RingovaAudioOutputLevelChangeCbk)               \
    X(44, SetAudioMicBoostChangedCbk, RingovaAudioMicBoostChangedCbk)
