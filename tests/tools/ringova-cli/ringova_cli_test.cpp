// The real ringova-cli process against real peers on 127.0.0.1, with the
// engine's sound device on a JACK dummy server or the null device: exit
// statuses, the event stream, DTMF, answering, registration, two instances
// talking to each other, accounts of the configuration file, codecs.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"
#include "jack_dummy_server.h"
#include "ringova_engine.h"
#include "support/baresip_peer.h"
#include "support/sip_peers.h"
#include "tone_analysis.h"
#include "tone_wave_file.h"
#include "wave_file.h"

namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

// The names of `events` that appear in `names`, in stream order.
Names Only(const Names& names, const Names& events) {
    Names kept;
    for (const auto& name : names) {
        if (std::find(events.begin(), events.end(), name) != events.end()) kept.push_back(name);
    }
    return kept;
}

// A socket on 127.0.0.1 that takes datagrams and never answers: a call to it
// rings into silence (a closed port would refuse it at once by ICMP).
int SilentSocket(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// A WAV file whose header was completed when the call ended (its data size
// is what the file holds) and that holds at least half a second.
void ExpectCompleteRecording(const std::string& path) {
    const std::string wave = ReadFile(path);
    ASSERT_GE(wave.size(), 44u) << "no recording at " << path;
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    std::uint32_t dataBytes = 0;
    for (int i = 3; i >= 0; --i)
        dataBytes = dataBytes << 8 | static_cast<std::uint8_t>(wave[40 + i]);
    EXPECT_EQ(dataBytes, wave.size() - 44) << "the header was not completed";
    EXPECT_GT(dataBytes, 8000u) << "less than half a second recorded";
}

class RingovaCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        directory_ = TestDirectory(std::string("ringova_cli_") + test->name());
        ASSERT_TRUE(sound_.Start("rcl" + std::to_string(getpid()), 8000, 128));
    }

    // Calls run on their own RTP port, so that two processes can talk at once.
    std::unique_ptr<CliProcess> Run(std::vector<std::string> args, bool withInput = false,
                                    const std::vector<std::string>& environment = {}) {
        args.insert(args.end(),
                    {"--sip-address", "127.0.0.1", "--sip-port", std::to_string(FreeUdpPort())});
        if (args[0] == "call" || args[0] == "answer" || args[0] == "interactive") {
            args.insert(args.end(), {"--rtp-port", std::to_string(FreeUdpPort() & ~1)});
        }
        return std::make_unique<CliProcess>(directory_, "cli" + std::to_string(++runs_), args,
                                            withInput, environment);
    }

    std::string PasswordFile(const std::string& password) {
        const std::string path = directory_ + "/password";
        std::ofstream(path) << password << "\n";
        return path;
    }

    std::string directory_;
    int runs_ = 0;
    RingovaTest::JackDummyServer sound_;
};

TEST_F(RingovaCliTest, CallAnsweredByBaresipEndsAfterItsTimeAndRecords) {
    BaresipPeer peer("cli_answered", 440, "bob");
    const std::string recording = directory_ + "/call.wav";
    auto cli = Run({"call", peer.uri(), "--for", "2s", "--record", recording});
    ASSERT_EQ(cli->Wait(20s), 0) << cli->Messages() << "\nbaresip: " << peer.logPath();

    const Names names = cli->EventNames();
    EXPECT_EQ(Only(names, {"started", "call_create", "call_accept", "call_hangup", "exit"}),
              (Names{"started", "call_create", "call_accept", "call_hangup", "exit"}));
    const auto events = cli->Events();
    const auto hangup = *cli->WaitForEvent("call_hangup", 0ms);
    EXPECT_EQ(hangup["cause"], 16);
    EXPECT_EQ(hangup["call"], cli->WaitForEvent("call_create", 0ms)->at("call"));
    EXPECT_EQ(events.back()["status"], 0);

    ExpectCompleteRecording(recording);
}

TEST_F(RingovaCliTest, CallOutcomesGiveTheirExitStatus) {
    SippPeer busy("cli_busy", "uas-refuse.xml", 0, "", 1,
                  {"-key", "status", "SIP/2.0 486 Busy Here"});
    auto busyCall = Run({"call", "sip:bob@127.0.0.1:" + std::to_string(busy.port())});
    std::uint16_t silentPort = 0;
    const int silent = SilentSocket(silentPort);
    ASSERT_GE(silent, 0);
    auto silentCall =
        Run({"call", "sip:bob@127.0.0.1:" + std::to_string(silentPort), "--timeout", "2s"});

    EXPECT_EQ(busyCall->Wait(20s), 3) << busyCall->Messages();
    EXPECT_FALSE(busyCall->WaitForEvent("call_accept", 0ms));
    EXPECT_TRUE(busyCall->WaitForEvent("call_hangup", 0ms));

    EXPECT_EQ(silentCall->Wait(20s), 5) << silentCall->Messages();
    EXPECT_FALSE(silentCall->WaitForEvent("call_accept", 0ms));
    ::close(silent);
}

TEST_F(RingovaCliTest, DtmfDigitsReachThePeerAsTelephoneEvents) {
    BaresipPeer peer("cli_dtmf", 440, "bob");
    auto cli = Run({"call", peer.uri(), "--for", "4s", "--dtmf", "19#"});
    ASSERT_EQ(cli->Wait(20s), 0) << cli->Messages();
    Names sent;
    for (const auto& event : cli->Events()) {
        if (event["event"] == "dtmf_sent") sent.push_back(event["digit"]);
    }
    EXPECT_EQ(sent, (Names{"1", "9", "#"}));
    const std::string log = ReadFile(peer.logPath());
    for (const char* digit : {"'1' (end=1)", "'9' (end=1)", "'#' (end=1)"}) {
        EXPECT_NE(log.find(std::string("received event: ") + digit), std::string::npos)
            << digit << " not seen by baresip; see " << peer.logPath();
    }
}

TEST_F(RingovaCliTest, InterruptEndsTheCallWithBye) {
    BaresipPeer peer("cli_interrupt", 440, "bob");
    auto cli = Run({"call", peer.uri()});
    ASSERT_TRUE(cli->WaitForEvent("call_accept", 15s)) << cli->Messages();
    cli->Signal(SIGINT);
    EXPECT_EQ(cli->Wait(10s), 0) << "an answered call ended by the user counts as answered";
    EXPECT_TRUE(cli->WaitForEvent("call_hangup", 0ms));
    EXPECT_NE(ReadFile(peer.logPath()).find("BYE"), std::string::npos);
}

TEST_F(RingovaCliTest, SecondInterruptEndsAtOnceWhileTheFirstStillWaits) {
    std::uint16_t port = 0;
    const int silent = SilentSocket(port);
    ASSERT_GE(silent, 0);
    auto cli = Run({"call", "sip:bob@127.0.0.1:" + std::to_string(port)});
    ASSERT_TRUE(cli->WaitForEvent("call_create", 10s)) << cli->Messages();
    // The first interrupt cancels the call and waits for the peer, which
    // never answers; the second must not wait for that.
    cli->Signal(SIGTERM);
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(cli->Running()) << "the first interrupt must wind down, not exit at once";
    cli->Signal(SIGINT);
    cli->Wait(1s);
    EXPECT_FALSE(cli->Running());
    ::close(silent);
}

TEST_F(RingovaCliTest, AnswerAutoTakesBaresipsCallsAndRecordsUntilTheCallerHangsUp) {
    const std::string recording = directory_ + "/answered.wav";
    auto cli = Run({"answer", "--auto", "--record", recording});
    const auto started = cli->WaitForEvent("started", 10s);
    ASSERT_TRUE(started) << cli->Messages();
    BaresipPeer peer("cli_answer", 440, "carol");
    const std::string port = std::to_string((*started)["sip_port"].get<int>());
    ASSERT_TRUE(peer.Dial("sip:ringova@127.0.0.1:" + port));
    ASSERT_TRUE(cli->WaitForEvent("call_accept", 10s)) << cli->Messages();
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(peer.Hangup());
    ASSERT_TRUE(cli->WaitForEvent("call_hangup", 10s));
    cli->Signal(SIGTERM);
    EXPECT_EQ(cli->Wait(10s), 0) << cli->Messages();
    EXPECT_EQ(Only(cli->EventNames(), {"call_created", "call_accept", "call_hangup"}),
              (Names{"call_created", "call_accept", "call_hangup"}));
    ExpectCompleteRecording(recording);
}

TEST_F(RingovaCliTest, RegistersWithKamailioByDigest) {
    KamailioPeer registrar("cli_register");
    const std::string account = "sip:alice@127.0.0.1:" + std::to_string(registrar.port());
    const struct {
        const char* command;
        const char* password;
        int status;
        const char* lastEvent;
    } cases[] = {
        {"register", "alice-secret", 0, "registered"},
        {"unregister", "alice-secret", 0, "unregistered"},
        {"register", "wrong", 6, "registration_failure"},
    };
    for (const auto& c : cases) {
        auto cli =
            Run({c.command, "--account", account, "--password-file", PasswordFile(c.password)});
        EXPECT_EQ(cli->Wait(20s), c.status) << c.command << " " << c.password << cli->Messages();
        EXPECT_TRUE(cli->WaitForEvent(c.lastEvent, 0ms)) << c.command << " " << c.password;
    }
}

TEST_F(RingovaCliTest, AnswerWithAnAccountTakesCallsThroughItsRegistrar) {
    KamailioPeer registrar("cli_answer_registrar");
    const std::string account = "sip:alice@127.0.0.1:" + std::to_string(registrar.port());
    auto cli = Run({"answer", "--account", account, "--password-file", PasswordFile("alice-secret"),
                    "--for", "1s"});
    ASSERT_TRUE(cli->WaitForEvent("registered", 10s)) << cli->Messages();
    BaresipPeer caller("cli_answer_caller", 440, "carol");
    ASSERT_TRUE(caller.Dial(account));
    EXPECT_EQ(cli->Wait(20s), 0) << cli->Messages() << "\nbaresip: " << caller.logPath();
    EXPECT_EQ(Only(cli->EventNames(),
                   {"registered", "call_created", "call_accept", "call_hangup", "unregistered"}),
              (Names{"registered", "call_created", "call_accept", "call_hangup", "unregistered"}));
}

// The answer to the latest command named `command`: its reply or error.
std::optional<nlohmann::json> LatestAnswer(const CliProcess& cli, const std::string& command) {
    std::optional<nlohmann::json> latest;
    for (const auto& event : cli.Events()) {
        if ((event["event"] == "reply" || event["event"] == "error") &&
            event.value("command", "") == command)
            latest = event;
    }
    return latest;
}

TEST_F(RingovaCliTest, InteractiveCommandsDriveACall) {
    BaresipPeer peer("cli_interactive", 440, "bob");
    auto cli = Run({"interactive"}, true);
    ASSERT_TRUE(cli->WaitForEvent("started", 10s)) << cli->Messages();
    cli->Send("dial not-an-address\nhold\nfly away\ntransfer sip:carol@127.0.0.1\n");
    cli->Send("dial " + peer.uri() + "\r\n");
    ASSERT_TRUE(cli->WaitForEvent("call_accept", 10s)) << cli->Messages();
    cli->Send("dtmf 4x\ndtmf 42\n");
    const auto sent = cli->WaitForEvent("dtmf_sent", 5s);
    ASSERT_TRUE(sent);
    EXPECT_EQ((*sent)["digit"], "4");
    std::this_thread::sleep_for(1500ms);  // both digits and their end packets
    cli->Send("hold\n");
    std::this_thread::sleep_for(500ms);
    cli->Send("unhold\nhangup\nquit\n");
    EXPECT_EQ(cli->Wait(10s), 0) << cli->Messages();

    const struct {
        const char* command;
        const char* answer;  // "reply" with result 0, or the error's text
    } expected[] = {
        {"dial", "reply"},          {"dtmf", "reply"},   {"hold", "reply"},
        {"unhold", "reply"},        {"hangup", "reply"}, {"transfer", "not available"},
        {"fly", "unknown command"},
    };
    for (const auto& e : expected) {
        const auto answer = LatestAnswer(*cli, e.command);
        ASSERT_TRUE(answer) << e.command;
        if (std::string(e.answer) == "reply") {
            EXPECT_EQ((*answer)["event"], "reply") << e.command << ": " << answer->dump();
            EXPECT_EQ((*answer)["result"], 0) << e.command;
        } else {
            EXPECT_NE(answer->value("text", "").find(e.answer), std::string::npos)
                << answer->dump();
        }
    }
    std::vector<std::string> errors;
    for (const auto& event : cli->Events()) {
        if (event["event"] == "error") errors.push_back(event["command"]);
    }
    EXPECT_EQ(errors, (Names{"dial", "hold", "fly", "transfer", "dtmf"}))
        << "bad address, hold without a call, unknown word, transfer, bad digits";
    EXPECT_NE(ReadFile(peer.logPath()).find("received event: '2' (end=1)"), std::string::npos);
    EXPECT_NE(ReadFile(peer.logPath()).find("BYE"), std::string::npos);
}

TEST_F(RingovaCliTest, MalformedCommandLineExitsWithUsageStatusAndNoEngine) {
    auto cli = Run({"call", "sip:bob@127.0.0.1:5060", "--dtmf", "x"});
    EXPECT_EQ(cli->Wait(5s), 2);
    EXPECT_NE(cli->Messages().find("not DTMF digits"), std::string::npos);
    EXPECT_TRUE(cli->Events().empty());
}

struct Heard {
    double dominant = 0;
    double amplitude = 0;  // of `frequency`, in 16-bit units
};

// The second second of a recording: its dominant frequency and the
// amplitude of `frequency` in it.
Heard Listen(const std::string& path, double frequency) {
    const auto wave = RingovaTest::WaveFile::Load(path);
    EXPECT_TRUE(wave.ValidPcmHeader()) << path << " is not a complete 8 kHz recording";
    const auto samples = RingovaTest::ToFullScale(wave.Samples());
    if (samples.size() < 16000) {
        ADD_FAILURE() << path << " holds less than two seconds";
        return {};
    }
    const std::span<const float> second(samples.data() + 8000, 8000);
    return {RingovaTest::DominantFrequency(second, 8000),
            RingovaTest::ToneAmplitude(second, 8000, frequency) * 32768};
}

TEST_F(RingovaCliTest, TwoInstancesTalkBothWaysOnTheNullDevice) {
    constexpr double kLevel = 8000;
    const std::string callerTone =
        RingovaTest::WriteToneWave(directory_ + "/caller-tone.wav", 440, kLevel, 10);
    const std::string calleeTone =
        RingovaTest::WriteToneWave(directory_ + "/callee-tone.wav", 1000, kLevel, 10);
    auto callee = Run({"answer", "--play", calleeTone, "--record", directory_ + "/callee.wav"},
                      false, {"RINGOVA_NULL_PLAYBACK=" + directory_ + "/callee-heard.wav"});
    const auto started = callee->WaitForEvent("started", 10s);
    ASSERT_TRUE(started) << callee->Messages();
    const std::string port = std::to_string((*started)["sip_port"].get<int>());
    auto caller = Run({"call", "sip:ringova@127.0.0.1:" + port, "--for", "3s", "--play", callerTone,
                       "--record", directory_ + "/caller.wav"},
                      false, {"RINGOVA_NULL_PLAYBACK=" + directory_ + "/caller-heard.wav"});
    EXPECT_EQ(caller->Wait(20s), 0) << caller->Messages();
    EXPECT_EQ(callee->Wait(20s), 0)
        << "the callee ends when the caller hangs up" << callee->Messages();

    EXPECT_EQ(
        Only(caller->EventNames(),
             {"started", "audio_device", "call_create", "call_accept", "call_hangup", "exit"}),
        (Names{"started", "audio_device", "call_create", "call_accept", "call_hangup", "exit"}));
    EXPECT_EQ(
        Only(callee->EventNames(),
             {"started", "audio_device", "call_created", "call_accept", "call_hangup", "exit"}),
        (Names{"started", "audio_device", "call_created", "call_accept", "call_hangup", "exit"}));
    EXPECT_EQ(caller->WaitForEvent("audio_device", 0ms)->at("name"), "Null device");

    const struct {
        const char* file;
        double frequency;  // the other side's tone
    } heard[] = {
        {"/caller-heard.wav", 1000},
        {"/callee-heard.wav", 440},
        {"/caller.wav", 1000},
        {"/callee.wav", 440},
    };
    for (const auto& h : heard) {
        const Heard got = Listen(directory_ + h.file, h.frequency);
        // What the device played is the other side's tone alone, at the
        // level it was sent (G.711 keeps it within a decibel); a recording
        // mixes it with the side's own tone.
        if (std::string(h.file).find("heard") != std::string::npos) {
            EXPECT_NEAR(got.dominant, h.frequency, 10) << h.file;
            EXPECT_NEAR(20 * std::log10(got.amplitude / kLevel), 0, 1) << h.file;
        } else {
            EXPECT_GT(got.amplitude, kLevel / 3) << h.file;
        }
    }
}

// Passwords enciphered as the window stores them, with the key file beside.
class ConfigurationFile {
  public:
    static constexpr const char* kKey = "0123456789abcdefghijklmnopqrstuv";

    explicit ConfigurationFile(const std::string& directory) : directory_(directory) {
        std::ofstream(directory + "/ringova2.key") << kKey;
    }
    static std::string Enciphered(const std::string& password) {
        std::string text(RINGOVA_AES_TEXT_CAPACITY(password.size()), '\0');
        EXPECT_EQ(AESEncryptDataInCBCMode(reinterpret_cast<const uint8_t*>(password.data()),
                                          text.data(), static_cast<int32_t>(password.size()),
                                          reinterpret_cast<const uint8_t*>(kKey), 2),
                  0);
        return text.substr(0, text.find('\0'));
    }
    void Add(const std::string& name, const std::string& tech, const std::string& host,
             const std::string& password) {
        accounts_ += "<account><tech>" + tech + "</tech><name>" + name + "</name><host>" + host +
                     "</host><username>alice</username><password>" + password +
                     "</password></account>";
    }
    std::string Write(const std::string& defaultAccount) const {
        const std::string path = directory_ + "/ringova2.conf";
        std::ofstream(path) << "<options><general><default_account>" << defaultAccount
                            << "</default_account></general><accounts>" << accounts_
                            << "</accounts></options>";
        return path;
    }

  private:
    std::string directory_;
    std::string accounts_;
};

TEST_F(RingovaCliTest, AccountsOfTheConfigurationFileRegister) {
    KamailioPeer registrar("cli_configuration");
    const std::string host = "127.0.0.1:" + std::to_string(registrar.port());
    ConfigurationFile configuration(directory_);
    configuration.Add("office", "0", host, ConfigurationFile::Enciphered("alice-secret"));
    configuration.Add("clear", "0", host, "alice-secret");
    configuration.Add("stale", "0", host, ConfigurationFile::Enciphered("old-secret"));
    configuration.Add("iax", "1", host, "alice-secret");
    configuration.Add("odd", "0", "127.0.0.1\r\nVia: x", "alice-secret");
    const std::string path = configuration.Write("office");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;  // the last event, or the message
    } cases[] = {
        {{"register", "office", "--config", path}, 0, "registered"},
        {{"unregister", "--config", path}, 0, "unregistered"},  // the default account
        {{"register", "clear", "--config", path}, 0, "registered"},
        {{"register", "stale", "--config", path}, 6, "registration_failure"},
        {{"register", "iax", "--config", path}, 1, "not a SIP account"},
        {{"register", "odd", "--config", path}, 1, "is not user@host"},
        {{"register", "nobody", "--config", path}, 1, "no account \"nobody\""},
        {{"register", "office", "--config", directory_ + "/none.conf"}, 1, "cannot read"},
    };
    for (const auto& c : cases) {
        auto cli = Run(c.args);
        const std::string what = c.args[0] + " " + c.args[1];
        EXPECT_EQ(cli->Wait(20s), c.status) << what << ": " << cli->Messages();
        if (c.status == 1) {
            EXPECT_NE(cli->Messages().find(c.says), std::string::npos) << what << cli->Messages();
        } else {
            EXPECT_TRUE(cli->WaitForEvent(c.says, 0ms)) << what;
        }
    }
    // Without --config, the user's data directory.
    auto fromHome = Run({"register", "office"}, false, {"RINGOVA_HOME=" + directory_});
    EXPECT_EQ(fromHome->Wait(20s), 0) << fromHome->Messages();
    EXPECT_NE(registrar.Log().find("REGISTER alice"), std::string::npos);
}

TEST_F(RingovaCliTest, CodecsListsTheOfferAndACallNegotiatesTheChosenOne) {
    auto list = Run({"codecs"});
    ASSERT_EQ(list->Wait(10s), 0) << list->Messages();
    std::map<std::string, int> offered;
    for (const auto& event : list->Events()) {
        if (event["event"] == "codec") offered[event["name"]] = event["offered"];
    }
    EXPECT_EQ(offered["pcmu"], 1);
    EXPECT_EQ(offered["pcma"], 2);
    EXPECT_EQ(offered["telephone-event"], 4);
    EXPECT_EQ(offered["g729"], 0);

    BaresipPeer peer("cli_codecs", 440, "bob");
    auto cli = Run({"call", peer.uri(), "--for", "1s", "--codecs", "pcma"});
    ASSERT_EQ(cli->Wait(20s), 0) << cli->Messages();
    const auto codec = cli->WaitForEvent("call_codec", 0ms);
    ASSERT_TRUE(codec);
    EXPECT_EQ((*codec)["codec"], 6);
}

TEST_F(RingovaCliTest, TheNullDeviceIsListedLastAndDevicesAreChosenByName) {
    auto devices = Run({"devices"});
    ASSERT_EQ(devices->Wait(10s), 0) << devices->Messages();
    std::vector<std::string> names;
    for (const auto& event : devices->Events()) {
        if (event["event"] == "device") names.push_back(event["name"]);
    }
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "Null device");

    std::ofstream(directory_ + "/text.wav") << "not a wave";
    const struct {
        std::vector<std::string> args;
        const char* says;
    } refused[] = {
        {{"answer", "--device", "nosuch"}, "no sound device named like \"nosuch\""},
        {{"answer", "--play", directory_ + "/text.wav"}, "is not a WAV file"},
        {{"answer", "--play", directory_ + "/none.wav"}, "is not a WAV file"},
    };
    for (const auto& r : refused) {
        auto cli = Run(r.args);
        EXPECT_EQ(cli->Wait(10s), 1) << r.args[2];
        EXPECT_NE(cli->Messages().find(r.says), std::string::npos) << cli->Messages();
    }
}

}  // namespace
