#pragma once

#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "address.h"
#include "cv_skin_data_parser.h"
#include "hint.h"
#include "log_system.h"
#include "system_base.h"

// The state every window and subsystem of the client shares: the settings with their
// defaults, the subsystems it owns and the counters several windows show. Created once
// by the main window; UI thread only (the update check writes its two fields through a
// call queued to the UI thread).
class TGlobalPhoneVariables {
  public:
    // Builds the skin parser from the built-in skin for the application directory (no
    // trailing separator). Throws TCvSkinLoadError when the built-in data cannot be used.
    explicit TGlobalPhoneVariables(const QString& appPath);
    // The same with a skin parser of the caller's choosing (taken over, not null).
    TGlobalPhoneVariables(const QString& appPath, std::unique_ptr<TCvSkinDataParser> skin);

    // The history button's hint for the current missed-call and voice-message counters.
    QString HistoryHint() const;
    TCvSkinDataParser& Skin() { return *SkinParser; }
    // The subsystems that exist, in the order audio, codec, account.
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
    // Built by the client-core work (audio devices, codec list, accounts); empty until then.
    std::unique_ptr<TSystemBase> AudioSystem;
    std::unique_ptr<TSystemBase> CodecSystem;
    std::unique_ptr<TSystemBase> AccountSystem;
    TLogSystem LogSystem;
    bool ShowHints = false;
    QSet<QString> SpareStrings;
    bool CheckForUpdates = true;
    bool NewVersionAvailable = false;
    QString NewVersionUrl;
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
    std::unique_ptr<TCvSkinDataParser> SkinParser;
    bool ConfigurationMissing = false;
    int ConferenceId = -1;
};
