#pragma once

#include "options_base_frame.h"

// What the SIP and IAX account pages share: the account they edit and the advanced
// settings both have (voicemail extension, register on start-up, ringback, own codecs).
class TAccountOptionsFr : public TOptionsBaseFrame {
    Q_OBJECT
  public:
    TAccount* Account() const override { return account_; }

    QLineEdit* Voicemail;
    QCheckBox* RegisterOnStartup;
    QCheckBox* NoRingback;
    QCheckBox* CustomCodecs;

  protected:
    TAccountOptionsFr(TSkinnedPhoneVariables& vars, TAccount& account, QWidget* parent);
    // Adds the shared advanced settings to the page's advanced group.
    void AddSharedAdvanced(QFormLayout* advanced);
    void LoadShared();
    void SaveShared();

    TAccount* account_;
};
