#pragma once

#include <netinet/in.h>
#include <sofia-sip/nua.h>
#include <sofia-sip/su_wait.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

// One sofia-sip NUA stack and the SIP thread that drives it. The su_root and
// the NUA live on that thread alone: the thread creates them, sleeps in the
// root until a socket, a command, the stack's next timer or the listener's
// next poll is due, and destroys them. Other threads reach the stack
// only through Post, whose commands run on the SIP thread in posting order
// (woken through an eventfd registered in the root).
class SipStack {
  public:
    // Receives everything the SIP thread produces. Called on the SIP thread.
    class Listener {
      public:
        virtual ~Listener() = default;
        virtual void OnNuaEvent(nua_t* nua, nua_event_t event, int status, char const* phrase,
                                nua_handle_t* handle, nua_hmagic_t* handleMagic, sip_t const* sip,
                                tagi_t tags[]) = 0;
        // The STUN servers' poll: at least 100 ms after the previous call
        // while that answered true (servers to run), else a second after it,
        // so that an idle phone does not wake ten times a second.
        virtual bool OnPoll() = 0;
        // A STUN datagram (an answer to a request sent from the SIP socket)
        // taken off the socket before the stack, which would drop it, reads it.
        virtual void OnStunDatagram(std::span<const std::uint8_t> datagram,
                                    const sockaddr_in& from) = 0;
    };

    // What the engine accepts: outside its calls, and inside one (where a
    // REFER transfers the call; outside, it would let a stranger make the
    // phone dial).
    static constexpr const char* kAllowOutsideCalls =
        "INVITE, ACK, BYE, CANCEL, OPTIONS, PRACK, MESSAGE, SUBSCRIBE, NOTIFY, UPDATE";
    static constexpr const char* kAllowInCalls =
        "INVITE, ACK, BYE, CANCEL, OPTIONS, PRACK, MESSAGE, SUBSCRIBE, NOTIFY, REFER, UPDATE";

    struct Settings {
        std::string bindAddress = "0.0.0.0";  // IPv4 address of the UDP transport
        std::uint16_t requestedPort = 5060;   // raised until a bind succeeds
        std::string userAgent = "Ringova";
        // SIP timer T1 (RFC 3261); transactions time out after 64 * T1.
        // Tests shorten it so that their timeouts come in seconds.
        std::uint32_t t1Milliseconds = 500;
    };

    // Why a start failed, in the engine's failure categories.
    enum class FailureCategory { Transport = 0, Parse = 1, Stack = 2, Other = 3 };

    struct StartResult {
        bool started = false;
        std::uint16_t port = 0;
        FailureCategory category = FailureCategory::Other;
        std::string description;
    };

    using Command = std::function<void(nua_t*)>;

    explicit SipStack(Listener& listener);
    ~SipStack();  // stops the thread if Stop was not called
    SipStack(const SipStack&) = delete;
    SipStack& operator=(const SipStack&) = delete;

    // Starts the SIP thread and waits until the stack is bound or has failed.
    // Client thread, once.
    StartResult Start(const Settings& settings);

    // A new descriptor of the SIP transport's socket (the caller closes it),
    // for sending from the SIP port; -1 when the stack did not start. Any
    // thread after Start.
    int DuplicateSocket() const;

    // Queues a command for the SIP thread. Any thread. Commands posted after
    // Stop are dropped.
    void Post(Command command);

    // Shuts the NUA down (waiting a few seconds at most for its transactions)
    // and joins the thread. Client thread.
    void Stop();

  private:
    void Run(Settings settings);
    bool CreateStack(const Settings& settings);
    void RunCommands();
    void ShutDown();
    void Report(StartResult result);

    // Watches the transport's socket ahead of the stack for STUN datagrams.
    void WatchSocket(const in_addr& address, std::uint16_t port);
    static int OnWake(su_root_magic_t* rootMagic, su_wait_t* wait, su_wakeup_arg_t* argument);
    static int OnSocketReadable(su_root_magic_t* rootMagic, su_wait_t* wait,
                                su_wakeup_arg_t* argument);
    static void OnNuaCallback(nua_event_t event, int status, char const* phrase, nua_t* nua,
                              nua_magic_t* magic, nua_handle_t* handle, nua_hmagic_t* handleMagic,
                              sip_t const* sip, tagi_t tags[]);

    Listener& listener_;
    std::thread thread_;
    int wakeFd_ = -1;
    // A descriptor of the transport's socket of our own; set on the SIP
    // thread before Start returns, closed with the object.
    // Descriptors of our own of the transport's sockets (one per interface
    // when bound to all of them), the one requests leave from first; set on
    // the SIP thread before Start returns, closed with the object.
    std::vector<int> socketFds_;

    std::mutex mutex_;  // guards everything below
    std::condition_variable changed_;
    std::deque<Command> commands_;
    bool stopping_ = false;
    bool accepting_ = false;
    bool startReported_ = false;
    StartResult startResult_;

    // SIP thread only.
    su_root_t* root_ = nullptr;
    nua_t* nua_ = nullptr;
    bool shutdownDone_ = false;
    su_wait_t wakeWait_{};
    std::vector<su_wait_t> socketWaits_;
};
