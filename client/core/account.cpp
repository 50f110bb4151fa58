#include "account.h"

TAccount::TAccount(const QString& name, const TTextSource* texts, TLogSystem* log, int tech)
    : Texts(texts), Log(log), Name(name), Tech(tech) {}

void TAccount::SetCustomCodecs(bool on) {
    if (on == CustomCodecs()) return;
    if (on) {
        codecs_ = std::make_unique<TCodecSystem>(Log);
        codecs_->SetTexts(Texts);
    } else {
        codecs_.reset();
    }
}

void TAccount::AssignTo(TAccount& target) const {
    target.Log = Log;
    target.Texts = Texts;
    target.Name = Name;
    target.Tech = Tech;
    target.Host = Host;
    target.UserName = UserName;
    target.Password = Password;
    target.CallerId = CallerId;
    target.Number = Number;
    target.UseOutboundProxy = UseOutboundProxy;
    target.Context = Context;
    target.RegisterOnStartup = RegisterOnStartup;
    target.DoNotPlayRingback = DoNotPlayRingback;
    target.VoicemailCheckExtension = VoicemailCheckExtension;
    target.StunHost = StunHost;
    target.StunPort = StunPort;
    target.StunRefreshPeriod = StunRefreshPeriod;
    target.SetCustomCodecs(CustomCodecs());
    target.SetUseStun(useStun_);
}
