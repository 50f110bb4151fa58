#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace IaxTest {

// Hostile input from valid frames: one to four random changes to a copy of
// one of the seeds (a byte overwritten, the datagram cut short or grown),
// never empty. The same generator state gives the same datagrams.
inline std::vector<std::uint8_t> MutatedDatagram(
    const std::vector<std::vector<std::uint8_t>>& seeds, std::mt19937& random) {
    std::vector<std::uint8_t> datagram = seeds[random() % seeds.size()];
    for (int m = 1 + static_cast<int>(random() % 4); m > 0; --m) {
        switch (random() % 3) {
            case 0:
                datagram[random() % datagram.size()] = static_cast<std::uint8_t>(random());
                break;
            case 1:
                datagram.resize(random() % (datagram.size() + 1));
                break;
            default:
                datagram.push_back(static_cast<std::uint8_t>(random()));
        }
        if (datagram.empty()) datagram.push_back(0);
    }
    return datagram;
}

}  // namespace IaxTest
