#include "manager_harness.h"

#include <thread>

ManagerHarness::ManagerHarness(std::uint16_t port, const std::string& address,
                               const HarnessOptions& options) {
    SipCallManager::Settings settings;
    settings.audio = options.audio;
    settings.t1Milliseconds = options.t1Milliseconds;
    settings.mediaKeepAlive = options.mediaKeepAlive;
    settings.bindAddress = address;
    settings.requestedPort = port;
    manager_ = std::make_unique<SipCallManager>(handler_, settings);
    manager_->setRtpAudioPort(rtpBase_);
}

std::optional<RecordingHandler::Record> ManagerHarness::WaitFor(const std::string& operation,
                                                                std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        manager_->eventQueue()->dispatch();
        const auto& records = handler_.records();
        for (; consumed_ < records.size(); ++consumed_) {
            if (records[consumed_].operation == operation) return records[consumed_++];
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<RecordingHandler::Record> ManagerHarness::Received(const std::string& operation) {
    manager_->eventQueue()->dispatch();
    std::vector<RecordingHandler::Record> received;
    for (const auto& record : handler_.records()) {
        if (record.operation == operation) received.push_back(record);
    }
    return received;
}

std::size_t ManagerHarness::CountOver(const std::string& operation,
                                      std::chrono::milliseconds period) {
    std::size_t count = 0;
    while (WaitFor(operation, period)) ++count;
    return count;
}

std::int32_t ManagerHarness::AddUser(const std::string& userName, const std::string& password,
                                     const std::string& proxy, const std::string& domain,
                                     const std::string& callerId) {
    return manager_->addUser({userName, password, proxy, domain, callerId, ""}).value_or(-1);
}

std::int32_t AddLoopbackUser(ManagerHarness& engine, const std::string& name,
                             const std::string& proxy, std::initializer_list<std::int32_t> codecs) {
    engine.manager().setSdpAddress(SipManager::SdpAddress::Origin, 0x7f000001);
    engine.manager().setSdpAddress(SipManager::SdpAddress::Connection, 0x7f000001);
    const auto user = engine.AddUser(name, name + "-secret", proxy, "127.0.0.1");
    for (const std::int32_t codec : codecs) engine.manager().addUserCodec(user, codec);
    return user;
}
