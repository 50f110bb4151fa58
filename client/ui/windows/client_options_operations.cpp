#include "client_options_operations.h"

#include <QCoreApplication>

#include "always_on_top.h"
#include "configuration_file.h"
#include "corvane_voip_library.h"
#include "phone_engine.h"
#include "phone_lines.h"
#include "ringova_main_form.h"
#include "skinned_phone_variables.h"
#include "start_with_session.h"
#include "startup_error.h"

TClientOptionsOperations::TClientOptionsOperations(TPhoneEngine& engine,
                                                   const TCorvaneVoipLibrary& library,
                                                   TSkinnedPhoneVariables& vars, TPhoneLines& lines,
                                                   TRingovaMainF& window, TAlwaysOnTop& alwaysOnTop,
                                                   const TPasswordCipher* cipher,
                                                   QString configurationPath, ErrorSink showError)
    : engine_(engine),
      library_(library),
      vars_(vars),
      lines_(lines),
      window_(window),
      alwaysOnTop_(alwaysOnTop),
      cipher_(cipher),
      configurationPath_(std::move(configurationPath)),
      showError_(std::move(showError)) {}

void TClientOptionsOperations::ShowError(const char* key, const QString& detail) {
    QString text = vars_.Texts().GetText(QString::fromLatin1(key));
    if (!detail.isEmpty()) text += QLatin1Char('\n') + detail;
    showError_(vars_.Texts().GetText(QStringLiteral("error")), text);
}

bool TClientOptionsOperations::RestartCallManager() {
    // The calls go with the call manager; their lines must not wait for events that the
    // stopped engine no longer delivers.
    for (int i = 0; i < TPhoneLines::kCount; ++i) {
        TPhoneLine& line = lines_.Line(i);
        if (line.State() != lsIdle) line.Hangup();
    }
    // The sounds live in the engine's audio layer, which the restart replaces.
    vars_.AudioSystem->ReleaseSounds();
    try {
        engine_.RestartCallManager();
    } catch (const TStartupError& error) {
        ShowError(error.TextKey.toLatin1().constData(), error.Detail);
        return false;
    }
    library_.SetCurrentInputDevice(library_.GetDefaultInputDevice());
    library_.SetCurrentOutputDevice(library_.GetDefaultOutputDevice());
    vars_.AudioSystem->CreateSounds();
    return true;
}

void TClientOptionsOperations::ApplyRtpSettings() {
    try {
        engine_.ApplyRtpSettings();
    } catch (const TStartupError& error) {
        ShowError(error.TextKey.toLatin1().constData(), error.Detail);
    }
}

void TClientOptionsOperations::ApplyLevels() {
    library_.SetAudioInputLevel(vars_.AudioSystem->InputVolume);
    library_.SetAudioOutputLevel(vars_.AudioSystem->OutputVolume);
}

void TClientOptionsOperations::ApplyAlwaysOnTop() {
    alwaysOnTop_.Set(vars_.AlwaysOnTop);
}

void TClientOptionsOperations::ApplyStartWithSession() {
    QString error;
    if (!TStartWithSession::Set(vars_.StartWithWindows, QCoreApplication::applicationFilePath(),
                                error)) {
        vars_.LogSystem.Log(QStringLiteral("Start with the session: ") + error, 0);
    }
}

void TClientOptionsOperations::RefreshAccounts() {
    window_.ShowAccounts();
}

bool TClientOptionsOperations::SaveConfiguration() {
    return TConfigurationFile(vars_, cipher_).Save(configurationPath_);
}
