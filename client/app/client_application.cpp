#include "client_application.h"

#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QUrl>
#include <array>

#include "about_form.h"
#include "account_file_import.h"
#include "address_book_form.h"
#include "always_on_top.h"
#include "call_companions.h"
#include "call_control.h"
#include "call_event_handlers.h"
#include "call_info_form.h"
#include "client_options_operations.h"
#include "command_line.h"
#include "companion_dock.h"
#include "configuration_file.h"
#include "configuration_key.h"
#include "cv_bitmap_button.h"
#include "data_windows.h"
#include "engine_password_cipher.h"
#include "forwarding_form.h"
#include "history_form.h"
#include "log_form.h"
#include "messagebox_form.h"
#include "network_change_monitor.h"
#include "phone_engine.h"
#include "phone_lines.h"
#include "power_events.h"
#include "quick_dial_form.h"
#include "reregistration_scheduler.h"
#include "ringova_main_form.h"
#include "skinned_phone_variables.h"
#include "startup_error.h"
#include "treeview_options_form.h"
#include "update_check.h"

namespace {

QString UserName() {
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

QString ComputerName() {
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) return {};
    return QString::fromLocal8Bit(name.data());
}

}  // namespace

TClientApplication::TClientApplication(Options options)
    : options_(std::move(options)),
      reregistration_(std::make_unique<TReregistrationScheduler>(
          [this] {
              if (vars_ != nullptr && engine_ != nullptr) vars_->AccountSystem->ReregisterAll();
          },
          options_.ReregisterSettleMs, options_.ReregisterMinIntervalMs)) {
    if (!options_.ShowFatal) {
        options_.ShowFatal = [](const QString& caption, const QString& text) {
            QMessageBox::critical(nullptr, caption, text);
        };
    }
}

TClientApplication::~TClientApplication() {
    // The engine stops before the windows and the state its handlers reach go away.
    updates_.reset();
    engine_.reset();
}

QString TClientApplication::ConfigurationPath() const {
    return vars_->AppDir + QString::fromLatin1(TConfigurationFile::kFileName);
}

bool TClientApplication::StartClient() {
    bool started = true;
    try {
        Start();
    } catch (const TStartupError& error) {
        QStringList lines;
        if (!error.TextKey.isEmpty())
            lines << (vars_ != nullptr ? vars_->Texts().GetText(error.TextKey) : error.TextKey);
        if (!error.Detail.isEmpty()) lines << error.Detail;
        const QString text = lines.join(QLatin1Char('\n'));
        options_.ShowFatal(QStringLiteral("Fatal error"), text);
        started = false;
    } catch (const std::exception& error) {
        options_.ShowFatal(QStringLiteral("Fatal error"), QString::fromUtf8(error.what()));
        started = false;
    }
    if (main_ != nullptr) main_->Starting = false;
    if (!started) engine_.reset();
    return started;
}

void TClientApplication::Start() {
    // The configuration file and the engine's texts use "." whatever the user's locale.
    QLocale::setDefault(QLocale::c());
    vars_ = std::make_unique<TSkinnedPhoneVariables>(options_.DataDir);
    vars_->UserName = UserName();
    vars_->ComputerName = ComputerName();
    main_ = std::make_unique<TRingovaMainF>(*vars_);
    messageBox_ = std::make_unique<TMessageBoxF>(*vars_, main_.get());
    main_->ApplyMainWindowSkin();
    log_ = std::make_unique<TLogF>(*vars_);
    // The log window's memo replaces whatever display the main skin attached.
    vars_->LogOutputs.SetDisplay(log_->Memo());
    commandLine_ = std::make_unique<TCommandLine>(*vars_);
    connect(commandLine_.get(), &TCommandLine::AccountFileRequested, this,
            [this](const QString& path, bool askFirst) {
                if (dataWindows_ != nullptr) {
                    dataWindows_->RequestImport(path, askFirst);
                } else {
                    pendingImport_ = path;
                    pendingImportAsks_ = askFirst;
                }
            });
    connect(commandLine_.get(), &TCommandLine::DialRequested, this,
            [this](const QString& dialString) {
                if (calls_ == nullptr) {
                    pendingDials_ << dialString;
                    return;
                }
                main_->show();
                main_->raise();
                calls_->DialWithAccount(dialString, nullptr);
            });
    for (const QString& parameter : options_.Parameters) HandleParameter(parameter);

    BindEngine();
    LoadConfiguration();
    lines_ = std::make_unique<TPhoneLines>(library_, *vars_);
    handlers_ = std::make_unique<TCallEventHandlers>(*vars_, library_, *lines_);
    engine_ = std::make_unique<TPhoneEngine>(library_, *vars_, *handlers_);
    engine_->InitializeEngine();
    vars_->AudioSystem->CreateSounds();
    ApplySettings();
    main_->PlaceLinesFromSkin();
    main_->DisableAdvertisedButtons();
    auto* calls = new TCallControl(*main_, *vars_, library_, *lines_);
    calls_ = calls;
    auto* dock = new TCompanionDock(*main_, *vars_);
    dataWindows_ =
        new TDataWindows(*main_, *vars_, *dock, [calls](const QString& number, TAccount* account) {
            calls->DialWithAccount(number, account);
        });
    connect(dataWindows_, &TDataWindows::ErrorMessage, this, &TClientApplication::ShowError);
    dataWindows_->SetImporter(std::make_unique<TAccountFileImport>(
        *vars_, *accountReader_,
        [this](const QString& caption, const QString& text, bool defaultNo) {
            if (options_.AskYesNo) return options_.AskYesNo(caption, text);
            return messageBox_->ShowMessageBox(caption, text, 1, defaultNo) == TMessageBoxF::mrYes;
        },
        [this] {
            main_->show();
            main_->raise();
        }));
    dataWindows_->Load();
    calls->AttachLineButtons();
    calls->ShowVolumes();
    connect(handlers_.get(), &TCallEventHandlers::LevelsChanged, calls, &TCallControl::ShowLevels);
    connect(handlers_.get(), &TCallEventHandlers::PopupRequested, main_.get(), [this] {
        main_->show();
        main_->raise();
    });
    companions_ = new TCallCompanions(
        *vars_, *main_, *lines_, *calls, *dock,
        options_.NotificationBus.isEmpty()
            ? QDBusConnection::sessionBus()
            : QDBusConnection::connectToBus(options_.NotificationBus, options_.NotificationBus));
    TAlwaysOnTop& onTop = companions_->AlwaysOnTop();
    onTop.AddWindow(dataWindows_->History());
    onTop.AddWindow(dataWindows_->AddressBook());
    onTop.AddWindow(dataWindows_->QuickDial());

    connect(main_.get(), &TRingovaMainF::ShowLogRequested, log_.get(), &TLogF::ShowLog);
    connect(main_.get(), &TRingovaMainF::AboutRequested, this, [this] {
        if (QApplication::activeModalWidget() != nullptr) return;
        TAboutF about(*vars_, QString::fromLatin1(library_.GetLibraryVersion()), main_.get());
        about.Execute();
    });
    connect(main_.get(), &TRingovaMainF::ExitRequested, this, &TClientApplication::Exit);
    connect(vars_->AccountSystem.get(), &TAccountSystem::ErrorMessage, this,
            &TClientApplication::ShowError);
    optionsOperations_ = std::make_unique<TClientOptionsOperations>(
        *engine_, library_, *vars_, *lines_, *main_, onTop, cipher_.get(), ConfigurationPath(),
        [this](const QString& caption, const QString& text) { ShowError(caption, text); });
    connect(main_.get(), &TRingovaMainF::OptionsRequested, this, &TClientApplication::OpenOptions);
    if (auto* button =
            vars_->Skin().FindSkinControl<TCvBitmapButton>(QStringLiteral("SkinOptionsB")))
        connect(button, &TCvBitmapButton::Click, this, &TClientApplication::OpenOptions);
    main_->SetOptionsAvailable(true);
    connect(main_.get(), &TRingovaMainF::ForwardingRequested, this,
            &TClientApplication::ToggleForwarding);
    callInfo_ = std::make_unique<TRingovaCallInfoF>(*vars_, *lines_, *main_);
    callInfo_->Attach(main_->LineButtons());
    connect(updates_.get(), &TUpdateCheck::CheckEnded, this, &TClientApplication::OfferNewVersion);
    main_->show();
    if (vars_->StartMinimized) main_->showMinimized();
    if (!pendingImport_.isEmpty())
        dataWindows_->RequestImport(std::exchange(pendingImport_, {}), pendingImportAsks_);
    for (const QString& dialString : std::exchange(pendingDials_, {}))
        calls_->DialWithAccount(dialString, nullptr);
}

void TClientApplication::BindEngine() {
    QString error;
    if (!library_.Load(options_.LibraryCandidates, error)) {
        throw TStartupError("error_library_init_failed", error);
    }
    vars_->AccountSystem->SetEngine(&library_);
    vars_->AudioSystem->SetEngine(&library_);
    vars_->AudioSystem->PcSpeakerBeep = [] { QApplication::beep(); };
    const QByteArray key = TConfigurationKey::LoadOrCreate(vars_->AppPath, library_, error);
    // Without its key the client could neither read nor keep the stored passwords.
    if (key.isEmpty()) throw TStartupError("", error);
    cipher_ = std::make_unique<TEnginePasswordCipher>(library_, key);
    accountReader_ = std::make_unique<TConfigurationFile>(*vars_, cipher_.get());
}

void TClientApplication::LoadConfiguration() {
    TConfigurationFile file(*vars_, cipher_.get());
    const TConfigurationFile::LoadResult result = file.Load(ConfigurationPath());
    if (!result.Found) {
        vars_->ConfigurationMissing = true;
        return;
    }
    if (!result.Error.isEmpty()) {
        ShowError(vars_->Texts().GetText(QStringLiteral("error")),
                  TTextSource::Subst(
                      1, result.Error,
                      vars_->Texts().GetText(QStringLiteral("error_msg_loading_config_file"))));
    }
}

void TClientApplication::ApplySettings() {
    TAccountSystem& accounts = *vars_->AccountSystem;
    if (accounts.SetupDefaultStunServer() == TAccountSystem::StunSetup::AddFailed) {
        throw TStartupError("error_stun_add");
    }
    accounts.CreateEngineUsers();
    accounts.RegisterOnStartup();
    accounts.ChooseStartupDefault();
    main_->SetTopmost(vars_->AlwaysOnTop);
    library_.SetMicBoost(vars_->AudioSystem->MicBoost ? 1 : 0);
    vars_->AudioSystem->ApplyDevices();
    main_->ArrangePanels();
    ApplyCodecs();
    library_.SetAudioInputLevel(vars_->AudioSystem->InputVolume);
    library_.SetAudioOutputLevel(vars_->AudioSystem->OutputVolume);
    updates_ =
        std::make_unique<TUpdateCheck>(*vars_, QString::fromLatin1(library_.GetLibraryVersion()));
    updates_->StartUpdateCheck();
}

TTreeViewOptionsF& TClientApplication::OptionsDialog() {
    if (optionsDialog_ == nullptr) {
        optionsDialog_ =
            std::make_unique<TTreeViewOptionsF>(*vars_, library_, *optionsOperations_, main_.get());
        optionsDialog_->AccountInUse = [this](const TAccount* account) {
            for (int i = 0; i < TPhoneLines::kCount; ++i) {
                const TPhoneLine& line = lines_->Line(i);
                if (line.Account == account && line.State() != lsIdle) return true;
            }
            return false;
        };
    }
    return *optionsDialog_;
}

void TClientApplication::OpenOptions() {
    if (QApplication::activeModalWidget() != nullptr) return;
    OptionsDialog().OpenOptions();
}

void TClientApplication::ToggleForwarding() {
    if (vars_->ForwardingEnabled || vars_->AutoAnswerEnabled) {
        vars_->ForwardingEnabled = false;
        vars_->AutoAnswerEnabled = false;
    } else if (QApplication::activeModalWidget() == nullptr) {
        TForwardingF dialog(*vars_, main_.get());
        if (dialog.ShowForwarding() == TForwardingF::mrOk) {
            const bool forward = vars_->ForwardMode == TForwardingF::kInstantForward ||
                                 vars_->ForwardMode == TForwardingF::kForwardAfter;
            vars_->ForwardingEnabled = forward;
            vars_->AutoAnswerEnabled = !forward;
            TConfigurationFile file(*vars_, cipher_.get());
            if (!file.Save(ConfigurationPath())) {
                ShowError(vars_->Texts().GetText(QStringLiteral("error")),
                          vars_->Texts().GetText(QStringLiteral("error_msg_saving_config_file")));
            }
        }
    }
    main_->ShowForwardingState(vars_->ForwardingEnabled || vars_->AutoAnswerEnabled);
}

void TClientApplication::OfferNewVersion() {
    if (!vars_->CheckForUpdates || !vars_->NewVersionAvailable || messageBox_->isVisible()) return;
    vars_->NewVersionAvailable = false;
    if (messageBox_->ShowMessageBox(vars_->Texts().GetText(QStringLiteral("notice")),
                                    vars_->Texts().GetText(QStringLiteral("main_new_version")),
                                    1) == TMessageBoxF::mrYes)
        QDesktopServices::openUrl(QUrl(vars_->NewVersionUrl));
}

void TClientApplication::ApplyCodecs() {
    vars_->CodecSystem->ApplyCodecs(library_, -1);
}

void TClientApplication::Exit() {
    if (QApplication::activeModalWidget() != nullptr) return;
    main_->Closing = true;
    TConfigurationFile file(*vars_, cipher_.get());
    if (!file.Save(ConfigurationPath())) {
        ShowError(vars_->Texts().GetText(QStringLiteral("error")),
                  vars_->Texts().GetText(QStringLiteral("error_msg_saving_config_file")));
    }
    QCoreApplication::quit();
}

void TClientApplication::HandleParameter(const QString& parameter) {
    if (vars_ != nullptr) vars_->LogSystem.Log(parameter, TLogSystem::kDebugLevel);
    if (commandLine_ != nullptr) commandLine_->HandleParameter(parameter);
    emit ParameterHandled(parameter);
}

void TClientApplication::WatchPower(TPowerEvents& power) {
    connect(&power, &TPowerEvents::Resumed, reregistration_.get(),
            &TReregistrationScheduler::Request);
}

void TClientApplication::WatchNetwork(TNetworkChangeMonitor& network) {
    connect(&network, &TNetworkChangeMonitor::Changed, reregistration_.get(),
            &TReregistrationScheduler::Request);
}

void TClientApplication::ShowError(const QString& caption, const QString& text) {
    if (options_.ShowError) {
        options_.ShowError(caption, text);
    } else {
        messageBox_->ShowMessageBox(caption, text, 0);
    }
}
