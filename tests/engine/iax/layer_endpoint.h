#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>

#include "iax_clock.h"
#include "iax_event.h"
#include "iax_layer.h"

namespace IaxTest {

// A protocol layer on the real clock, bound from a base port up, with the
// events it raised kept until a test asks for them. Several endpoints in one
// test run in the test's thread, each pumped while another is waited on.
class LayerEndpoint {
  public:
    explicit LayerEndpoint(std::uint16_t basePort);

    Iax::Layer& layer() { return layer_; }
    std::uint16_t Port() const { return port_; }

    // Takes whatever the layer has to say now.
    void Pump();
    // The first kept or coming event of `type`, pumping `others` meanwhile;
    // events of other types stay kept. Null after `limit`.
    std::unique_ptr<Iax::Event> WaitFor(Iax::EventType type, std::chrono::milliseconds limit,
                                        std::initializer_list<LayerEndpoint*> others = {});
    // Keeps every endpoint running for a while.
    void Idle(std::chrono::milliseconds span, std::initializer_list<LayerEndpoint*> others = {});
    std::deque<std::unique_ptr<Iax::Event>>& Kept() { return kept_; }

  private:
    Iax::SteadyClock clock_;
    Iax::Layer layer_{clock_};
    std::uint16_t port_ = 0;
    std::deque<std::unique_ptr<Iax::Event>> kept_;
};

}  // namespace IaxTest
