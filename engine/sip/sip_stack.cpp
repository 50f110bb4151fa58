#include "sip_stack.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sofia-sip/nta_tag.h>
#include <sofia-sip/nua_tag.h>
#include <sofia-sip/sip_tag.h>
#include <sofia-sip/su.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "engine_log.h"

namespace {

using Clock = std::chrono::steady_clock;

// Only the shut-down's wait for the stack's answer.
constexpr su_duration_t kMaxWaitMs = 50;
constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr auto kIdlePollInterval = std::chrono::seconds(1);
// nua_shutdown ends registrations and dialogs; a peer that never answers
// must not hold the engine's shut-down for its full transaction timers.
constexpr auto kShutdownLimit = std::chrono::seconds(5);

// The error a UDP bind to the address and port meets right now (0: none):
// EADDRINUSE when someone holds the port, others when the address itself
// is unusable.
int BindError(const in_addr& address, std::uint16_t port) {
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return errno;
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr = address;
    where.sin_port = htons(port);
    const int result = ::bind(probe, reinterpret_cast<sockaddr*>(&where), sizeof where);
    const int error = result == 0 ? 0 : errno;
    ::close(probe);
    return error;
}

}  // namespace

SipStack::SipStack(Listener& listener) : listener_(listener) {}

SipStack::~SipStack() {
    Stop();
    for (const int fd : socketFds_) ::close(fd);
}

int SipStack::DuplicateSocket() const {
    return socketFds_.empty() ? -1 : ::fcntl(socketFds_.front(), F_DUPFD_CLOEXEC, 0);
}

void SipStack::WatchSocket(const in_addr& address, std::uint16_t port) {
    // The stack does not hand out its sockets: they are the UDP sockets of
    // this process bound to the transport's port (one per interface address
    // when the transport has them all). Found first and copied afterwards:
    // a copy made during the scan would be found again, and copied again.
    std::vector<std::pair<int, bool>> found;  // with whether it is on loopback
    for (int fd = 0; fd < 4096; ++fd) {
        int type = 0;
        socklen_t typeSize = sizeof type;
        sockaddr_in bound{};
        socklen_t boundSize = sizeof bound;
        if (fd == wakeFd_ || ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 ||
            type != SOCK_DGRAM ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundSize) != 0 ||
            bound.sin_family != AF_INET || bound.sin_port != htons(port) ||
            (address.s_addr != INADDR_ANY && bound.sin_addr.s_addr != address.s_addr)) {
            continue;
        }
        // Requests to a STUN server leave from an outside address, not
        // from loopback.
        found.push_back({fd, (ntohl(bound.sin_addr.s_addr) >> 24) == 127});
    }
    for (const auto [fd, loopback] : found) {
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0) continue;
        socketFds_.insert(loopback ? socketFds_.end() : socketFds_.begin(), own);
    }
    // Registered after the stack's own watches, so that the poll reports
    // these first; a STUN answer the stack happens to read first is lost like
    // any datagram, and the request goes again. No priority: with one, the
    // stack stopped answering after a burst of INVITEs.
    socketWaits_.reserve(socketFds_.size());
    for (const int fd : socketFds_) {
        su_wait_t wait{};
        if (su_wait_create(&wait, fd, SU_WAIT_IN) != 0) continue;
        socketWaits_.push_back(wait);
        if (su_root_register(root_, &socketWaits_.back(), OnSocketReadable, this, 0) < 0) {
            socketWaits_.pop_back();
        }
    }
    if (socketWaits_.empty())
        EngineLog::Write("sip: STUN answers on the SIP port cannot be read\n");
}

int SipStack::OnSocketReadable(su_root_magic_t*, su_wait_t* wait, su_wakeup_arg_t* argument) {
    auto* self = static_cast<SipStack*>(argument);
    const int fd = wait->fd;
    constexpr int kReadsPerWake = 64;
    std::array<std::uint8_t, 2048> buffer{};
    for (int read = 0; read < kReadsPerWake; ++read) {
        // SIP is text; a STUN message begins with a zero bit pair and a
        // type byte of 0 or 1. Anything else stays for the stack.
        if (::recv(fd, buffer.data(), 1, MSG_PEEK | MSG_DONTWAIT) != 1 || buffer[0] > 1) {
            break;
        }
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t size = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                                        reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (size < 0) break;
        if (static_cast<std::size_t>(size) <= buffer.size() && from.sin_family == AF_INET) {
            self->listener_.OnStunDatagram(
                std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(size)), from);
        }
    }
    return 0;
}

SipStack::StartResult SipStack::Start(const Settings& settings) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        return {false, 0, FailureCategory::Stack, std::string("eventfd: ") + std::strerror(errno)};
    }
    thread_ = std::thread(&SipStack::Run, this, settings);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return startReported_; });
    StartResult result = startResult_;
    lock.unlock();
    if (!result.started) Stop();
    return result;
}

void SipStack::Post(Command command) {
    {
        std::lock_guard lock(mutex_);
        if (!accepting_) return;
        commands_.push_back(std::move(command));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
}

void SipStack::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        accepting_ = false;
    }
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    if (wakeFd_ >= 0) ::close(wakeFd_);
    wakeFd_ = -1;
}

void SipStack::Report(StartResult result) {
    std::lock_guard lock(mutex_);
    startResult_ = std::move(result);
    startReported_ = true;
    accepting_ = startResult_.started && !stopping_;
    changed_.notify_all();
}

void SipStack::Run(Settings settings) {
    su_init();
    root_ = su_root_create(nullptr);
    if (!root_) {
        Report({false, 0, FailureCategory::Stack, "su_root_create failed"});
        su_deinit();
        return;
    }
    // The NUA's task then runs inside this thread's root instead of a thread
    // of its own.
    su_root_threading(root_, 0);
    if (su_wait_create(&wakeWait_, wakeFd_, SU_WAIT_IN) != 0 ||
        su_root_register(root_, &wakeWait_, OnWake, this, 0) < 0) {
        Report({false, 0, FailureCategory::Stack, "cannot watch the command queue"});
    } else if (CreateStack(settings)) {
        auto nextPoll = Clock::now() + kPollInterval;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
            }
            // The root shortens the wait to the stack's own next timer.
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(nextPoll - Clock::now()).count();
            su_root_step(root_, static_cast<su_duration_t>(std::max<decltype(wait)>(wait, 0)));
            if (Clock::now() >= nextPoll) {
                nextPoll =
                    Clock::now() + (listener_.OnPoll() ? std::chrono::milliseconds(kPollInterval)
                                                       : kIdlePollInterval);
            }
        }
        RunCommands();
        ShutDown();
    }
    for (auto& wait : socketWaits_) su_root_unregister(root_, &wait, OnSocketReadable, this);
    su_root_unregister(root_, &wakeWait_, OnWake, this);
    su_root_destroy(root_);
    root_ = nullptr;
    su_deinit();
}

bool SipStack::CreateStack(const Settings& settings) {
    in_addr address{};
    if (::inet_pton(AF_INET, settings.bindAddress.c_str(), &address) != 1) {
        Report({false, 0, FailureCategory::Parse, "not an IPv4 address: " + settings.bindAddress});
        return false;
    }
    const unsigned first = settings.requestedPort == 0 ? 5060 : settings.requestedPort;
    for (unsigned port = first; port <= 65535; ++port) {
        const std::string url =
            "sip:" + settings.bindAddress + ":" + std::to_string(port) + ";transport=udp";
        // Tried first because a failing nua_create leaks its allocations and
        // does not say why it failed.
        if (const int error = BindError(address, static_cast<std::uint16_t>(port)); error != 0) {
            if (error == EADDRINUSE) continue;
            Report({false, 0, FailureCategory::Transport,
                    "cannot bind " + url + ": " + std::strerror(error)});
            return false;
        }
        nua_ = nua_create(
            root_, OnNuaCallback, reinterpret_cast<nua_magic_t*>(this), NUTAG_URL(url.c_str()),
            SIPTAG_USER_AGENT_STR(settings.userAgent.c_str()), SIPTAG_ALLOW_STR(kAllowOutsideCalls),
            SIPTAG_ACCEPT_STR("application/sdp, application/pidf+xml, "
                              "message/sipfrag, text/plain"),
            // The engine writes and negotiates its SDP itself.
            NUTAG_MEDIA_ENABLE(0), NUTAG_AUTOALERT(0), NUTAG_AUTOANSWER(0), NUTAG_ENABLEMESSAGE(1),
            // The engine answers these itself.
            NUTAG_APPL_METHOD("REFER"), NUTAG_APPL_METHOD("OPTIONS"),
            // Registering must not send test OPTIONS to our own
            // contact through the registrar.
            NUTAG_OUTBOUND("no-validate"), NTATAG_SIP_T1(settings.t1Milliseconds),
            NTATAG_SIP_T1X64(64 * settings.t1Milliseconds), TAG_END());
        if (nua_) {
            EngineLog::Write("sip: UDP transport on %s:%u\n", settings.bindAddress.c_str(), port);
            WatchSocket(address, static_cast<std::uint16_t>(port));
            Report({true, static_cast<std::uint16_t>(port), FailureCategory::Other, ""});
            return true;
        }
        // Someone took the port between the probe and the stack's bind.
        if (BindError(address, static_cast<std::uint16_t>(port)) == EADDRINUSE) continue;
        Report({false, 0, FailureCategory::Stack, "cannot create the SIP stack on " + url});
        return false;
    }
    Report({false, 0, FailureCategory::Transport,
            "no free UDP port from " + std::to_string(first) + " up"});
    return false;
}

void SipStack::RunCommands() {
    for (;;) {
        Command command;
        {
            std::lock_guard lock(mutex_);
            if (commands_.empty()) return;
            command = std::move(commands_.front());
            commands_.pop_front();
        }
        command(nua_);
    }
}

void SipStack::ShutDown() {
    nua_shutdown(nua_);
    const auto deadline = Clock::now() + kShutdownLimit;
    while (!shutdownDone_ && Clock::now() < deadline) su_root_step(root_, kMaxWaitMs);
    if (!shutdownDone_) {
        EngineLog::Write("sip: stack shut down before its transactions ended\n");
    }
    nua_destroy(nua_);
    nua_ = nullptr;
}

int SipStack::OnWake(su_root_magic_t*, su_wait_t*, su_wakeup_arg_t* argument) {
    auto* self = static_cast<SipStack*>(argument);
    std::uint64_t count = 0;
    [[maybe_unused]] auto read = ::read(self->wakeFd_, &count, sizeof count);
    self->RunCommands();
    return 0;
}

void SipStack::OnNuaCallback(nua_event_t event, int status, char const* phrase, nua_t* nua,
                             nua_magic_t* magic, nua_handle_t* handle, nua_hmagic_t* handleMagic,
                             sip_t const* sip, tagi_t tags[]) {
    auto* self = reinterpret_cast<SipStack*>(magic);
    if (event == nua_r_shutdown) {
        if (status >= 200) self->shutdownDone_ = true;
        return;
    }
    self->listener_.OnNuaEvent(nua, event, status, phrase, handle, handleMagic, sip, tags);
}
