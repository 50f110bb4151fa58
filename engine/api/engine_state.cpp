#include "engine_state.h"

#include <array>
#include <utility>

#include "ringova_engine.h"

EngineState::~EngineState() {
    teardown();
}

Result EngineState::init(ApplEventHandler& handler, std::uint16_t sipPort, std::uint16_t iaxPort) {
    if (initialised_) {
        return Result::NotAvailable;
    }
    Result answer = Result::Ok;
    try {
        answer = start(handler, sipPort, iaxPort);
    } catch (...) {
        teardown();
        throw;
    }
    if (answer != Result::Ok) {
        teardown();
        return answer;
    }
    initialised_ = true;
    return Result::Ok;
}

Result EngineState::start(ApplEventHandler& handler, std::uint16_t sipPort, std::uint16_t iaxPort) {
    audio_ = factory_.makeAudioLayer();
    if (audio_) {
        constexpr std::int32_t kNetworkRate = 8000;
        if (const Result started = audio_->start(kNetworkRate); started != Result::Ok) {
            // A layer that did not start has nothing to stop or terminate.
            audio_.reset();
            return started;
        }
        if (const Result opened = audio_->openStreams(); opened != Result::Ok) {
            return opened;
        }
        currentInputDevice_ = deviceIndex(audio_->defaultInputDevice());
        currentOutputDevice_ = deviceIndex(audio_->defaultOutputDevice());
        currentRingDevice_ = currentOutputDevice_;
    }
    sip_ = factory_.makeSipManager(handler, sipPort);
    iax_ = factory_.makeIaxManager(handler);
    levelQueue_ = std::make_shared<ApplEventQueue>(handler);
    if (audio_) {
        audio_->setLevelQueue(levelQueue_);
    }
    conference_ = factory_.makeConferenceManager(sip_.get(), iax_.get(), audio_.get(), levelQueue_);
    if (iax_) {
        // A port IAX cannot bind is reported by the IAX manager as a
        // GeneralFailure event; SIP and the rest of the engine still run.
        iax_->bindPort(iaxPort);
    }
    driver_ = factory_.makeAudioDriver(currentInputDevice_, currentOutputDevice_, handler);
    if (driver_) {
        driver_->start();
    }
    return Result::Ok;
}

Result EngineState::destroy() {
    if (!initialised_) {
        return Result::NotAvailable;
    }
    teardown();
    return Result::Ok;
}

void EngineState::teardown() {
    const std::array<std::shared_ptr<ApplEventQueue>, 4> queues = eventQueues();
    if (driver_) {
        driver_->stop();
        driver_.reset();
    }
    conference_.reset();
    sip_.reset();
    if (iax_) {
        iax_->releaseAll();
        iax_.reset();
    }
    if (audio_) {
        audio_->setLevelQueue(nullptr);
        audio_->stopStreams();
        audio_->terminate();
        audio_.reset();
    }
    levelQueue_.reset();
    // Events of a stopped engine must not reach the client, not even from a
    // poll that is still draining one of these queues further up the stack.
    for (const auto& queue : queues) {
        if (queue) {
            queue->close();
        }
    }
    currentInputDevice_ = kNoDevice;
    currentOutputDevice_ = kNoDevice;
    currentRingDevice_ = kNoDevice;
    initialised_ = false;
}

void EngineState::pollEvents() {
    if (!initialised_) {
        return;
    }
    // Held here so that a callback stopping the engine does not free a queue
    // that is still being drained.
    const std::array<std::shared_ptr<ApplEventQueue>, 4> queues = eventQueues();
    for (const auto& queue : queues) {
        if (queue) {
            queue->dispatch();
        }
    }
}

std::array<std::shared_ptr<ApplEventQueue>, 4> EngineState::eventQueues() const {
    return {sip_ ? sip_->eventQueue() : nullptr, iax_ ? iax_->eventQueue() : nullptr,
            driver_ ? driver_->eventQueue() : nullptr, levelQueue_};
}

std::optional<std::int32_t> EngineState::addUser(std::int32_t technology, const char* userName,
                                                 const char* password, const char* host,
                                                 const char* context, const char* callerId,
                                                 const char* number) {
    if (!initialised_) {
        return std::nullopt;
    }
    const auto text = [](const char* value) { return value != nullptr ? value : ""; };
    const UserParameters parameters{text(userName), text(password), text(host),
                                    text(context),  text(callerId), text(number)};
    switch (technology) {
        case RINGOVA_TECH_SIP:
            if (userName == nullptr || password == nullptr || host == nullptr ||
                context == nullptr || callerId == nullptr || !sip_) {
                return std::nullopt;
            }
            return sip_->addUser(parameters);
        case RINGOVA_TECH_IAX:
            return iax_ ? iax_->addUser(parameters) : std::nullopt;
        default:
            return std::nullopt;
    }
}

void EngineState::addCodec(std::int32_t codec) {
    if (sip_) {
        sip_->addCodec(codec);
    }
    if (iax_) {
        iax_->addCodec(codec);
    }
}

Result EngineState::clearCodecList() {
    if (sip_) {
        sip_->clearCodecList();
    }
    if (iax_) {
        iax_->clearCodecList();
    }
    return Result::NotAvailable;
}
