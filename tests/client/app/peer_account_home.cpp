#include "peer_account_home.h"

#include <QDir>
#include <memory>

#include "configuration_file.h"
#include "skinned_phone_variables.h"

bool WritePeerAccountHome(const QString& home, int peerPort) {
    TSkinnedPhoneVariables stored(home);
    auto account = std::make_unique<TAccount>(QStringLiteral("peer"), &stored.Texts(),
                                              &stored.LogSystem, TAccount::kSip);
    account->Host = QStringLiteral("127.0.0.1:%1").arg(peerPort);
    account->UserName = QStringLiteral("alice");
    // The account's domain: the peer calls sip:alice@127.0.0.1.
    account->Context = QStringLiteral("127.0.0.1");
    account->SetUseStun(TAccount::kNoStun);
    stored.AccountSystem->AddAccount(std::move(account));
    for (TCodec& codec : stored.CodecSystem->Codecs()) {
        codec.Selected = codec.Id == 0 || codec.Id == 6;
        codec.Priority = codec.Id;
    }
    stored.CodecSystem->SortByPriority();
    stored.AlwaysOnTop = false;
    return TConfigurationFile(stored, nullptr)
        .Save(QDir(home).filePath(QString::fromLatin1(TConfigurationFile::kFileName)));
}
