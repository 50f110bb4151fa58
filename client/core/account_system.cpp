#include "account_system.h"

#include <algorithm>

#include "corvane_voip_library.h"
#include "log_system.h"
#include "text_source.h"

TAccountSystem::TAccountSystem(TLogSystem* log) : TSystemBase(log) {}

TAccountSystem::~TAccountSystem() = default;

QString TAccountSystem::Text(const char* key) const {
    return texts_ != nullptr ? texts_->GetText(QString::fromLatin1(key)) : QString();
}

void TAccountSystem::LogText(const char* key, const QString& value) {
    log_->Log(TTextSource::Subst(1, value, Text(key)), 0);
}

TAccount& TAccountSystem::AddAccount(std::unique_ptr<TAccount> account) {
    accounts_.push_back(std::move(account));
    return *accounts_.back();
}

TAccount* TAccountSystem::AccountByUserId(int userId) const {
    if (userId < 0) return nullptr;
    for (const auto& account : accounts_) {
        if (account->UserId == userId) return account.get();
    }
    return nullptr;
}

TAccount* TAccountSystem::AccountByName(const QString& name) const {
    for (const auto& account : accounts_) {
        if (account->Name == name) return account.get();
    }
    return nullptr;
}

void TAccountSystem::SetDefaultAccount(TAccount* account) {
    default_ = account;
    emit AccountsChanged();
}

bool TAccountSystem::DeleteAccount(TAccount* account) {
    const auto found = std::find_if(accounts_.begin(), accounts_.end(),
                                    [&](const auto& owned) { return owned.get() == account; });
    if (found == accounts_.end()) return true;
    if (default_ == account) default_ = nullptr;
    if (engine_ != nullptr) {
        if (account->UserId != -1) engine_->RemoveUser(account->UserId);
        RemoveAccountStunServer(*account);
    }
    accounts_.erase(found);
    emit AccountsChanged();
    return false;
}

void TAccountSystem::Register(TAccount& account) {
    LogText("main_registering_account", account.Address());
    account.UnregisterRequested = false;
    engine_->RegisterUser(account.UserId);
}

void TAccountSystem::Unregister(TAccount& account) {
    LogText("main_unregistering_account", account.Address());
    account.Registered = false;
    account.UnregisterRequested = true;
    engine_->UnregisterUser(account.UserId);
}

void TAccountSystem::ToggleRegistration() {
    if (default_ == nullptr) return;
    if (default_->Registered) {
        Unregister(*default_);
        emit AccountsChanged();
    } else {
        Register(*default_);
    }
}

void TAccountSystem::CreateEngineUsers() {
    for (const auto& account : accounts_) CreateEngineUser(*account);
}

void TAccountSystem::CreateEngineUser(TAccount& account) {
    if (account.UserId != -1) engine_->RemoveUser(account.UserId);
    account.UserId = engine_->AddUser(
        account.Tech, account.UserName.toUtf8().constData(), account.Password.toUtf8().constData(),
        account.Host.toUtf8().constData(), account.Context.toUtf8().constData(),
        account.CallerId.toUtf8().constData(), account.Number.toUtf8().constData());
    ApplyUserCodecs(account);
    if (account.Tech == TAccount::kSip) ApplyAccountStun(account);
}

void TAccountSystem::RegisterOnStartup() {
    for (const auto& account : accounts_) {
        if (account->RegisterOnStartup) Register(*account);
    }
}

void TAccountSystem::ChooseStartupDefault() {
    TAccount* chosen = StoredDefaultAccount();
    if (chosen == nullptr && !accounts_.empty()) chosen = accounts_.front().get();
    SetDefaultAccount(chosen);
}

void TAccountSystem::ReregisterAll() {
    for (const auto& account : accounts_) {
        if (!account->Registered) continue;
        // The engine refuses a new registration while the old one is being taken back.
        account->RegisterAgain = true;
        Unregister(*account);
    }
    emit AccountsChanged();
}

void TAccountSystem::RegistrationEnded(TAccount& account) {
    MarkRegistered(account, false);
    if (!account.RegisterAgain) return;
    account.RegisterAgain = false;
    Register(account);
}

void TAccountSystem::RecreateEngineUser(TAccount& account) {
    CreateEngineUser(account);
    if (account.Registered) {
        account.Registered = false;
        Register(account);
    }
}

void TAccountSystem::ApplyUserCodecs(TAccount& account) {
    if (account.UserId == -1) return;
    if (account.CustomCodecs()) {
        account.Codecs()->ApplyCodecs(*engine_, account.UserId);
    } else {
        engine_->ClearUserCodecList(account.UserId);
    }
}

void TAccountSystem::ApplyAccountStun(TAccount& account) {
    switch (account.UseStun()) {
        case TAccount::kNoStun:
        case TAccount::kDefaultStun:
            engine_->AssignStunServer(
                account.UseStun() == TAccount::kNoStun ? -1 : DefaultStunServerId, account.UserId);
            RemoveAccountStunServer(account);
            return;
        case TAccount::kOwnStun: {
            const bool existed = account.StunServerId != -1;
            if (!existed) {
                int32_t id = -1;
                if (engine_->AddStunServer(&id) != 0) {
                    emit ErrorMessage(Text("error"), Text("error_stun_add"));
                    return;
                }
                account.StunServerId = id;
            } else {
                engine_->StopStunResolve(account.StunServerId);
            }
            engine_->AssignStunServer(account.StunServerId, account.UserId);
            ConfigureStunServer(account.StunServerId, account.StunHost, account.StunPort,
                                account.StunRefreshPeriod, account.Name, true);
            return;
        }
        default:
            return;
    }
}

void TAccountSystem::RemoveAccountStunServer(TAccount& account) {
    if (account.StunServerId == -1) return;
    engine_->RemoveStunServer(account.StunServerId);
    account.StunServerId = -1;
}

TAccountSystem::StunSetup TAccountSystem::SetupDefaultStunServer() {
    if (DefaultStunServerId == -1) {
        int32_t id = -1;
        const int32_t result = engine_->AddStunServer(&id);
        if (result == RINGOVA_NOT_AVAILABLE) {
            // An engine without a STUN client: accounts work without STUN.
            log_->Log(QStringLiteral("STUN is not offered by this engine; going on without it"), 0);
            return StunSetup::NotOffered;
        }
        if (result != 0) return StunSetup::AddFailed;
        DefaultStunServerId = id;
        engine_->SetDefaultStunServer(id);
    } else {
        engine_->StopStunResolve(DefaultStunServerId);
    }
    ConfigureStunServer(DefaultStunServerId, StunHost, StunPort, StunRefreshPeriod,
                        QStringLiteral("Default"), EnableStun);
    return StunSetup::Done;
}

void TAccountSystem::ConfigureStunServer(int serverId, const QString& host, uint16_t port,
                                         int period, const QString& who, bool resolve) {
    if (engine_->SetStunServer(serverId, host.toUtf8().constData()) != 0)
        LogText("error_stun_set_host", who);
    if (engine_->SetStunPort(serverId, port) != 0) LogText("error_stun_set_port", who);
    if (engine_->SetStunRefreshPeriod(serverId, period) != 0)
        LogText("error_stun_set_refresh_period", who);
    if (resolve && engine_->StartStunResolve(serverId) != 0)
        LogText("error_stun_start_resolve", who);
}

void TAccountSystem::MarkRegistered(TAccount& account, bool registered) {
    account.Registered = registered;
    emit AccountsChanged();
}

QString TAccountSystem::DisplayName(const TAccount& account) const {
    return account.Name + (account.Registered ? Text("main_registered_account") : QString()) +
           (account.Tech == TAccount::kSip ? QStringLiteral(" (SIP)") : QStringLiteral(" (IAX)"));
}
