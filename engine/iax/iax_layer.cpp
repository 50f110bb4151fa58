#include "iax_layer.h"

#include <algorithm>
#include <array>

#include "iax_protocol.h"

namespace Iax {

namespace {
constexpr int kDatagramsPerRound = 64;
}

Layer::Layer(Clock& clock) : clock_(clock) {}

Layer::~Layer() {
    Shutdown();
}

std::optional<std::uint16_t> Layer::Init(std::uint16_t preferredPort, in_addr address) {
    Shutdown();
    const auto bound = socket_.Open(preferredPort == 0 ? kDefaultPort : preferredPort, address);
    port_ = bound ? *bound : -1;
    return bound;
}

void Layer::Shutdown() {
    events_.clear();
    for (const auto& session : sessions_) scheduler_.CancelOwner(session->CallNumber());
    sessions_.clear();
    socket_.Close();
    port_ = -1;
}

Session* Layer::NewSession() {
    const std::uint16_t number = callNumbers_.Next([this](std::uint16_t candidate) {
        return std::any_of(sessions_.begin(), sessions_.end(), [candidate](const auto& session) {
            return session->CallNumber() == candidate;
        });
    });
    if (number == 0) return nullptr;
    sessions_.push_front(std::make_unique<Session>(number));
    return sessions_.front().get();
}

bool Layer::Owns(const Session* session) const {
    return session && std::any_of(sessions_.begin(), sessions_.end(), [session](const auto& owned) {
               return owned.get() == session && !owned->closing;
           });
}

bool Layer::Exists(const Session* session) const {
    return std::any_of(sessions_.begin(), sessions_.end(),
                       [session](const auto& owned) { return owned.get() == session; });
}

bool Layer::HasPeer(const Session* session) const {
    return Owns(session) && session->peer.sin_family == AF_INET;
}

void Layer::DestroySession(Session* session) {
    if (!Owns(session)) return;
    CancelPending(*session, true, false);
    std::erase_if(events_, [session](const auto& event) { return event->session == session; });
    session->applicationData = nullptr;
    session->closing = true;
    if (session->pending.empty()) Free(session);
}

void Layer::Free(Session* session) {
    scheduler_.CancelOwner(session->CallNumber());
    std::erase_if(events_, [session](const auto& event) { return event->session == session; });
    for (const auto& other : sessions_) {
        if (other->transferPartner == session) other->transferPartner = nullptr;
    }
    sessions_.remove_if([session](const auto& owned) { return owned.get() == session; });
}

void Layer::Drop() {
    ++dropped_;
}

std::unique_ptr<Event> Layer::MakeEvent(EventType type, Session& session) {
    auto event = std::make_unique<Event>();
    event->type = type;
    event->session = &session;
    return event;
}

void Layer::Queue(std::unique_ptr<Event> event) {
    events_.push_back(std::move(event));
}

void Layer::RunDue() {
    while (auto action = scheduler_.TakeDue(clock_.NowUs())) (*action)();
}

void Layer::ReadDatagrams() {
    if (!socket_.IsOpen()) return;
    std::array<std::uint8_t, kMaxDatagramBytes + 1> buffer;
    sockaddr_in from{};
    // Bounded, so that a flood cannot keep the scheduler from running.
    for (int read = 0; read < kDatagramsPerRound && events_.empty(); ++read) {
        const long length = socket_.Receive(buffer, from);
        if (length < 0) return;
        if (static_cast<std::size_t>(length) > kMaxDatagramBytes) {
            Drop();
            continue;
        }
        HandleDatagram({buffer.data(), static_cast<std::size_t>(length)}, from);
    }
}

int Layer::IdleMs() {
    if (!events_.empty()) return 0;
    const auto due = scheduler_.NextDue();
    if (!due) return -1;
    const std::uint64_t now = clock_.NowUs();
    const std::uint64_t waitUs = *due > now ? *due - now : 0;
    constexpr std::uint64_t kLongest = 60'000;
    return static_cast<int>(std::min<std::uint64_t>((waitUs + 999) / 1000, kLongest));
}

std::unique_ptr<Event> Layer::GetEvent(bool block) {
    RunDue();
    if (events_.empty() && block && socket_.IsOpen()) {
        const int idleMs = IdleMs();
        socket_.Wait(idleMs < 0 ? 1000 : std::min(idleMs, 1000));
        RunDue();
    }
    ReadDatagrams();
    if (events_.empty()) return nullptr;
    auto event = std::move(events_.front());
    events_.pop_front();
    return event;
}

}  // namespace Iax
