#include "network_change_monitor.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

TNetworkChangeMonitor::TNetworkChangeMonitor() {
    socket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (socket_ < 0) return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket_);
        socket_ = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TNetworkChangeMonitor::Drain);
}

TNetworkChangeMonitor::~TNetworkChangeMonitor() {
    notifier_.reset();
    if (socket_ >= 0) ::close(socket_);
}

void TNetworkChangeMonitor::Drain() {
    // What changed does not matter, only that something did.
    std::array<char, 8192> buffer{};
    bool any = false;
    while (::recv(socket_, buffer.data(), buffer.size(), 0) > 0) any = true;
    if (any) emit Changed();
}
