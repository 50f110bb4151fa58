#pragma once

#include "options_base_frame.h"

// The RTP port base and media address; in advanced mode the identity the engine puts
// into its RTCP reports.
class TRTPOptionsFr : public TOptionsBaseFrame {
    Q_OBJECT
  public:
    explicit TRTPOptionsFr(TSkinnedPhoneVariables& vars, QWidget* parent = nullptr);
    QString GetHelpKey() const override { return QStringLiteral("rtp_options_help"); }

    QLineEdit* Port;
    QComboBox* MediaAddress;
    QLineEdit* SessionName;
    QLineEdit* UserName;
    QLineEdit* Url;
    QLineEdit* Email;

  protected:
    void LoadPage() override;
    void SavePage() override;
};
