#include "sip_account_options_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

#include "account.h"

TSIPAccountOptionsFr::TSIPAccountOptionsFr(TSkinnedPhoneVariables& vars, TAccount& account,
                                           QWidget* parent)
    : TAccountOptionsFr(vars, account, parent) {
    QFormLayout* form = NormalGroup("account_options_sip_caption");
    Domain = AddEdit(form, "account_options_domain", 150, true);
    UseOutboundProxy = AddCheck(form, "account_options_use_outbound_proxy", true);
    OutboundProxy = AddEdit(form, "account_options_outbound_proxy", 150, true);
    UserName = AddEdit(form, "account_options_username", 50, true);
    Password = AddEdit(form, "account_options_password", 50, true);
    Password->setEchoMode(QLineEdit::Password);
    CallerId = AddEdit(form, "account_options_callerid", 20, true);
    QFormLayout* advanced = AdvancedGroup("account_options_advanced");
    AddSharedAdvanced(advanced);
    StunUsage = AddCombo(advanced, "account_options_stun_usage");
    StunUsage->addItems({Text("account_options_sip_do_not_use_stun"),
                         Text("account_options_sip_use_default_stun"),
                         Text("account_options_sip_use_custom_stun")});
    connect(StunUsage, &QComboBox::currentIndexChanged, this, [this] {
        if (!Loading()) ChangeBits |= kStunUsageChanged;
    });
    connect(UseOutboundProxy, &QCheckBox::toggled, OutboundProxy, &QWidget::setEnabled);
}

void TSIPAccountOptionsFr::LoadPage() {
    // An account from an older file keeps its domain only as its host.
    Domain->setText(account_->Context.isEmpty() ? account_->Host : account_->Context);
    UseOutboundProxy->setChecked(account_->UseOutboundProxy);
    OutboundProxy->setEnabled(account_->UseOutboundProxy);
    OutboundProxy->setText(account_->UseOutboundProxy ? account_->Host : QString());
    UserName->setText(account_->UserName);
    Password->setText(account_->Password);
    CallerId->setText(account_->CallerId);
    StunUsage->setCurrentIndex(account_->UseStun());
    LoadShared();
}

void TSIPAccountOptionsFr::SavePage() {
    account_->Context = Domain->text();
    account_->UseOutboundProxy = UseOutboundProxy->isChecked();
    account_->Host = UseOutboundProxy->isChecked() && !OutboundProxy->text().isEmpty()
                         ? OutboundProxy->text()
                         : Domain->text();
    account_->UserName = UserName->text();
    account_->Password = Password->text();
    account_->CallerId = CallerId->text();
    account_->SetUseStun(StunUsage->currentIndex());
    SaveShared();
}
