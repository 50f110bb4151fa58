// The SIP side of STUN: behind each NAT the laboratory builds, the engine's
// SIP thread discovers the NAT through its SIP socket, and where the mapping
// is usable the public pair stands in the REGISTER's Contact, in the SDP of a
// call on a prepared port, and in every SDP of an incoming call (answer,
// hold, resume); elsewhere the engine's own addresses do. A third party
// dissects all of it as well formed.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <numbers>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "ilbc_call_checks.h"
#include "media/codec_ulaw.h"
#include "nat_lab.h"
#include "stun_server_list.h"
#include "support/manager_harness.h"
#include "support/tone_audio_layer.h"
#include "tshark_capture.h"

namespace {

using namespace std::chrono_literals;

struct Behaviour {
    const char* name;
    std::int64_t type;
    bool usable;
};

void PrintTo(const Behaviour& behaviour, std::ostream* out) {
    *out << behaviour.name;
}

// sipp running a scenario on the laboratory's server address; a caller is
// given its remote address and service.
std::unique_ptr<PeerProcess> ServerSipp(const NatLab& lab, const std::string& scenario,
                                        std::uint16_t port, const std::string& messages,
                                        const std::vector<std::string>& caller = {}) {
    std::vector<std::string> command{
        "ip",
        "netns",
        "exec",
        lab.serverNamespace(),
        "sipp",
        "-sf",
        std::string(RINGOVA_SOURCE_DIR) + "/scripts/peers/sipp/" + scenario,
        "-i",
        "203.0.113.1",
        "-p",
        std::to_string(port),
        "-m",
        "1",
        "-nostdin",
        "-trace_msg",
        "-message_file",
        messages,
        "-timeout",
        "30s"};
    command.insert(command.end(), caller.begin(), caller.end());
    return std::make_unique<PeerProcess>(command, messages + ".out");
}

// The SDP of each message of a sipp log that starts with `start`, as
// "connection address, origin address, media port".
std::vector<std::string> SdpOf(const std::string& log, const std::string& start) {
    static const std::regex sdp(
        "o=\\S* \\d+ \\d+ IN IP4 (\\S+)\\s+s=[^\\r\\n]*\\s+c=IN IP4 (\\S+)\\s+t=0 "
        "0\\s+m=audio (\\d+)");
    std::vector<std::string> found;
    for (std::size_t at = log.find(start); at != std::string::npos; at = log.find(start, at + 1)) {
        if (at != 0 && log[at - 1] != '\n') continue;
        const std::size_t end = log.find("-----", at);
        const std::string message = log.substr(at, end - at);
        if (std::smatch match; std::regex_search(message, match, sdp)) {
            found.push_back(std::string(match[2]) + " " + std::string(match[1]) + " " +
                            std::string(match[3]));
        }
    }
    return found;
}

// A server for the laboratory's stund, used by these users and started;
// its id, or -1 when a step was refused.
std::int32_t StartLabServer(StunServerList& servers, std::initializer_list<std::int32_t> users) {
    std::int32_t server = -1;
    if (servers.add(&server) != Result::Ok ||
        servers.setHost(server, "203.0.113.1") != Result::Ok ||
        servers.setPort(server, NatLab::kServerPort) != Result::Ok) {
        return -1;
    }
    for (const std::int32_t user : users) {
        if (servers.assign(server, user) != Result::Ok) return -1;
    }
    return servers.start(server) == Result::Ok ? server : -1;
}

class SipStunNatTest : public ::testing::TestWithParam<Behaviour> {
  protected:
    void SetUp() override {
        if (const auto reason = NatLab::Unavailable()) GTEST_SKIP() << *reason;
    }
};

TEST_P(SipStunNatTest, PublicPairInContactAndSdpWhereTheNatAllows) {
    const Behaviour behaviour = GetParam();
    NatLab lab(behaviour.name);
    const std::string directory = TestDirectory(lab.name() + "-sip");
    RingovaTest::TsharkCapture capture("udp", directory + "/wire.pcap", lab.serverNamespace(),
                                       lab.serverInterface());
    const std::string registrarLog = directory + "/registrar.log";
    const std::string calleeLog = directory + "/callee.log";
    auto registrar = ServerSipp(lab, "registrar-uas.xml", 5060, registrarLog);
    auto callee = ServerSipp(lab, "uas-answer.xml", 5070, calleeLog);

    const NatLab::ClientSide client(lab);
    ManagerHarness engine(FreeUdpPort(), "0.0.0.0");
    ASSERT_TRUE(engine.manager().running());
    const std::string sipPort = std::to_string(engine.manager().sipPort());
    const auto alice = engine.AddUser("alice", "pw", "203.0.113.1:5060");
    const auto bob = engine.AddUser("bob", "pw", "203.0.113.1:5070");
    for (const auto user : {alice, bob}) engine.manager().addUserCodec(user, 0);
    StunServerList& servers = *engine.manager().stunServers();
    const std::int32_t server = StartLabServer(servers, {alice, bob});
    ASSERT_GE(server, 0);
    EXPECT_EQ(servers.assign(server, bob + 1000), Result::NotAvailable) << "no such user";

    // Polled by the SIP thread alone.
    const auto discovered = engine.WaitFor("StunNetworkDiscovered", 40s);
    ASSERT_TRUE(discovered) << "discovery never concluded";
    EXPECT_EQ(discovered->numbers, (std::vector<std::int64_t>{server, behaviour.type}));
    const std::string router = "203.0.113.254";

    ASSERT_EQ(engine.manager().registerUser(alice), Result::Ok);
    ASSERT_TRUE(engine.WaitFor("UserRegistered", 10s));
    const std::string registered = ReadFile(registrarLog);
    const bool publicContact =
        registered.find("Contact: <sip:alice@" + router + ":" + sipPort + ">") != std::string::npos;
    EXPECT_EQ(publicContact, behaviour.usable) << registered;

    int context = 0;
    EXPECT_EQ(servers.preparePort(bob, &context),
              behaviour.usable ? Result::Ok : Result::NotAvailable);
    if (behaviour.usable) {
        ASSERT_TRUE(engine.WaitFor("StunPortReady", 15s));
    }
    std::int32_t call = -1;
    ASSERT_EQ(engine.manager().callCreate(bob, "carol", &call), Result::Ok);
    ASSERT_TRUE(engine.WaitFor("CallAccept", 10s));
    const std::string invited = ReadFile(calleeLog);
    EXPECT_EQ(invited.find("c=IN IP4 " + router) != std::string::npos, behaviour.usable) << invited;
    EXPECT_EQ(invited.find("Contact: <sip:bob@" + router) != std::string::npos, behaviour.usable)
        << invited;
    EXPECT_EQ(engine.manager().callHangup(call), Result::Ok);
    EXPECT_EQ(callee->Wait(10s), 0) << ReadFile(calleeLog);
    // A removed user takes its server assignment and prepared ports along.
    EXPECT_EQ(servers.preparePort(bob, &context),
              behaviour.usable ? Result::Ok : Result::NotAvailable);
    EXPECT_EQ(servers.userMapping(bob).has_value(), behaviour.usable);
    ASSERT_EQ(engine.manager().removeUser(bob), Result::Ok);
    EXPECT_FALSE(servers.userMapping(bob).has_value());
    EXPECT_EQ(servers.preparePort(bob, &context), Result::NotAvailable);

    ASSERT_EQ(engine.manager().unregisterUser(alice), Result::Ok);
    ASSERT_TRUE(engine.WaitFor("UserUnregistered", 10s));
    ASSERT_EQ(registrar->Wait(10s), 0) << ReadFile(registrarLog);

    // A call from the registrar's address and port passes the cone NATs
    // that let the registration through (a symmetric one gave the SIP port
    // another public port than the one STUN saw). The client hears of it
    // once its RTP port is mapped, and the answer, the hold and the resume
    // offers all name the mapped pair.
    if (behaviour.usable) {
        const std::string callerLog = directory + "/caller.log";
        auto caller = ServerSipp(lab, "uac-held-and-resumed.xml", 5060, callerLog,
                                 {"-s", "alice", router + ":" + sipPort});
        const auto created = engine.WaitFor("CallCreated", 15s);
        ASSERT_TRUE(created) << ReadFile(callerLog);
        const auto incoming = static_cast<std::int32_t>(created->numbers.at(1));
        ASSERT_TRUE(engine.WaitFor("CallCodecNegotiated", 1s));
        ASSERT_EQ(engine.manager().callAccept(incoming), Result::Ok);
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(engine.manager().callHold(incoming), Result::Ok);
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(engine.manager().callUnhold(incoming), Result::Ok);
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(engine.manager().callHangup(incoming), Result::Ok);
        EXPECT_EQ(caller->Wait(10s), 0) << ReadFile(callerLog);
        const std::string callerMessages = ReadFile(callerLog);
        const auto answers = SdpOf(callerMessages, "SIP/2.0 200 OK");
        const auto offers = SdpOf(callerMessages, "INVITE sip:");
        // The engine's answer comes first, the caller's answers to the hold and
        // the resume after it.
        ASSERT_FALSE(answers.empty()) << callerMessages;
        ASSERT_GE(offers.size(), 3u) << "the caller's offer, the hold and the resume";
        const std::string mediaPort = answers[0].substr(answers[0].rfind(' ') + 1);
        EXPECT_EQ(answers[0], router + " " + router + " " + mediaPort);
        EXPECT_EQ(offers[1], "0.0.0.0 " + router + " " + mediaPort) << "hold";
        EXPECT_EQ(offers[2], router + " " + router + " " + mediaPort) << "resume";
    }
    capture.Stop();
    EXPECT_EQ(capture.Faults(), std::vector<std::string>{});
}

// The far end's RTP and RTCP sockets on the server side of the laboratory:
// what reaches them through the router, and a tone in µ-law sent back.
class ServerMedia {
  public:
    struct Arrival {
        std::string from;  // address:port
        std::uint8_t payloadType;
    };

    explicit ServerMedia(const NatLab& lab) {
        const NatLab::ServerSide side(lab);
        for (std::uint16_t port = 41000; port < 42000 && rtcp_ < 0; port += 2) {
            rtp_ = Bind(port);
            rtcp_ = rtp_ >= 0 ? Bind(port + 1) : -1;
            if (rtcp_ < 0 && rtp_ >= 0) close(rtp_);
            port_ = port;
        }
        if (rtcp_ < 0) throw std::runtime_error("no RTP port pair on the server side");
    }
    ~ServerMedia() {
        close(rtp_);
        close(rtcp_);
    }
    ServerMedia(const ServerMedia&) = delete;
    ServerMedia& operator=(const ServerMedia&) = delete;

    std::uint16_t port() const { return port_; }

    // Sends one 20 ms packet of the tone to address:port, and answers the
    // RTP packets that arrived meanwhile.
    std::vector<Arrival> Exchange(std::uint32_t address, std::uint16_t port, double frequency,
                                  double amplitude) {
        std::int16_t pcm[160];
        for (auto& sample : pcm) {
            sample = static_cast<std::int16_t>(
                amplitude * std::sin(2 * std::numbers::pi * frequency * samples_++ / 8000.0));
        }
        std::uint8_t packet[12 + 160] = {0x80, 0};
        const std::uint16_t sequence = htons(sequence_++);
        const std::uint32_t timestamp = htonl(static_cast<std::uint32_t>(samples_));
        const std::uint32_t ssrc = htonl(0x5e4ee001);
        std::memcpy(packet + 2, &sequence, 2);
        std::memcpy(packet + 4, &timestamp, 4);
        std::memcpy(packet + 8, &ssrc, 4);
        std::int32_t count = 160;
        std::int32_t room = 160;
        ulaw_.Encode(&count, pcm, &room, packet + 12);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(address);
        to.sin_port = htons(port);
        sendto(rtp_, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        std::vector<Arrival> arrivals;
        std::uint8_t in[1500];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        for (ssize_t n; (n = recvfrom(rtp_, in, sizeof in, MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&from), &length)) >= 12;
             length = sizeof from) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            arrivals.push_back({std::string(text) + ":" + std::to_string(ntohs(from.sin_port)),
                                static_cast<std::uint8_t>(in[1] & 0x7f)});
        }
        return arrivals;
    }

  private:
    static int Bind(std::uint16_t port) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(NatLab::kServerAddress);
        address.sin_port = htons(port);
        if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return fd;
        }
        if (fd >= 0) close(fd);
        return -1;
    }

    int rtp_ = -1;
    int rtcp_ = -1;
    std::uint16_t port_ = 0;
    std::uint16_t sequence_ = 1;
    std::int64_t samples_ = 0;
    CrvMedia::CodecUlaw ulaw_;
};

// What a command run in the router's namespace prints.
std::string RouterSays(const NatLab& lab, const std::string& command) {
    std::string output;
    if (FILE* pipe =
            popen(("ip netns exec " + lab.routerNamespace() + " " + command).c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// A long hold behind a NAT whose bindings expire after a few silent seconds:
// the held call's keep-alives keep the router's translation and filter open
// for its RTP and RTCP ports, and after the resume audio flows both ways on
// the pair the SDP announced.
TEST(SipStunHoldTest, AHeldCallKeepsItsNatBindingsAndResumesOnTheSameMapping) {
    if (const auto reason = NatLab::Unavailable()) GTEST_SKIP() << *reason;
    constexpr int kUdpTimeoutSeconds = 3;
    constexpr double kAmplitude = 8000.0;
    constexpr double kEngineTone = 600.0;
    constexpr double kFarTone = 1000.0;
    NatLab lab("port-restricted-cone", kUdpTimeoutSeconds);
    const std::string directory = TestDirectory(lab.name() + "-hold");
    RingovaTest::TsharkCapture capture("udp", directory + "/wire.pcap", lab.serverNamespace(),
                                       lab.serverInterface());
    ServerMedia far(lab);
    const std::string calleeLog = directory + "/callee.log";
    auto callee = ServerSipp(lab, "uas-held-and-resumed.xml", 5070, calleeLog,
                             {"-key", "probe_port", std::to_string(far.port())});

    const NatLab::ClientSide client(lab);
    ToneAudioLayer device(kEngineTone, kAmplitude);
    HarnessOptions options;
    options.audio = &device;
    options.mediaKeepAlive = std::chrono::milliseconds(1000);
    ManagerHarness engine(FreeUdpPort(), "0.0.0.0", options);
    ASSERT_TRUE(engine.manager().running());
    const auto user = engine.AddUser("bob", "pw", "203.0.113.1:5070");
    engine.manager().addUserCodec(user, 0);
    StunServerList& servers = *engine.manager().stunServers();
    ASSERT_GE(StartLabServer(servers, {user}), 0);
    ASSERT_TRUE(engine.WaitFor("StunNetworkDiscovered", 40s));
    int context = 0;
    ASSERT_EQ(servers.preparePort(user, &context), Result::Ok);
    ASSERT_TRUE(engine.WaitFor("StunPortReady", 15s));
    std::int32_t call = -1;
    ASSERT_EQ(engine.manager().callCreate(user, "carol", &call), Result::Ok);
    ASSERT_TRUE(engine.WaitFor("CallAccept", 10s));
    const auto offered = SdpOf(ReadFile(calleeLog), "INVITE sip:");
    ASSERT_FALSE(offered.empty());
    const std::string router = "203.0.113.254";
    ASSERT_EQ(offered[0].rfind(router + " " + router + " ", 0), 0u) << offered[0];
    const std::string mappedPort = offered[0].substr(offered[0].rfind(' ') + 1);
    const std::string mapped = router + ":" + mappedPort;

    std::this_thread::sleep_for(1s);
    ASSERT_EQ(engine.manager().callHold(call), Result::Ok);
    std::this_thread::sleep_for(std::chrono::seconds(3 * kUdpTimeoutSeconds));
    // Long after a silent flow would have been forgotten, the router still
    // lets the far end's RTP and RTCP in.
    const std::string contacted = RouterSays(lab, "nft -n list set ip lab endpoints");
    for (const int port : {int{far.port()}, far.port() + 1}) {
        EXPECT_NE(contacted.find("203.0.113.1 . " + std::to_string(port)), std::string::npos)
            << "the binding towards port " << port << " expired:\n"
            << contacted;
    }

    ASSERT_EQ(engine.manager().callUnhold(call), Result::Ok);
    int audioFromMapping = 0;
    std::set<std::string> sources;
    for (int packet = 0; packet < 150; ++packet) {
        for (const auto& arrival :
             far.Exchange(NatLab::kRouterAddress, static_cast<std::uint16_t>(std::stoi(mappedPort)),
                          kFarTone, kAmplitude)) {
            sources.insert(arrival.from);
            if (arrival.from == mapped && arrival.payloadType == 0) ++audioFromMapping;
        }
        std::this_thread::sleep_for(20ms);
    }
    const auto heard = device.Played();
    EXPECT_EQ(engine.manager().callHangup(call), Result::Ok);
    EXPECT_EQ(callee->Wait(10s), 0) << ReadFile(calleeLog);
    capture.Stop();

    EXPECT_GE(audioFromMapping, 100) << "the engine's audio came from another pair";
    EXPECT_EQ(sources, std::set<std::string>{mapped});
    ASSERT_GE(heard.size(), 8000u);
    const std::vector<std::int16_t> lastSecond(heard.end() - 8000, heard.end());
    std::cout << "after the resume the engine hears "
              << RingovaTest::ToneAmplitude(lastSecond, kFarTone) << " of the far tone\n";
    EXPECT_NEAR(RingovaTest::ToneAmplitude(lastSecond, kFarTone), kAmplitude, kAmplitude * 0.3);

    // On the wire: the keep-alives (an RTP packet of an unused payload type,
    // a receiver report) came from the mapped pair while the call was held.
    const std::string decode = "-d udp.port==" + std::to_string(far.port()) +
                               ",rtp -d udp.port==" + std::to_string(far.port() + 1) + ",rtcp ";
    const auto keepAlives =
        capture.Dissect(decode + "-Y \"rtp.p_type == 20 && ip.src == " + router +
                        " && udp.srcport == " + mappedPort + "\" -T fields -e frame.number");
    const auto reports = capture.Dissect(decode + "-Y \"rtcp.pt == 201 && ip.src == " + router +
                                         "\" -T fields -e frame.number");
    EXPECT_GE(keepAlives.size(), 4u);
    EXPECT_GE(reports.size(), 4u);
    EXPECT_EQ(capture.Faults(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Behaviours, SipStunNatTest,
                         ::testing::Values(Behaviour{"full-cone", 3, true},
                                           Behaviour{"port-restricted-cone", 5, true},
                                           Behaviour{"symmetric", 4, false}),
                         [](const auto& instance) {
                             std::string name = instance.param.name;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
