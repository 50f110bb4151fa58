#include "phone_engine.h"

#include <arpa/inet.h>

#include "corvane_voip_library.h"
#include "engine_callbacks.h"
#include "global_phone_variables.h"
#include "local_addresses.h"
#include "startup_error.h"

TPhoneEngine::TPhoneEngine(const TCorvaneVoipLibrary& library, TGlobalPhoneVariables& vars,
                           TEngineEventSink& sink)
    : lib_(library), vars_(vars), sink_(sink) {
    poll_.setInterval(kPollIntervalMs);
    connect(&poll_, &QTimer::timeout, this, [this] { Poll(0); });
}

void TPhoneEngine::Poll(size_t depth) {
    if (nestedPolls_.size() <= depth) {
        auto nested = std::make_unique<QTimer>();
        nested->setInterval(kPollIntervalMs);
        connect(nested.get(), &QTimer::timeout, this, [this, depth] { Poll(depth + 1); });
        nestedPolls_.push_back(std::move(nested));
    }
    QTimer& nested = *nestedPolls_[depth];
    nested.start();
    lib_.PollEvents();
    nested.stop();
}

TPhoneEngine::~TPhoneEngine() {
    ShutDownEngine();
}

void TPhoneEngine::InitializeEngine() {
    lib_.InitializeApplicationHandler();
    RestartCallManager();
    ApplyRtpSettings();
    lib_.SetCurrentInputDevice(lib_.GetDefaultInputDevice());
    lib_.SetCurrentOutputDevice(lib_.GetDefaultOutputDevice());
    TEngineCallbacks::Register(lib_, &sink_);
    poll_.start();
}

void TPhoneEngine::RestartCallManager() {
    poll_.stop();
    lib_.DestroyCallManager();
    started_ = false;
    if (lib_.InitCallManager(lib_.GetCurrentApplicationHandler(), vars_.SipPort, vars_.IaxPort) !=
        0) {
        throw TStartupError("error_callmanager_init_failed");
    }
    started_ = true;
    poll_.start();
}

void TPhoneEngine::ApplyRtpSettings() {
    const auto logOnFailure = [this](int32_t result, const char* key) {
        if (result != 0) vars_.LogSystem.Log(vars_.Texts().GetText(QString::fromLatin1(key)), 0);
    };
    if (lib_.SetRTPAudioPort(vars_.RtpPort) != 0) throw TStartupError("error_rtp_set_port");
    logOnFailure(lib_.SetRTPSessionName(vars_.RtpSessionName.toUtf8().constData()),
                 "error_rtp_set_session_name");
    if (const uint32_t pinned = PinnedAddress(); pinned != 0) {
        vars_.RtpMediaAddress = pinned;
    } else if (!TLocalAddresses::IsLocalAddress(vars_.RtpMediaAddress)) {
        vars_.RtpMediaAddress = TLocalAddresses::ChooseLocalAddress();
    }
    if (lib_.SetRTPConnectionAddress(vars_.RtpMediaAddress) != 0)
        throw TStartupError("error_rtp_set_connection_address");
    if (lib_.SetRTPOriginAddress(vars_.RtpMediaAddress) != 0)
        throw TStartupError("error_rtp_set_origin_address");
    logOnFailure(lib_.SetRTPUsername(vars_.RtpUserName.toUtf8().constData()),
                 "error_rtp_set_username");
    logOnFailure(lib_.SetRTPUrl(vars_.RtpUrl.toUtf8().constData()), "error_rtp_set_url");
    logOnFailure(lib_.SetRTPEmail(vars_.RtpEmail.toUtf8().constData()), "error_rtp_set_email");
}

void TPhoneEngine::ShutDownEngine() {
    poll_.stop();
    if (!started_) return;
    started_ = false;
    lib_.DestroyCallManager();
    TEngineCallbacks::Detach();
}

uint32_t TPhoneEngine::PinnedAddress() {
    const QByteArray text = qgetenv("RINGOVA_SIP_ADDRESS");
    in_addr address{};
    if (text.isEmpty() || inet_pton(AF_INET, text.constData(), &address) != 1) return 0;
    return ntohl(address.s_addr);
}
