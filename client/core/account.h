#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "codec_system.h"

class TLogSystem;
class TTextSource;

// One SIP or IAX account with its engine user and registration state. Owned by the
// account system (or, for a one-call temporary account, by its line). UI thread only.
class TAccount {
  public:
    static constexpr int kSip = 0;
    static constexpr int kIax = 1;
    static constexpr int kNoStun = 0;
    static constexpr int kDefaultStun = 1;
    static constexpr int kOwnStun = 2;

    TAccount(const QString& name, const TTextSource* texts, TLogSystem* log, int tech);

    // On: the account gets its own codec list, starting from the default one. Off: drops it.
    void SetCustomCodecs(bool on);
    bool CustomCodecs() const { return codecs_ != nullptr; }
    TCodecSystem* Codecs() const { return codecs_.get(); }
    void SetUseStun(int mode) { useStun_ = mode; }
    int UseStun() const { return useStun_; }
    // Copies the settings (not the engine state) into target.
    void AssignTo(TAccount& target) const;
    // user name, an at sign and host: how log lines name the account.
    QString Address() const { return UserName + QLatin1Char('@') + Host; }

    const TTextSource* Texts = nullptr;
    TLogSystem* Log = nullptr;
    QString Name;
    QString Host;
    QString UserName;
    QString Password;
    QString CallerId;
    QString Number;
    bool UseOutboundProxy = false;
    QString Context;
    int Tech = kSip;
    bool RegisterOnStartup = false;
    bool Registered = false;
    // The last request was to unregister: a failure then concerns the unregistration.
    bool UnregisterRequested = false;
    // Registers again once the unregistration in progress has ended.
    bool RegisterAgain = false;
    int NewMessages = -1;
    int OldMessages = -1;
    bool DoNotPlayRingback = false;
    QString VoicemailCheckExtension;
    QString StunHost;
    uint16_t StunPort = 3478;
    int StunRefreshPeriod = 30;
    int UserId = -1;
    int StunServerId = -1;

  private:
    int useStun_ = kDefaultStun;
    std::unique_ptr<TCodecSystem> codecs_;
};
