#pragma once

#include <cstdint>
#include <vector>

// One IPv4 interface address of the host; addresses in host byte order (the first dotted
// part is the most significant byte).
struct TIPAddr {
    uint32_t Address = 0;
    uint32_t InterfaceIndex = 0;
    uint32_t Mask = 0;
    uint32_t Broadcast = 0;
    uint32_t ReassemblySize = 0;
};

// The host's IPv4 addresses, for choosing the address media is offered on. Any thread.
class TLocalAddresses {
  public:
    // The interface table as getifaddrs gives it, IPv4 entries only, in its order.
    static std::vector<TIPAddr> LocalAddressList();
    // The first public address of the table, else the first private one, else 0;
    // 127.0.0.1 and 0.0.0.0 never count.
    static uint32_t ChooseLocalAddress(const std::vector<TIPAddr>& table);
    static uint32_t ChooseLocalAddress() { return ChooseLocalAddress(LocalAddressList()); }
    // Whether the address is one of those ChooseLocalAddress picks from.
    static bool IsLocalAddress(uint32_t address, const std::vector<TIPAddr>& table);
    static bool IsLocalAddress(uint32_t address) {
        return IsLocalAddress(address, LocalAddressList());
    }
};
