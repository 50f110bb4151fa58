#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "call.h"
#include "iax_api.h"

class AudioLayer;
class IaxCallMediaStream;

// One IAX2 call: its protocol session, the formats it may use and its
// media. Lives in the manager's calls registry and is used under its own
// lock (see Call); the session is the protocol layer's and is used under
// the manager's layer lock, taken after the call's.
class IaxCall : public Call {
  public:
    // The DTMF frames' digits by the engine's digit index.
    static constexpr std::string_view kDtmfDigits = "0123456789*#ABCD";

    // How the call's media reaches the device and the network; the
    // manager's, shared by all its calls.
    struct MediaSettings {
        // Null: the media runs on the network without a sound device.
        AudioLayer* audio = nullptr;
        // Sends one voice frame on a session (under the layer lock).
        std::function<void(iax_session* session, std::uint32_t format, const std::uint8_t* data,
                           std::int32_t length, std::int32_t samples)>
            sendVoice;
    };

    IaxCall(std::int32_t callId, std::int32_t userId, User* user, iax_session* session,
            std::shared_ptr<const MediaSettings> media);

    iax_session* session() const { return session_; }

    // A hold asked for before the call was answered, carried out on answer.
    bool holdPending() const { return holdPending_; }
    void setHoldPending(bool pending) { holdPending_ = pending; }

    // The other call of an attended transfer in progress; -1 without one.
    std::int32_t transferPartner() const { return transferPartner_; }
    void setTransferPartner(std::int32_t callId) { transferPartner_ = callId; }

    // A received voice frame for the running media; dropped without it.
    void DeliverVoice(const std::uint8_t* data, std::size_t length, std::uint32_t timestampMs);

  protected:
    std::unique_ptr<CallMediaStream> openMediaStream(std::int32_t codec) override;

  private:
    iax_session* session_;
    std::shared_ptr<const MediaSettings> media_;
    bool holdPending_ = false;
    std::int32_t transferPartner_ = -1;
};
