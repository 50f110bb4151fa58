#include "account_file_import.h"

#include <QFile>
#include <QFileInfo>
#include <pugixml.hpp>

#include "configuration_file.h"
#include "global_phone_variables.h"
#include "text_source.h"

namespace {

// An account file is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxFileSize = 1 << 20;
// The question names the account and server from a file anyone may have written: one line
// each, short enough that the rest of the question stays in view.
constexpr qsizetype kMaxShownLength = 64;

QString Shown(const QString& value) {
    QString text = value.simplified();
    if (text.size() > kMaxShownLength) text = text.left(kMaxShownLength - 1) + QChar(0x2026);
    return text;
}

}  // namespace

TAccountFileImport::TAccountFileImport(TGlobalPhoneVariables& vars,
                                       const TConfigurationFile& reader, Ask ask,
                                       std::function<void()> showMainWindow)
    : vars_(vars),
      reader_(reader),
      ask_(std::move(ask)),
      showMainWindow_(std::move(showMainWindow)) {}

QString TAccountFileImport::Text(const char* key) const {
    return vars_.Texts().GetText(QString::fromLatin1(key));
}

bool TAccountFileImport::Import(const QString& path, bool askFirst) {
    const QFileInfo info(path);
    if (!info.isFile()) return false;
    const auto skip = [&](const QString& why) {
        vars_.LogSystem.Log(QStringLiteral("Account file %1 not imported: %2").arg(path, why), 0);
        return false;
    };
    if (info.size() > kMaxFileSize) return skip(QStringLiteral("too large"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return skip(file.errorString());
    const QByteArray text = file.readAll();
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(text.constData(), text.size());
    if (!parsed) return skip(QString::fromUtf8(parsed.description()));
    std::unique_ptr<TAccount> imported = reader_.ReadAccountElement(document.document_element());
    if (imported == nullptr) return skip(QStringLiteral("no account"));
    // The name is the account's key in the list; a nameless account could never be told
    // apart or chosen.
    if (imported->Name.trimmed().isEmpty()) return skip(QStringLiteral("the account has no name"));

    showMainWindow_();
    TAccountSystem& accounts = *vars_.AccountSystem;
    const QString title = Text("caption_account_open_file");
    if (askFirst) {
        const QString server = imported->Host.isEmpty() ? imported->Context : imported->Host;
        const QString question = TTextSource::Subst(
            2, Shown(server),
            TTextSource::Subst(1, Shown(imported->Name), Text("question_account_open_file_link")));
        if (!ask_(title, question, true)) return skip(QStringLiteral("the user declined it"));
    }
    if (TAccount* existing = accounts.AccountByName(imported->Name)) {
        if (!ask_(title, Text("warning_account_open_file_exists"), false)) return false;
        imported->AssignTo(*existing);
        accounts.RecreateEngineUser(*existing);
        emit accounts.AccountsChanged();
        OfferDefault(*existing);
        return true;
    }
    if (imported->RegisterOnStartup) imported->Registered = true;
    TAccount& added = accounts.AddAccount(std::move(imported));
    accounts.RecreateEngineUser(added);
    emit accounts.AccountsChanged();
    OfferDefault(added);
    return true;
}

void TAccountFileImport::OfferDefault(TAccount& account) {
    TAccountSystem& accounts = *vars_.AccountSystem;
    if (accounts.Accounts().size() > 1 &&
        ask_(Text("caption_account_open_file"), Text("warning_account_open_file_select"), false)) {
        accounts.SetDefaultAccount(&account);
    }
}
