#include "layer_endpoint.h"

#include <stdexcept>
#include <thread>

namespace IaxTest {

LayerEndpoint::LayerEndpoint(std::uint16_t basePort) {
    const std::optional<std::uint16_t> port = layer_.Init(basePort);
    if (!port) throw std::runtime_error("cannot bind an IAX2 port");
    port_ = *port;
}

void LayerEndpoint::Pump() {
    while (auto event = layer_.GetEvent(false)) kept_.push_back(std::move(event));
}

std::unique_ptr<Iax::Event> LayerEndpoint::WaitFor(Iax::EventType type,
                                                   std::chrono::milliseconds limit,
                                                   std::initializer_list<LayerEndpoint*> others) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        Pump();
        for (auto kept = kept_.begin(); kept != kept_.end(); ++kept) {
            if ((*kept)->type != type) continue;
            auto event = std::move(*kept);
            kept_.erase(kept);
            return event;
        }
        if (std::chrono::steady_clock::now() >= end) return nullptr;
        for (LayerEndpoint* other : others) other->Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void LayerEndpoint::Idle(std::chrono::milliseconds span,
                         std::initializer_list<LayerEndpoint*> others) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        Pump();
        for (LayerEndpoint* other : others) other->Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace IaxTest
