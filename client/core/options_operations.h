#pragma once

// What applying the options asks of the rest of the client beyond the shared state and
// its subsystems: the engine's start-up steps, the main window and the configuration
// file. UI thread only.
class TOptionsOperations {
  public:
    virtual ~TOptionsOperations() = default;

    // Stops the call manager and starts it again on the ports in the settings; the
    // engine then knows no user, STUN server or sound of before. False when it failed
    // (the user was told).
    virtual bool RestartCallManager() = 0;
    virtual void ApplyRtpSettings() = 0;
    // The input and output levels from the settings.
    virtual void ApplyLevels() = 0;
    virtual void ApplyAlwaysOnTop() = 0;
    virtual void ApplyStartWithSession() = 0;
    // The main window's account list and register button.
    virtual void RefreshAccounts() = 0;
    virtual bool SaveConfiguration() = 0;
};
