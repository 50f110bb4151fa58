#include "global_phone_variables.h"

#include <QDir>

TGlobalPhoneVariables::TGlobalPhoneVariables(const QString& appPath, const TTextSource& texts,
                                             int layoutStyle)
    : LayoutStyle(static_cast<uint8_t>(layoutStyle)),
      AppPath(QDir::cleanPath(appPath)),
      AppDir(AppPath + QDir::separator()),
      AudioSystem(std::make_unique<TAudioSystem>(&LogSystem)),
      CodecSystem(std::make_unique<TCodecSystem>(&LogSystem)),
      AccountSystem(std::make_unique<TAccountSystem>(&LogSystem)),
      texts_(texts) {
    for (TSystemBase* system : Systems()) system->SetTexts(&texts_);
}

QString TGlobalPhoneVariables::HistoryHint() const {
    if (MissedCalls == 0 && NewVoiceMessages == 0) {
        return texts_.GetText(QStringLiteral("main_hint_history_normal_b"));
    }
    QString hint;
    if (MissedCalls > 0) {
        hint =
            TTextSource::Subst(1, QString::number(MissedCalls),
                               texts_.GetText(QStringLiteral("main_hint_history_missed_calls_b")));
    }
    if (NewVoiceMessages > 0) {
        if (!hint.isEmpty()) hint += QStringLiteral("\r\n");
        hint +=
            TTextSource::Subst(1, QString::number(NewVoiceMessages),
                               texts_.GetText(QStringLiteral("main_hint_history_new_messages_b")));
    }
    return hint;
}

std::vector<TSystemBase*> TGlobalPhoneVariables::Systems() const {
    return {AudioSystem.get(), CodecSystem.get(), AccountSystem.get()};
}
