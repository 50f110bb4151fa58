#include "stun_options_frame.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

#include "skinned_phone_variables.h"

namespace {
constexpr int kMaxRefreshPeriod = 999;
}  // namespace

TSTUNOptionsFr::TSTUNOptionsFr(TSkinnedPhoneVariables& vars, TAccount* account, QWidget* parent)
    : TOptionsBaseFrame(vars, parent), account_(account) {
    QFormLayout* form = NormalGroup("stun_options_caption");
    if (account_ == nullptr) Enable = AddCheck(form, "stun_options_enable");
    Host = AddEdit(form, "stun_options_host", 100);
    Port = AddNumber(form, "stun_options_port", 5);
    RefreshPeriod =
        AddNumber(AdvancedGroup("stun_options_advanced"), "stun_options_refresh_period", 3);
    // Without a host there is no server to use.
    if (Enable != nullptr) {
        connect(Host, &QLineEdit::textChanged, this,
                [this](const QString& host) { Enable->setEnabled(!host.isEmpty()); });
    }
}

void TSTUNOptionsFr::LoadPage() {
    const TAccountSystem& accounts = *vars_.AccountSystem;
    Host->setText(account_ != nullptr ? account_->StunHost : accounts.StunHost);
    Port->setText(QString::number(account_ != nullptr ? account_->StunPort : accounts.StunPort));
    RefreshPeriod->setText(QString::number(account_ != nullptr ? account_->StunRefreshPeriod
                                                               : accounts.StunRefreshPeriod));
    if (Enable != nullptr) {
        Enable->setChecked(accounts.EnableStun);
        Enable->setEnabled(!accounts.StunHost.isEmpty());
    }
}

void TSTUNOptionsFr::SavePage() {
    TAccountSystem& accounts = *vars_.AccountSystem;
    QString& host = account_ != nullptr ? account_->StunHost : accounts.StunHost;
    uint16_t& port = account_ != nullptr ? account_->StunPort : accounts.StunPort;
    int& period = account_ != nullptr ? account_->StunRefreshPeriod : accounts.StunRefreshPeriod;
    host = Host->text();
    port = static_cast<uint16_t>(NumberOr(Port, port, 0xFFFF));
    period = NumberOr(RefreshPeriod, period, kMaxRefreshPeriod);
    if (Enable != nullptr) {
        if (host.isEmpty()) Enable->setChecked(false);
        accounts.EnableStun = Enable->isChecked();
    }
}
