#include "device_routing.h"

#include "audio_layer.h"
#include "engine_log.h"
#include "media/device_source_tables.h"
#include "media/media_stream_source.h"

using CrvMedia::DeviceSourceTables;

void DeviceRouting::Route(bool speaker, bool microphone) {
    RouteTable(DeviceSourceTables::kSpeaker, toSpeaker_, speaker);
    RouteTable(DeviceSourceTables::kMicrophone, fromMicrophone_, microphone);
}

void DeviceRouting::RouteTable(std::int32_t table, bool& routed, bool wanted) {
    if (routed == wanted || audio_ == nullptr) return;
    if (wanted) {
        const int attached = audio_->Attach(table, &source_);
        // Without a device the call still runs on the network; the log tells why it is silent.
        if (attached != 0) {
            EngineLog::Write("media: sound table %d refused the call's source (%d)\n", table,
                             attached);
            return;
        }
    } else {
        audio_->Detach(table, source_.GetId());
    }
    routed = wanted;
}
