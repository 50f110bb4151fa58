#pragma once

#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "account_system.h"
#include "address.h"
#include "audio_system.h"
#include "codec_system.h"
#include "hint.h"
#include "log_system.h"
#include "state_notifier.h"
#include "text_source.h"

// The state every window and subsystem of the client shares: the settings with their
// defaults, the subsystems it owns and the counters several windows show. Created once
// at start-up; UI thread only (the update check writes its two fields through a call
// queued to the UI thread).
class TGlobalPhoneVariables {
  public:
    // appPath: the application (data) directory, trailing separator or not. The texts
    // must outlive the object; layoutStyle is the skin's 0, 1 or 2.
    TGlobalPhoneVariables(const QString& appPath, const TTextSource& texts, int layoutStyle);

    // The history button's hint for the current missed-call and voice-message counters.
    QString HistoryHint() const;
    const TTextSource& Texts() const { return texts_; }
    // The subsystems, in the order audio, codec, account.
    std::vector<TSystemBase*> Systems() const;

    uint8_t LayoutStyle = 0;
    bool AlwaysOnTop = true;
    bool AutomaticPopup = true;
    bool PopupMenu = true;
    QString DialString;
    bool StartWithWindows = true;
    bool StartMinimized = false;
    QString AppPath;
    QString AppDir;
    bool Flag1 = true, Flag2 = false, Flag3 = true;
    uint16_t SipPort = 5060;
    uint16_t IaxPort = 4569;
    uint16_t RtpPort = 8000;
    QString RtpSessionName = QStringLiteral("Ringova session");
    uint32_t RtpMediaAddress = 0;
    QString RtpUserName = QStringLiteral("Ringova_user");
    QString RtpUrl = QStringLiteral("https://ringova.example.org");
    QString RtpEmail = QStringLiteral("support@ringova.example.org");
    TLogSystem LogSystem;
    std::unique_ptr<TAudioSystem> AudioSystem;
    std::unique_ptr<TCodecSystem> CodecSystem;
    std::unique_ptr<TAccountSystem> AccountSystem;
    TStateNotifier Notifier;
    bool ShowHints = false;
    QSet<QString> SpareStrings;
    bool CheckForUpdates = true;
    bool NewVersionAvailable = false;
    QString NewVersionUrl;
    // Scheme, host and port of the server the update check asks.
    QString UpdateAddress = QStringLiteral("https://ringova.example.org");
    bool ForwardingEnabled = false;
    int ForwardMode = 0;
    int ForwardSeconds = 30;
    QString ForwardTarget;
    bool AutoAnswerEnabled = false;
    int AutoAnswerSeconds = 30;
    bool PlaySoundOnAutoAnswer = true;
    QString DatabaseHost, DatabaseName, DatabaseUser, DatabasePassword;
    bool ComputerUserGiven = false;
    QString ComputerName;
    QString UserName;
    bool RecordCalls = false;
    QString RecordPath;
    bool AccountDataVisible = true;
    bool VolumeControlsVisible = true;
    bool LogVisible = false;
    bool UserStatusVisible = false;
    int Filters = 0;
    QString ParkExtension = QStringLiteral("700");
    QString VoicemailPrefix = QStringLiteral("mail");
    std::vector<THint> Hints;
    std::vector<TAddress> AddressBook;
    int MissedCalls = 0;
    int NewVoiceMessages = 0;
    int BlinkTick = 0;
    bool HistoryButtonNormal = true;
    bool ConfigurationMissing = false;
    int ConferenceId = -1;

  private:
    const TTextSource& texts_;
};
