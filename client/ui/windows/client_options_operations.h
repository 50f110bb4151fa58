#pragma once

#include <QString>
#include <functional>

#include "options_operations.h"

class TAlwaysOnTop;
class TCorvaneVoipLibrary;
class TPasswordCipher;
class TPhoneEngine;
class TPhoneLines;
class TRingovaMainF;
class TSkinnedPhoneVariables;

// The options dialog's operations as the running client performs them: through the
// engine's start-up steps, the main window and the configuration file. UI thread only;
// everything given must outlive it.
class TClientOptionsOperations : public TOptionsOperations {
  public:
    // Shows an error to the user: caption and text.
    using ErrorSink = std::function<void(const QString& caption, const QString& text)>;

    TClientOptionsOperations(TPhoneEngine& engine, const TCorvaneVoipLibrary& library,
                             TSkinnedPhoneVariables& vars, TPhoneLines& lines,
                             TRingovaMainF& window, TAlwaysOnTop& alwaysOnTop,
                             const TPasswordCipher* cipher, QString configurationPath,
                             ErrorSink showError);

    bool RestartCallManager() override;
    void ApplyRtpSettings() override;
    void ApplyLevels() override;
    void ApplyAlwaysOnTop() override;
    void ApplyStartWithSession() override;
    void RefreshAccounts() override;
    bool SaveConfiguration() override;

  private:
    void ShowError(const char* key, const QString& detail = QString());

    TPhoneEngine& engine_;
    const TCorvaneVoipLibrary& library_;
    TSkinnedPhoneVariables& vars_;
    TPhoneLines& lines_;
    TRingovaMainF& window_;
    TAlwaysOnTop& alwaysOnTop_;
    const TPasswordCipher* cipher_;
    QString configurationPath_;
    ErrorSink showError_;
};
