#pragma once

#include <memory>
#include <string>

#include "peer_process.h"

// PulseAudio with a null sink and a null source, reached through ALSA's default control:
// a sound mixer with real playback and capture volumes on a machine without a sound card.
// Point ALSA_CONFIG_PATH at AlsaConfig() before the engine starts; its PCM devices stay
// as the JACK dummy server's configuration has them.
class PulseMixer {
  public:
    // Throws std::runtime_error when pulseaudio does not come up.
    explicit PulseMixer(const std::string& name);
    ~PulseMixer();

    const std::string& AlsaConfig() const { return alsaConfig_; }
    // The default sink's or source's volume as pactl reports it, 0..1; -1 when pactl
    // cannot tell.
    double SinkVolume();
    double SourceVolume();
    const std::string& logPath() const { return server_->logPath(); }

  private:
    double Volume(const char* command, const char* device);

    std::string directory_;
    std::string runtime_;
    std::string alsaConfig_;
    std::unique_ptr<PeerProcess> server_;
    int queries_ = 0;
};
