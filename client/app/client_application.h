#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "corvane_voip_library.h"

class TCallCompanions;
class TCallControl;
class TCommandLine;
class TDataWindows;
class TCallEventHandlers;
class TClientOptionsOperations;
class TConfigurationFile;
class TEnginePasswordCipher;
class TLogF;
class TMessageBoxF;
class TNetworkChangeMonitor;
class TPhoneEngine;
class TPhoneLines;
class TPowerEvents;
class TReregistrationScheduler;
class TRingovaCallInfoF;
class TRingovaMainF;
class TSkinnedPhoneVariables;
class TTreeViewOptionsF;
class TUpdateCheck;

// The running client: its windows, the bound engine and the start-up and exit sequences
// that join them. UI thread only.
class TClientApplication : public QObject {
    Q_OBJECT
  public:
    // Shows a message to the user: caption and text, OK only.
    using MessageSink = std::function<void(const QString& caption, const QString& text)>;

    struct Options {
        QString DataDir;                // the prepared data directory
        QStringList LibraryCandidates;  // where the engine is looked for, in order
        QStringList Parameters;         // the command line after the program name
        // Fatal errors; the default is the platform's critical box.
        MessageSink ShowFatal;
        // Other errors; the default is the skinned message box.
        MessageSink ShowError;
        // After a wake-up or a network change, accounts register again once things have
        // settled, and never more often than the minimum interval.
        int ReregisterSettleMs = 2000;
        int ReregisterMinIntervalMs = 30000;
        // Where incoming-call notifications go; empty: the session bus.
        QString NotificationBus{};
        // Yes/no questions (account file import); the default is the skinned message box.
        std::function<bool(const QString& caption, const QString& text)> AskYesNo = nullptr;
    };

    explicit TClientApplication(Options options);
    ~TClientApplication() override;

    // Builds the shared state and the windows, binds and starts the engine, reads the
    // configuration and applies it. False after the one fatal box was shown: the program
    // must end without saving anything.
    bool StartClient();
    // The tray menu's Exit: saves the configuration (a failure is shown) and ends the
    // event loop; ignored while a modal dialog is open.
    void Exit();
    // A parameter handed over by a second start.
    void HandleParameter(const QString& parameter);
    // Registered accounts register again after each wake-up and network change.
    void WatchPower(TPowerEvents& power);
    void WatchNetwork(TNetworkChangeMonitor& network);

    TSkinnedPhoneVariables& Vars() const { return *vars_; }
    TRingovaMainF& MainWindow() const { return *main_; }
    TPhoneLines& Lines() const { return *lines_; }
    TLogF& LogWindow() const { return *log_; }
    TDataWindows& DataWindows() const { return *dataWindows_; }
    TCallControl& CallControl() const { return *calls_; }
    const TCorvaneVoipLibrary& Library() const { return library_; }
    TCallCompanions& Companions() const { return *companions_; }
    // The options dialog, created on first use and kept.
    TTreeViewOptionsF& OptionsDialog();
    void OpenOptions();
    // Switches forwarding and auto answer off when either is on; otherwise asks for the
    // rule in the forwarding dialog and switches it on.
    void ToggleForwarding();
    QString ConfigurationPath() const;

  signals:
    void ParameterHandled(const QString& parameter);

  private:
    void Start();
    void BindEngine();
    void LoadConfiguration();
    void ApplySettings();
    void ApplyCodecs();
    void ShowError(const QString& caption, const QString& text);
    void OfferNewVersion();

    Options options_;
    TCorvaneVoipLibrary library_;
    std::unique_ptr<TSkinnedPhoneVariables> vars_;
    std::unique_ptr<TRingovaMainF> main_;
    std::unique_ptr<TMessageBoxF> messageBox_;
    std::unique_ptr<TLogF> log_;
    std::unique_ptr<TEnginePasswordCipher> cipher_;
    std::unique_ptr<TConfigurationFile> accountReader_;
    std::unique_ptr<TPhoneLines> lines_;
    std::unique_ptr<TCallEventHandlers> handlers_;
    std::unique_ptr<TPhoneEngine> engine_;
    std::unique_ptr<TReregistrationScheduler> reregistration_;
    TCallCompanions* companions_ = nullptr;
    std::unique_ptr<TClientOptionsOperations> optionsOperations_;
    std::unique_ptr<TTreeViewOptionsF> optionsDialog_;
    std::unique_ptr<TUpdateCheck> updates_;
    std::unique_ptr<TRingovaCallInfoF> callInfo_;
    std::unique_ptr<TCommandLine> commandLine_;
    TCallControl* calls_ = nullptr;
    TDataWindows* dataWindows_ = nullptr;
    // What the parameters asked for before the lines and windows existed.
    QStringList pendingDials_;
    QString pendingImport_;
    bool pendingImportAsks_ = false;
};
