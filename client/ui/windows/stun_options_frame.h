#pragma once

#include "options_base_frame.h"

// The default STUN server (with its enable box), or one SIP account's own server.
class TSTUNOptionsFr : public TOptionsBaseFrame {
    Q_OBJECT
  public:
    // account null: the default server.
    TSTUNOptionsFr(TSkinnedPhoneVariables& vars, TAccount* account, QWidget* parent = nullptr);
    QString GetHelpKey() const override { return QStringLiteral("stun_options_help"); }
    TAccount* Account() const override { return account_; }

    QCheckBox* Enable = nullptr;
    QLineEdit* Host;
    QLineEdit* Port;
    QLineEdit* RefreshPeriod;

  protected:
    void LoadPage() override;
    void SavePage() override;

  private:
    TAccount* account_;
};
