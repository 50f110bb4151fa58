#pragma once

#include "account_options_frame.h"

// One SIP account: domain, outbound proxy, credentials, caller id; in advanced mode also
// how it uses STUN.
class TSIPAccountOptionsFr : public TAccountOptionsFr {
    Q_OBJECT
  public:
    TSIPAccountOptionsFr(TSkinnedPhoneVariables& vars, TAccount& account,
                         QWidget* parent = nullptr);
    QString GetHelpKey() const override { return QStringLiteral("account_options_sip_help"); }

    QLineEdit* Domain;
    QCheckBox* UseOutboundProxy;
    QLineEdit* OutboundProxy;
    QLineEdit* UserName;
    QLineEdit* Password;
    QLineEdit* CallerId;
    QComboBox* StunUsage;

  protected:
    void LoadPage() override;
    void SavePage() override;
};
