#include "iax_account_options_frame.h"

#include <QFormLayout>
#include <QLineEdit>

#include "account.h"

TIAXAccountOptionsFr::TIAXAccountOptionsFr(TSkinnedPhoneVariables& vars, TAccount& account,
                                           QWidget* parent)
    : TAccountOptionsFr(vars, account, parent) {
    QFormLayout* form = NormalGroup("account_options_iax_caption");
    Host = AddEdit(form, "account_options_host", 100, true);
    UserName = AddEdit(form, "account_options_username", 50, true);
    Password = AddEdit(form, "account_options_password", 50, true);
    Password->setEchoMode(QLineEdit::Password);
    CallerId = AddEdit(form, "account_options_callerid", 20, true);
    Number = AddEdit(form, "account_options_callernumber", 20, true);
    QFormLayout* advanced = AdvancedGroup("account_options_advanced");
    Context = AddEdit(advanced, "account_options_context", 20, true);
    AddSharedAdvanced(advanced);
}

void TIAXAccountOptionsFr::LoadPage() {
    Host->setText(account_->Host);
    UserName->setText(account_->UserName);
    Password->setText(account_->Password);
    CallerId->setText(account_->CallerId);
    Number->setText(account_->Number);
    Context->setText(account_->Context);
    LoadShared();
}

void TIAXAccountOptionsFr::SavePage() {
    account_->Host = Host->text();
    account_->UserName = UserName->text();
    account_->Password = Password->text();
    account_->CallerId = CallerId->text();
    account_->Number = Number->text();
    account_->Context = Context->text();
    SaveShared();
}
