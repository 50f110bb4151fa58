#pragma once

#include "account_options_frame.h"

// One IAX account: server, credentials, caller id name and number; in advanced mode the
// context.
class TIAXAccountOptionsFr : public TAccountOptionsFr {
    Q_OBJECT
  public:
    TIAXAccountOptionsFr(TSkinnedPhoneVariables& vars, TAccount& account,
                         QWidget* parent = nullptr);
    QString GetHelpKey() const override { return QStringLiteral("account_options_iax_help"); }

    QLineEdit* Host;
    QLineEdit* UserName;
    QLineEdit* Password;
    QLineEdit* CallerId;
    QLineEdit* Number;
    QLineEdit* Context;

  protected:
    void LoadPage() override;
    void SavePage() override;
};
