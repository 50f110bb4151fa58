#include "client_event_handlers.h"

#include <algorithm>

#include "account_system.h"
#include "cause_text.h"
#include "global_phone_variables.h"

namespace {

constexpr int kTimeoutCause = 102;

}  // namespace

QString TClientEventHandlers::Text(const char* key) const {
    return vars_.Texts().GetText(QString::fromLatin1(key));
}

void TClientEventHandlers::OnUserRegistered(int userId, const QString& text, int newMessages,
                                            int oldMessages) {
    TAccountSystem& accounts = *vars_.AccountSystem;
    TAccount* account = accounts.AccountByUserId(userId);
    if (account == nullptr) return;
    if (!account->Registered) {
        vars_.LogSystem.Log(TTextSource::Subst(1, text, Text("main_registration_success")), 0);
    }
    accounts.MarkRegistered(*account, true);
    if (newMessages == account->NewMessages && oldMessages == account->OldMessages) return;
    account->NewMessages = newMessages;
    account->OldMessages = oldMessages;
    vars_.LogSystem.Log(TTextSource::Subst(2, QString::number(oldMessages),
                                           TTextSource::Subst(1, QString::number(newMessages),
                                                              Text("main_mailbox_messages"))),
                        0);
    THistoryEntry entry;
    entry.Time = QDateTime::currentDateTime();
    entry.Event = Text("main_history_new_mailbox_messages");
    entry.Party = text;
    entry.Line = -std::max(newMessages, 0);
    emit vars_.Notifier.HistoryEntryAdded(entry);
    vars_.NewVoiceMessages += newMessages;
    emit vars_.Notifier.HistoryHintChanged();
}

void TClientEventHandlers::OnUserUnregistered(int userId) {
    TAccountSystem& accounts = *vars_.AccountSystem;
    TAccount* account = accounts.AccountByUserId(userId);
    if (account == nullptr) return;
    vars_.LogSystem.Log(
        TTextSource::Subst(1, account->Address(), Text("main_unregistration_success")), 0);
    accounts.RegistrationEnded(*account);
}

void TClientEventHandlers::OnUserRegistrationFailure(int userId, int registering, int cause) {
    TAccountSystem& accounts = *vars_.AccountSystem;
    TAccount* account = accounts.AccountByUserId(userId);
    if (account == nullptr) return;
    // The engine reports every failure with the flag 0; what the client last asked for
    // tells a refused registration from a refused unregistration.
    registering = registering != 0 || !account->UnregisterRequested;
    const bool timeout = cause == kTimeoutCause;
    const char* key =
        registering != 0 ? (timeout ? "main_registration_timeout" : "main_registration_failed")
                         : (timeout ? "main_unregistration_timeout" : "main_unregistration_failed");
    const QString line = TTextSource::Subst(2, TCauseText::Of(cause, vars_.Texts()),
                                            TTextSource::Subst(1, account->Address(), Text(key)));
    vars_.LogSystem.Log(line, 0);
    accounts.RegistrationEnded(*account);
}

void TClientEventHandlers::OnStunNetworkDiscovered(int, int type) {
    static constexpr const char* kTypes[] = {"main_network_type_unknown",
                                             "main_network_type_blocked",
                                             "main_network_type_symmetric_firewall",
                                             "main_network_type_open",
                                             "main_network_type_full_cone_nat",
                                             "main_network_type_symmetric_nat",
                                             "main_network_type_port_restricted_cone_nat",
                                             "main_network_type_restricted_cone_nat"};
    // Types the table does not know read as unknown.
    const int index = (type >= -1 && type <= 6) ? type + 1 : 0;
    vars_.LogSystem.Log(
        TTextSource::Subst(1, Text(kTypes[index]), Text("main_discovered_network_type")), 0);
}

void TClientEventHandlers::OnDebugLog(const QString& text) {
    vars_.LogSystem.Log(text, TLogSystem::kDebugLevel);
}
