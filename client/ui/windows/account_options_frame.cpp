#include "account_options_frame.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

#include "account.h"

TAccountOptionsFr::TAccountOptionsFr(TSkinnedPhoneVariables& vars, TAccount& account,
                                     QWidget* parent)
    : TOptionsBaseFrame(vars, parent), account_(&account) {}

void TAccountOptionsFr::AddSharedAdvanced(QFormLayout* advanced) {
    Voicemail = AddEdit(advanced, "account_options_voicemail_ext", 50);
    RegisterOnStartup = AddCheck(advanced, "account_options_register_on_startup");
    NoRingback = AddCheck(advanced, "account_options_no_ringback");
    CustomCodecs = AddCheck(advanced, "account_options_custom_codecs");
    connect(CustomCodecs, &QCheckBox::toggled, this, [this] {
        if (!Loading()) ChangeBits |= kCustomCodecsSwitched;
    });
}

void TAccountOptionsFr::LoadShared() {
    Voicemail->setText(account_->VoicemailCheckExtension);
    RegisterOnStartup->setChecked(account_->RegisterOnStartup);
    NoRingback->setChecked(account_->DoNotPlayRingback);
    CustomCodecs->setChecked(account_->CustomCodecs());
}

void TAccountOptionsFr::SaveShared() {
    account_->VoicemailCheckExtension = Voicemail->text();
    account_->RegisterOnStartup = RegisterOnStartup->isChecked();
    account_->DoNotPlayRingback = NoRingback->isChecked();
    if (CustomCodecs->isChecked() != account_->CustomCodecs())
        account_->SetCustomCodecs(CustomCodecs->isChecked());
}
