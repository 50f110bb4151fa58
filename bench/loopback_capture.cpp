#include "loopback_capture.h"

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

LoopbackCapture::LoopbackCapture(const std::string& directory,
                                 const std::vector<std::uint16_t>& udpPorts)
    : directory_(directory), file_(directory + "/capture.pcapng") {
    std::string filter;
    for (const auto port : udpPorts) {
        filter += (filter.empty() ? "udp port " : " or udp port ") + std::to_string(port);
    }
    dumpcap_ = std::make_unique<PeerProcess>(
        std::vector<std::string>{"dumpcap", "-i", "lo", "-f", filter, "-w", file_, "-q"},
        directory + "/dumpcap.log");
    // dumpcap says so once the filter is on the interface.
    for (int i = 0; i < 500 && dumpcap_->Running(); ++i) {
        if (ReadFile(dumpcap_->logPath()).find("Capturing on") != std::string::npos) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("dumpcap did not start, see " + dumpcap_->logPath());
}

void LoopbackCapture::Stop() {
    if (!dumpcap_->Running()) return;
    // The last datagrams may still wait in the capture socket; on SIGTERM
    // dumpcap writes out what it read and closes the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    dumpcap_->Stop();
}

std::vector<std::vector<std::string>> LoopbackCapture::Rows(const std::string& displayFilter,
                                                            const std::vector<std::string>& fields,
                                                            std::uint16_t sipPort) {
    Stop();
    // The frame number leads each row, so that tshark's own notices in the
    // same output (it warns when run as root) are told apart from packets.
    std::vector<std::string> argv{"tshark", "-n", "-r", file_, "-Y", displayFilter};
    argv.insert(argv.end(), {"-d", "udp.port==" + std::to_string(sipPort) + ",sip"});
    argv.insert(argv.end(), {"-T", "fields", "-E", "separator=|", "-e", "frame.number"});
    for (const auto& field : fields) argv.insert(argv.end(), {"-e", field});
    const std::string output = directory_ + "/rows.txt";
    PeerProcess tshark(argv, output);
    if (tshark.Wait(std::chrono::seconds(60)) != 0) {
        throw std::runtime_error("tshark could not read the capture, see " + output);
    }
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(ReadFile(output));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::size_t start = 0;
        for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1) {
            cells.push_back(line.substr(start, bar - start));
        }
        cells.push_back(line.substr(start));
        const bool packet = cells.size() == fields.size() + 1 && !cells[0].empty() &&
                            cells[0].find_first_not_of("0123456789") == std::string::npos;
        if (packet) rows.emplace_back(cells.begin() + 1, cells.end());
    }
    return rows;
}
