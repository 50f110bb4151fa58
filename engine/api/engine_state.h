#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "appl_event_queue.h"
#include "engine_factory.h"
#include "stun_server_list.h"

// The engine's process-wide state between InitCallManager and
// DestroyCallManager: the managers, the device driver, the queue of global
// audio levels and the selected devices. It routes user and call operations
// to the manager that holds the id and drains the queues for PollEvents.
//
// Not locked: every method runs on the client thread, and start-up and
// shut-down must not race with other exports.
class EngineState {
  public:
    static constexpr std::uint8_t kNoDevice = 255;

    explicit EngineState(EngineFactory& factory) : factory_(factory) {}
    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;
    ~EngineState();

    // NotAvailable when already started; otherwise runs the start-up steps
    // and answers the audio layer's result, staying stopped unless it is Ok.
    Result init(ApplEventHandler& handler, std::uint16_t sipPort, std::uint16_t iaxPort);
    // NotAvailable when not started; otherwise shuts everything down.
    Result destroy();
    bool initialised() const { return initialised_; }

    // Drains the SIP, IAX, device-driver and level queues, in that order.
    // Callbacks may poll again or even stop the engine meanwhile.
    void pollEvents();

    // The new user id, or none (stopped, technology other than 0 or 1, a text
    // the technology requires missing, or no manager for it).
    std::optional<std::int32_t> addUser(std::int32_t technology, const char* userName,
                                        const char* password, const char* host, const char* context,
                                        const char* callerId, const char* number);

    // Offers an operation on a user or call id to the SIP manager, then, when
    // it does not hold the id (NotAvailable), to the IAX manager; NotAvailable
    // while stopped.
    template <typename Operation>
    Result route(Operation&& operation) {
        if (!initialised_) {
            return Result::NotAvailable;
        }
        Result answer = sip_ ? operation(static_cast<CallManager&>(*sip_)) : Result::NotAvailable;
        if (answer == Result::NotAvailable && iax_) {
            answer = operation(static_cast<CallManager&>(*iax_));
        }
        return answer;
    }

    void addCodec(std::int32_t codec);
    // Always NotAvailable, as callers have always been told.
    Result clearCodecList();

    SipManager* sipManager() const { return sip_.get(); }
    IaxManager* iaxManager() const { return iax_.get(); }
    ConferenceService* conferenceManager() const { return conference_.get(); }
    AudioLayer* audioLayer() const { return audio_.get(); }
    AudioDriver* audioDriver() const { return driver_.get(); }
    // The STUN servers, null while stopped or without a SIP manager.
    StunServerList* stunServers() const { return sip_ ? sip_->stunServers() : nullptr; }
    // The queue for the global audio levels, null while stopped.
    std::shared_ptr<ApplEventQueue> levelQueue() const { return levelQueue_; }

    // 255 while stopped or when no device is selected.
    std::int32_t currentInputDevice() const { return reportedDevice(currentInputDevice_); }
    std::int32_t currentOutputDevice() const { return reportedDevice(currentOutputDevice_); }
    std::int32_t currentRingDevice() const { return reportedDevice(currentRingDevice_); }
    // The selection after a device export succeeded.
    void setCurrentInputDevice(std::int32_t device) { currentInputDevice_ = deviceIndex(device); }
    void setCurrentOutputDevice(std::int32_t device) { currentOutputDevice_ = deviceIndex(device); }
    void setCurrentRingDevice(std::int32_t device) { currentRingDevice_ = deviceIndex(device); }

  private:
    Result start(ApplEventHandler& handler, std::uint16_t sipPort, std::uint16_t iaxPort);
    // Releases whatever exists, in shut-down order.
    void teardown();
    // In polling order: SIP, IAX, device driver, levels; null where absent.
    std::array<std::shared_ptr<ApplEventQueue>, 4> eventQueues() const;
    static std::uint8_t deviceIndex(std::int32_t device) {
        return device >= 0 && device < kNoDevice ? static_cast<std::uint8_t>(device) : kNoDevice;
    }
    std::int32_t reportedDevice(std::uint8_t device) const {
        return initialised_ ? device : kNoDevice;
    }

    EngineFactory& factory_;
    bool initialised_ = false;
    std::unique_ptr<AudioLayer> audio_;
    std::unique_ptr<SipManager> sip_;
    std::unique_ptr<IaxManager> iax_;
    std::shared_ptr<ApplEventQueue> levelQueue_;
    std::unique_ptr<ConferenceService> conference_;
    std::unique_ptr<AudioDriver> driver_;
    std::uint8_t currentInputDevice_ = kNoDevice;
    std::uint8_t currentOutputDevice_ = kNoDevice;
    std::uint8_t currentRingDevice_ = kNoDevice;
};
