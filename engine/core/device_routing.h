#pragma once

#include <cstdint>

#include "engine_log.h"
#include "media/media_stream_source.h"

class AudioLayer;

// Where a call's media source sits in the device tables: played through
// the speaker table while it receives, fed from the microphone table while
// it sends, and in neither while a conference mixes it. Every technology's
// call media routes through one of these, so a call's sound follows the
// same rules whatever carries it.
//
// Threads: the owning call's, under its lock. Detaches on destruction,
// before the source goes.
class DeviceRouting {
  public:
    // audio may be null: the media then runs on the network only.
    DeviceRouting(AudioLayer* audio, CrvMedia::MediaStreamSource& source)
        : audio_(audio), source_(source) {}
    ~DeviceRouting() { Route(false, false); }
    DeviceRouting(const DeviceRouting&) = delete;
    DeviceRouting& operator=(const DeviceRouting&) = delete;

    void Route(bool speaker, bool microphone);
    // In a conference the source keeps its directions but leaves the
    // tables; leaving the conference puts it back where Route last asked.
    void SetConferenced(bool conferenced);

  private:
    void Apply();
    void RouteTable(std::int32_t table, bool& routed, bool wanted);

    AudioLayer* audio_;
    CrvMedia::MediaStreamSource& source_;
    bool toSpeaker_ = false;
    bool fromMicrophone_ = false;
    bool speakerWanted_ = false;
    bool microphoneWanted_ = false;
    bool conferenced_ = false;
};

// Switches a call's network source (RTP or IAX2) to the directions its
// state machine asks for and routes it to match: both off stops it, a new
// direction is set in place before it starts, and it is in no table while
// its direction changes. Source: SetMediaDirection, Start, Stop, IsStarted.
template <typename Source>
void SwitchDirections(Source& source, DeviceRouting& routing, bool send, bool receive) {
    using CrvMedia::MediaStreamSource;
    if (!send && !receive) {
        routing.Route(false, false);
        source.Stop();
        return;
    }
    const auto direction = send && receive ? MediaStreamSource::kBoth
                           : send          ? MediaStreamSource::kConsumer
                                           : MediaStreamSource::kProducer;
    if (source.GetDirection() != direction) {
        routing.Route(false, false);
        source.SetMediaDirection(direction);
    }
    if (!source.IsStarted() && source.Start() != Result::Ok) {
        EngineLog::Write("media: the call's source did not start\n");
        return;
    }
    routing.Route(receive, send);
}
