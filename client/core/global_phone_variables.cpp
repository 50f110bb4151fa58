#include "global_phone_variables.h"

#include <QDir>

#include "cv_builtin_skin.h"

TGlobalPhoneVariables::TGlobalPhoneVariables(const QString& appPath)
    : TGlobalPhoneVariables(appPath, TCvBuiltinSkin::CreateParser(QDir::cleanPath(appPath))) {}

TGlobalPhoneVariables::TGlobalPhoneVariables(const QString& appPath,
                                             std::unique_ptr<TCvSkinDataParser> skin)
    : AppPath(QDir::cleanPath(appPath)),
      AppDir(AppPath + QDir::separator()),
      SkinParser(std::move(skin)) {
    LayoutStyle = static_cast<uint8_t>(SkinParser->LayoutStyle());
}

QString TGlobalPhoneVariables::HistoryHint() const {
    if (MissedCalls == 0 && NewVoiceMessages == 0) {
        return SkinParser->GetText(QStringLiteral("main_hint_history_normal_b"));
    }
    QString hint;
    if (MissedCalls > 0) {
        hint = TCvSkinDataParser::Subst(
            1, QString::number(MissedCalls),
            SkinParser->GetText(QStringLiteral("main_hint_history_missed_calls_b")));
    }
    if (NewVoiceMessages > 0) {
        if (!hint.isEmpty()) hint += QStringLiteral("\r\n");
        hint += TCvSkinDataParser::Subst(
            1, QString::number(NewVoiceMessages),
            SkinParser->GetText(QStringLiteral("main_hint_history_new_messages_b")));
    }
    return hint;
}

std::vector<TSystemBase*> TGlobalPhoneVariables::Systems() const {
    std::vector<TSystemBase*> systems;
    for (const auto* owned : {&AudioSystem, &CodecSystem, &AccountSystem}) {
        if (*owned) systems.push_back(owned->get());
    }
    return systems;
}
