#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "account.h"
#include "system_base.h"

class TCorvaneVoipLibrary;

// The user's accounts in list order, each mirrored by one engine user; the default
// account used for dialling; the default STUN server. Windows show the list and the
// register button from AccountsChanged. UI thread only.
class TAccountSystem : public QObject, public TSystemBase {
    Q_OBJECT
  public:
    // How setting up the default STUN server ended.
    enum class StunSetup { Done, AddFailed, NotOffered };

    explicit TAccountSystem(TLogSystem* log);
    ~TAccountSystem() override;

    // The bound engine; every engine operation below needs it.
    void SetEngine(const TCorvaneVoipLibrary* engine) { engine_ = engine; }

    const std::vector<std::unique_ptr<TAccount>>& Accounts() const { return accounts_; }
    // Takes the account over and appends it; names are not checked for uniqueness here.
    TAccount& AddAccount(std::unique_ptr<TAccount> account);
    TAccount* AccountByUserId(int userId) const;
    TAccount* AccountByName(const QString& name) const;
    TAccount* StoredDefaultAccount() const { return AccountByName(StoredDefaultName); }
    TAccount* DefaultAccount() const { return default_; }
    // Null clears the default.
    void SetDefaultAccount(TAccount* account);
    // True when the account is not in the list; otherwise removes its engine user, frees
    // it and answers false.
    bool DeleteAccount(TAccount* account);

    void Register(TAccount& account);
    void Unregister(TAccount& account);
    // The register button: unregisters a registered default account, registers otherwise.
    void ToggleRegistration();
    void CreateEngineUsers();
    void RegisterOnStartup();
    // The stored default account, else the first, else none.
    void ChooseStartupDefault();
    // Unregisters every registered account and registers it again once the registrar
    // has taken the old binding back (after a resume or a network change).
    void ReregisterAll();
    void RecreateEngineUser(TAccount& account);
    void ApplyUserCodecs(TAccount& account);
    void ApplyAccountStun(TAccount& account);
    void RemoveAccountStunServer(TAccount& account);
    StunSetup SetupDefaultStunServer();

    // What the registration events report; each refreshes the shown list.
    void MarkRegistered(TAccount& account, bool registered);
    // An unregistration (or a failure) has ended the account's registration: registers
    // it again when a re-registration waits for that.
    void RegistrationEnded(TAccount& account);

    // The name in the account list: name, the registered mark, the technology.
    QString DisplayName(const TAccount& account) const;

    QString StoredDefaultName;
    bool EnableStun = false;
    QString StunHost;
    uint16_t StunPort = 3478;
    int StunRefreshPeriod = 30;
    int DefaultStunServerId = -1;

  signals:
    // The list, a registration state or the default account changed.
    void AccountsChanged();
    // An error the user must see in a box (title and message).
    void ErrorMessage(const QString& title, const QString& message);

  private:
    // Replaces the account's engine user (if any) by a new one with its codecs and STUN.
    void CreateEngineUser(TAccount& account);
    QString Text(const char* key) const;
    void LogText(const char* key, const QString& value);
    void ConfigureStunServer(int serverId, const QString& host, uint16_t port, int period,
                             const QString& who, bool resolve);

    const TCorvaneVoipLibrary* engine_ = nullptr;
    std::vector<std::unique_ptr<TAccount>> accounts_;
    TAccount* default_ = nullptr;
};
