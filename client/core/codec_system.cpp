#include "codec_system.h"

#include <algorithm>

#include "corvane_voip_library.h"
#include "log_system.h"
#include "text_source.h"

TCodecSystem::TCodecSystem(TLogSystem* log)
    : TSystemBase(log),
      codecs_{{1, 1, true}, {24, 2, true}, {27, 3, true}, {0, 65535, false}, {6, 65535, false}} {}

TCodec* TCodecSystem::FindCodec(int id) {
    const auto found =
        std::find_if(codecs_.begin(), codecs_.end(), [id](const TCodec& c) { return c.Id == id; });
    return found != codecs_.end() ? &*found : nullptr;
}

void TCodecSystem::SortByPriority() {
    std::stable_sort(codecs_.begin(), codecs_.end(),
                     [](const TCodec& a, const TCodec& b) { return a.Priority < b.Priority; });
}

QString TCodecSystem::PayloadName(int id) {
    static constexpr const char* kNames[] = {
        "u-law",    "GSM",       "G723",    "DVI4_8K", "DVI4_16K",   "LPC",         "a-law",
        "G722",     "L16_2CH",   "L16_1CH", "QCELP",   "CN",         "MPA",         "G728",
        "DVI4_11K", "DVI4_22K",  "G729",    "CELB",    "JPEG",       "NV",          "H261",
        "MPV",      "MP2T",      "H263",    "Speex",   "Speex wide", "SPEEX_ULTRA", "iLBC 30",
        "iLBC 20",  "TEL_EVENT", "G726",    "COUNT"};
    return QString::fromLatin1(id >= 0 && id < 32 ? kNames[id] : "Unknown");
}

void TCodecSystem::ApplyCodecs(const TCorvaneVoipLibrary& engine, int userId) const {
    if (userId == -1) {
        engine.ClearCodecList();
        for (const TCodec& codec : codecs_) {
            if (codec.Selected) engine.AddCodec(codec.Id);
        }
        engine.AddCodec(kTelephoneEvents);
        return;
    }
    engine.ClearUserCodecList(userId);
    for (const TCodec& codec : codecs_) {
        if (!codec.Selected || engine.AddUserCodec(userId, codec.Id) == 0) continue;
        if (texts_ != nullptr && log_ != nullptr) {
            log_->Log(TTextSource::Subst(1, PayloadName(codec.Id),
                                         texts_->GetText(QStringLiteral("error_codec_add"))),
                      0);
        }
    }
    engine.AddUserCodec(userId, kTelephoneEvents);
}
