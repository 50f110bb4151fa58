#pragma once

#include "options_base_frame.h"

// Start minimised, start with the session, always on top, check for updates.
class TGeneralOptionsFr : public TOptionsBaseFrame {
    Q_OBJECT
  public:
    explicit TGeneralOptionsFr(TSkinnedPhoneVariables& vars, QWidget* parent = nullptr);
    QString GetHelpKey() const override { return QStringLiteral("general_options_general_help"); }

    QCheckBox* StartMinimized;
    QCheckBox* StartWithSession;
    QCheckBox* AlwaysOnTop;
    QCheckBox* CheckForUpdates;

  protected:
    void LoadPage() override;
    void SavePage() override;
};
