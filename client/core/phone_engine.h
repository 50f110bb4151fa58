#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

class TCorvaneVoipLibrary;
class TEngineEventSink;
class TGlobalPhoneVariables;

// Starts, restarts and stops the engine with the shared settings, and drives its event
// delivery: every 50 ms the poll timer calls PollEvents, which runs the sink's handlers on
// the UI thread. A handler may open a modal dialog; events keep coming while it is open.
// UI thread only; the library, the state and the sink must outlive it.
class TPhoneEngine : public QObject {
    Q_OBJECT
  public:
    static constexpr int kPollIntervalMs = 50;

    TPhoneEngine(const TCorvaneVoipLibrary& library, TGlobalPhoneVariables& vars,
                 TEngineEventSink& sink);
    ~TPhoneEngine() override;

    // Handler, call manager, RTP settings, default devices, callbacks, polling. Throws
    // TStartupError.
    void InitializeEngine();
    // Destroys and creates the call manager with the current SIP and IAX ports. Throws
    // TStartupError("error_callmanager_init_failed").
    void RestartCallManager();
    // Throws TStartupError for the port and the two addresses; the other failures are
    // logged.
    void ApplyRtpSettings();
    // Poll timer off, then the call manager down. Safe to call twice.
    void ShutDownEngine();
    bool Polling() const { return poll_.isActive(); }

    // The IPv4 address RINGOVA_SIP_ADDRESS pins the engine's SIP side to, or 0. Media
    // follows it, so a host bound to loopback never offers another address.
    static uint32_t PinnedAddress();

  private:
    // Polls from the timer of this nesting depth (0: the main loop's).
    void Poll(size_t depth);

    const TCorvaneVoipLibrary& lib_;
    TGlobalPhoneVariables& vars_;
    TEngineEventSink& sink_;
    QTimer poll_;
    // A timer does not fire again while its own timeout still runs, so a modal dialog
    // opened by a handler would stop the events: the timer of the next depth polls
    // during each poll, created on first need.
    std::vector<std::unique_ptr<QTimer>> nestedPolls_;
    bool started_ = false;
};
