#include "rtp_options_frame.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHostAddress>
#include <QLineEdit>

#include "local_addresses.h"
#include "skinned_phone_variables.h"

TRTPOptionsFr::TRTPOptionsFr(TSkinnedPhoneVariables& vars, QWidget* parent)
    : TOptionsBaseFrame(vars, parent) {
    QFormLayout* form = NormalGroup("rtp_options_caption");
    Port = AddNumber(form, "rtp_options_port", 5);
    MediaAddress = AddCombo(form, "rtp_options_media_address");
    QFormLayout* advanced = AdvancedGroup("rtp_options_advanced");
    SessionName = AddEdit(advanced, "rtp_options_session_name", 64);
    UserName = AddEdit(advanced, "rtp_options_username", 64);
    Url = AddEdit(advanced, "rtp_options_url", 512);
    Email = AddEdit(advanced, "rtp_options_email", 128);
}

void TRTPOptionsFr::LoadPage() {
    Port->setText(QString::number(vars_.RtpPort));
    MediaAddress->clear();
    for (const TIPAddr& entry : TLocalAddresses::LocalAddressList())
        MediaAddress->addItem(QHostAddress(entry.Address).toString(), entry.Address);
    // The address in force stays choosable even when no interface carries it now.
    if (MediaAddress->findData(vars_.RtpMediaAddress) < 0)
        MediaAddress->addItem(QHostAddress(vars_.RtpMediaAddress).toString(),
                              vars_.RtpMediaAddress);
    MediaAddress->setCurrentIndex(MediaAddress->findData(vars_.RtpMediaAddress));
    SessionName->setText(vars_.RtpSessionName);
    UserName->setText(vars_.RtpUserName);
    Url->setText(vars_.RtpUrl);
    Email->setText(vars_.RtpEmail);
}

void TRTPOptionsFr::SavePage() {
    vars_.RtpPort = static_cast<uint16_t>(NumberOr(Port, vars_.RtpPort, 0xFFFF));
    if (MediaAddress->currentIndex() >= 0)
        vars_.RtpMediaAddress = MediaAddress->currentData().toUInt();
    vars_.RtpSessionName = SessionName->text();
    vars_.RtpUserName = UserName->text().remove(QLatin1Char(' '));
    vars_.RtpUrl = Url->text();
    vars_.RtpEmail = Email->text();
}
