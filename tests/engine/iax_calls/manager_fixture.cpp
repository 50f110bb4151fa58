#include "manager_fixture.h"

#include <stdexcept>
#include <thread>

namespace IaxCallsTest {

ManagerFixture::ManagerFixture(std::uint16_t enginePort) {
    IaxCallManager::Settings settings;
    settings.audio = &audio_;
    settings.bindAddress = "127.0.0.1";
    manager_ = std::make_unique<IaxCallManager>(handler_, settings);
    if (manager_->bindPort(enginePort) != Result::Ok) throw std::runtime_error("no IAX2 port");
}

ManagerFixture::~ManagerFixture() {
    manager_->releaseAll();
}

std::string ManagerFixture::PeerHost() const {
    return "127.0.0.1:" + std::to_string(peer_.Port());
}

std::int32_t ManagerFixture::AddUser(const std::string& password) {
    const std::int32_t user =
        manager_->addUser({"alice", password, PeerHost(), "", "Alice", "100"}).value_or(-1);
    manager_->addUserCodec(user, 0);
    manager_->addUserCodec(user, 1);
    return user;
}

void ManagerFixture::Step() {
    manager_->eventQueue()->dispatch();
    peer_.Pump();
    for (IaxTest::LayerEndpoint* other : others_) other->Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::optional<RecordingHandler::Record> ManagerFixture::WaitFor(const std::string& operation,
                                                                std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        manager_->eventQueue()->dispatch();
        const auto& records = handler_.records();
        for (; consumed_ < records.size(); ++consumed_) {
            if (records[consumed_].operation == operation) return records[consumed_++];
        }
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        Step();
    }
}

std::unique_ptr<Iax::Event> ManagerFixture::PeerWaitFor(Iax::EventType type,
                                                        std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (auto event = peer_.WaitFor(type, std::chrono::milliseconds(0))) return event;
        if (std::chrono::steady_clock::now() >= end) return nullptr;
        Step();
    }
}

void ManagerFixture::Idle(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) Step();
}

}  // namespace IaxCallsTest
