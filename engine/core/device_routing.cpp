#include "device_routing.h"

#include "audio_layer.h"
#include "engine_log.h"
#include "media/device_source_tables.h"
#include "media/media_stream_source.h"

using CrvMedia::DeviceSourceTables;

void DeviceRouting::Route(bool speaker, bool microphone) {
    speakerWanted_ = speaker;
    microphoneWanted_ = microphone;
    Apply();
}

void DeviceRouting::SetConferenced(bool conferenced) {
    conferenced_ = conferenced;
    Apply();
}

void DeviceRouting::Apply() {
    RouteTable(DeviceSourceTables::kSpeaker, toSpeaker_, speakerWanted_ && !conferenced_);
    RouteTable(DeviceSourceTables::kMicrophone, fromMicrophone_,
               microphoneWanted_ && !conferenced_);
}

void DeviceRouting::RouteTable(std::int32_t table, bool& routed, bool wanted) {
    if (routed == wanted || audio_ == nullptr) return;
    if (wanted) {
        const Result attached = audio_->Attach(table, &source_);
        // Without a device the call still runs on the network; the log tells why it is silent.
        if (attached != Result::Ok) {
            EngineLog::Write("media: sound table %d refused the call's source\n", table);
            return;
        }
    } else {
        audio_->Detach(table, source_.GetId());
    }
    routed = wanted;
}
