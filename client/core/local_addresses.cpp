#include "local_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

bool Usable(uint32_t address) {
    return address != kLoopback && address != 0;
}

bool IsPrivate(uint32_t address) {
    return (address >> 24) == 10 || (address >> 20) == (0xAC10 >> 4) || (address >> 16) == 0xC0A8;
}

uint32_t HostOrder(const sockaddr* address) {
    if (address == nullptr || address->sa_family != AF_INET) return 0;
    return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

}  // namespace

std::vector<TIPAddr> TLocalAddresses::LocalAddressList() {
    std::vector<TIPAddr> table;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return table;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        TIPAddr row;
        row.Address = HostOrder(entry->ifa_addr);
        row.InterfaceIndex = if_nametoindex(entry->ifa_name);
        row.Mask = HostOrder(entry->ifa_netmask);
        if ((entry->ifa_flags & IFF_BROADCAST) != 0)
            row.Broadcast = HostOrder(entry->ifa_broadaddr);
        row.ReassemblySize = 65535;
        table.push_back(row);
    }
    freeifaddrs(list);
    return table;
}

uint32_t TLocalAddresses::ChooseLocalAddress(const std::vector<TIPAddr>& table) {
    uint32_t firstPrivate = 0;
    for (const TIPAddr& row : table) {
        if (!Usable(row.Address)) continue;
        if (!IsPrivate(row.Address)) return row.Address;
        if (firstPrivate == 0) firstPrivate = row.Address;
    }
    return firstPrivate;
}

bool TLocalAddresses::IsLocalAddress(uint32_t address, const std::vector<TIPAddr>& table) {
    return Usable(address) && std::any_of(table.begin(), table.end(), [&](const TIPAddr& row) {
               return row.Address == address;
           });
}
