#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/result.h"

class ApplEventQueue;
class Call;

// What AddUser hands to a technology. Every text is present (empty when the
// caller passed none); the engine has already checked the ones the
// technology requires.
struct UserParameters {
    std::string userName;
    std::string password;
    std::string host;
    std::string context;
    std::string callerId;
    std::string number;
};

// The face of a signalling manager (SIP or IAX) to the exports. The engine
// offers a user or call id to the SIP manager first and, when it answers
// NotAvailable (an id it does not hold), to the IAX manager; so every
// operation on an id the manager does not hold must answer NotAvailable and
// change nothing.
//
// Called on the client thread; a manager guards its registries against its
// own signalling thread.
class CallManager {
  public:
    virtual ~CallManager() = default;

    // The queue its threads post to; shared so a dispatch in progress keeps
    // it alive.
    virtual std::shared_ptr<ApplEventQueue> eventQueue() = 0;

    // The new user id, or none when the user could not be made.
    virtual std::optional<std::int32_t> addUser(const UserParameters& parameters) = 0;
    virtual Result removeUser(std::int32_t userId) = 0;
    virtual Result registerUser(std::int32_t userId) = 0;
    virtual Result unregisterUser(std::int32_t userId) = 0;
    virtual Result addUserCodec(std::int32_t userId, std::int32_t codec) = 0;
    virtual Result clearUserCodecList(std::int32_t userId) = 0;
    virtual Result setUserEchoCancellation(std::int32_t userId, bool enabled) = 0;

    // Answers Ok and writes the new call id, or the failure.
    virtual Result callCreate(std::int32_t userId, const char* destination,
                              std::int32_t* callId) = 0;
    virtual Result callRinging(std::int32_t callId) = 0;
    virtual Result callAccept(std::int32_t callId) = 0;
    virtual Result callReject(std::int32_t callId) = 0;
    virtual Result callHold(std::int32_t callId) = 0;
    virtual Result callUnhold(std::int32_t callId) = 0;
    virtual Result callHangup(std::int32_t callId) = 0;
    virtual Result callSendDtmf(std::int32_t callId, std::int32_t digit) = 0;
    virtual Result unattendedTransfer(std::int32_t callId, const char* target) = 0;
    virtual Result attendedTransfer(std::int32_t callId, std::int32_t secondCallId) = 0;
    virtual Result callOpenFile(std::int32_t callId, const char* fileName, std::int32_t mode) = 0;
    virtual Result callStartRecord(std::int32_t callId) = 0;
    virtual Result callStopRecord(std::int32_t callId) = 0;
    virtual Result callCloseFile(std::int32_t callId) = 0;

    // Runs op on the call under the call's own lock (no registry lock held)
    // and answers its result; NotAvailable when the manager holds no such call. For
    // the conference manager, which joins calls of every technology alike.
    virtual Result withCall(std::int32_t callId, const std::function<Result(Call&)>& op) = 0;

    // The global codec list used when a user has none of its own.
    virtual void addCodec(std::int32_t codec) = 0;
    virtual void clearCodecList() = 0;
};
