#pragma once

// A bad network path between two RTP endpoints on 127.0.0.1: every datagram
// that reaches the relay's port is dropped, delayed (which reorders), or
// duplicated on its way to the target port, from a fixed seed so that every
// run meets the same path.
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "udp_peer.h"

namespace RingovaTest {

class UdpRelay {
  public:
    struct Path {
        double dropRate;
        double duplicateRate;
        int maxDelayMs;
    };

    UdpRelay(uint16_t port, uint16_t target, Path path, unsigned seed)
        : socket_(port), target_(target), path_(path), random_(seed) {
        thread_ = std::thread([this] { Run(); });
    }
    ~UdpRelay() {
        running_ = false;
        thread_.join();
    }

    int Forwarded() const { return forwarded_; }
    int Dropped() const { return dropped_; }

  private:
    void Run() {
        std::uniform_real_distribution<double> chance(0, 1);
        std::uniform_int_distribution<int> delay(0, path_.maxDelayMs);
        std::multimap<int64_t, std::vector<uint8_t>> due;
        while (running_) {
            if (auto datagram = socket_.Receive(1)) {
                const int64_t now = SteadyMs();
                if (chance(random_) < path_.dropRate) {
                    ++dropped_;
                } else {
                    due.emplace(now + delay(random_), *datagram);
                    if (chance(random_) < path_.duplicateRate) due.emplace(now + delay(random_), *datagram);
                }
            }
            const int64_t now = SteadyMs();
            while (!due.empty() && due.begin()->first <= now) {
                socket_.SendTo(target_, due.begin()->second);
                ++forwarded_;
                due.erase(due.begin());
            }
        }
    }

    UdpPeer socket_;
    uint16_t target_;
    Path path_;
    std::mt19937 random_;
    std::atomic<bool> running_ = true;
    std::atomic<int> forwarded_ = 0;
    std::atomic<int> dropped_ = 0;
    std::thread thread_;
};

}  // namespace RingovaTest
