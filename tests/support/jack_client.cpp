#include "jack_client.h"

#include <cerrno>
#include <stdexcept>

namespace RingovaTest {

JackClient::JackClient(const std::string& server, const std::string& name, Direction direction)
    : direction_(direction) {
    jack_status_t status{};
    client_ = jack_client_open(name.c_str(),
                               static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                               &status, server.c_str());
    if (client_ == nullptr) throw std::runtime_error("JACK server " + server + " not reachable");
    port_ = jack_port_register(
        client_, direction == Direction::Input ? "in" : "out", JACK_DEFAULT_AUDIO_TYPE,
        direction == Direction::Input ? JackPortIsInput : JackPortIsOutput, 0);
    if (port_ == nullptr) {
        jack_client_close(client_);
        throw std::runtime_error("JACK client " + name + " got no port");
    }
    rate_ = jack_get_sample_rate(client_);
}

JackClient::~JackClient() {
    jack_deactivate(client_);
    jack_client_close(client_);
}

void JackClient::Activate(std::function<void(float*, jack_nframes_t)> process) {
    process_ = std::move(process);
    jack_set_process_callback(client_, &JackClient::Process, this);
    if (jack_activate(client_) != 0) throw std::runtime_error("JACK client not activated");
}

int JackClient::Process(jack_nframes_t frames, void* self) {
    auto* client = static_cast<JackClient*>(self);
    client->process_(static_cast<float*>(jack_port_get_buffer(client->port_, frames)), frames);
    return 0;
}

int JackClient::Connect(const std::string& pattern) {
    const bool output = direction_ == Direction::Output;
    const char** ports = jack_get_ports(client_, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                        output ? JackPortIsInput : JackPortIsOutput);
    if (ports == nullptr) return 0;
    int connected = 0;
    for (const char** other = ports; *other != nullptr; ++other) {
        const int result = output ? jack_connect(client_, jack_port_name(port_), *other)
                                  : jack_connect(client_, *other, jack_port_name(port_));
        if (result == 0 || result == EEXIST) ++connected;
    }
    jack_free(ports);
    return connected;
}

}  // namespace RingovaTest
