#include "peer_account_home.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <memory>
#include <pugixml.hpp>

#include "codec_system.h"
#include "configuration_file.h"
#include "skinned_phone_variables.h"

namespace {

QString ConfigurationPath(const QString& home) {
    return QDir(home).filePath(QString::fromLatin1(TConfigurationFile::kFileName));
}

// Selects exactly ids, in their order.
void Choose(TCodecSystem& codecs, const std::vector<int>& ids) {
    for (TCodec& codec : codecs.Codecs()) {
        const auto at = std::find(ids.begin(), ids.end(), codec.Id);
        codec.Selected = at != ids.end();
        codec.Priority = codec.Selected ? static_cast<int>(at - ids.begin()) : 65535;
    }
    codecs.SortByPriority();
}

bool WriteHome(const QString& home, int hostPort, bool registerOnStartup,
               const std::vector<int>& accountCodecs = {}) {
    TSkinnedPhoneVariables stored(home);
    auto account = std::make_unique<TAccount>(QStringLiteral("peer"), &stored.Texts(),
                                              &stored.LogSystem, TAccount::kSip);
    account->Host = QStringLiteral("127.0.0.1:%1").arg(hostPort);
    account->RegisterOnStartup = registerOnStartup;
    account->UserName = QStringLiteral("alice");
    // The account's domain: the peer calls sip:alice@127.0.0.1.
    account->Context = QStringLiteral("127.0.0.1");
    account->SetUseStun(TAccount::kNoStun);
    if (!accountCodecs.empty()) {
        account->SetCustomCodecs(true);
        Choose(*account->Codecs(), accountCodecs);
    }
    stored.AccountSystem->AddAccount(std::move(account));
    Choose(*stored.CodecSystem, {0, 6});
    stored.AlwaysOnTop = false;
    // Calls are answered with the window's buttons; the incoming-call dialog is asked for
    // by the tests of it.
    stored.PopupMenu = false;
    return TConfigurationFile(stored, nullptr).Save(ConfigurationPath(home));
}

}  // namespace

bool WritePeerAccountHome(const QString& home, int peerPort,
                          const std::vector<int>& accountCodecs) {
    return WriteHome(home, peerPort, false, accountCodecs);
}

bool WriteRegistrarAccountHome(const QString& home, int registrarPort, const QString& password) {
    if (!WriteHome(home, registrarPort, true)) return false;
    const QByteArray path = QFile::encodeName(ConfigurationPath(home));
    pugi::xml_document document;
    if (!document.load_file(path.constData())) return false;
    pugi::xml_node account = document.child("options").child("accounts").child("account");
    account.append_child("password").text().set(password.toUtf8().constData());
    return document.save_file(path.constData());
}
