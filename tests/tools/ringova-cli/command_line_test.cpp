#include "command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

namespace {

using Args = std::vector<std::string>;
using namespace std::chrono_literals;

std::string ErrorOf(const Args& args) {
    const auto parsed = CommandLine::Parse(args);
    const auto* error = std::get_if<std::string>(&parsed);
    return error ? *error : "";
}

class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("RINGOVA_SIP_ADDRESS", "127.0.0.1", 1); }
};

TEST_F(CommandLineTest, RefusesMalformedInputWithAMessage) {
    const struct {
        Args args;
        const char* says;
    } cases[] = {
        {{}, "no command"},
        {{"dial"}, "unknown command"},
        {{"call"}, "needs the address"},
        {{"call", "--for", "3s"}, "needs the address"},
        {{"call", "bob"}, "not a SIP address"},
        {{"call", "sip:@host"}, "not a SIP address"},
        {{"call", "sip:bob@"}, "not a SIP address"},
        {{"call", "sip:bob@a@b"}, "not a SIP address"},
        {{"call", "sip:bob@host:0"}, "not a SIP address"},
        {{"call", "sip:bob@host:65536"}, "not a SIP address"},
        {{"call", "sip:bob@host:5x"}, "not a SIP address"},
        {{"call", "sip:bob@ho st"}, "not a SIP address"},
        {{"call", "sip:bo\"b@host"}, "not a SIP address"},
        {{"call", "sip:bob\r\nVia: x@host"}, "not a SIP address"},
        {{"call", "sip:bob@host", "--for"}, "needs a value"},
        {{"call", "sip:bob@host", "--for", "0s"}, "not a duration"},
        {{"call", "sip:bob@host", "--for", "-3"}, "not a duration"},
        {{"call", "sip:bob@host", "--for", "3h"}, "not a duration"},
        {{"call", "sip:bob@host", "--for", "99999999999"}, "not a duration"},
        {{"call", "sip:bob@host", "--dtmf", "12x"}, "not DTMF digits"},
        {{"call", "sip:bob@host", "--dtmf", ""}, "not DTMF digits"},
        {{"call", "sip:bob@host", "--record", ""}, "needs a file name"},
        {{"call", "sip:bob@host", "--play", ""}, "needs a file name"},
        {{"call", "sip:bob@host", "--play", "a.wav", "--device", "system"}, "null device"},
        {{"call", "sip:bob@host", "--codecs", "pcmu,opus"}, "not a codec list"},
        {{"call", "sip:bob@host", "--codecs", "pcmu,pcmu"}, "not a codec list"},
        {{"call", "sip:bob@host", "--codecs", "pcmu,"}, "not a codec list"},
        {{"call", "sip:bob@host", "--codecs", "telephone-event"}, "not a codec list"},
        {{"register", "--codecs", "pcmu"}, "unknown option"},
        {{"call", "sip:bob@host", "--account", "alice", "--password-file", "f"}, "go together"},
        {{"register", "alice", "--account", "sip:alice@host", "--password-file", "f"},
         "one account"},
        {{"call", "sip:bob@host", "--config", ""}, "needs a file name"},
        {{"call", "sip:bob@host", "extra"}, "unexpected argument"},
        {{"call", "sip:bob@host", "--auto"}, "needs a value"},
        {{"answer", "--dtmf", "1"}, "unknown option"},
        {{"call", "sip:bob@host", "--password", "secret"}, "unknown option"},
        {{"call", "sip:bob@host", "--account", "sip:alice@host"}, "go together"},
        {{"call", "sip:bob@host", "--password-file", "f"}, "go together"},
        {{"register"}, "needs an account"},
        {{"devices", "--sip-port", "70000"}, "not a port"},
        {{"answer", "--rtp-port", "0"}, "not a port"},
        {{"register", "--rtp-port", "8000"}, "unknown option"},
        {{"interactive", "--for", "3s"}, "unknown option"},
        {{"answer", "--sip-address", "localhost"}, "not an IPv4 address"},
        {{"answer", "--sip-address", "127.0.0.1 "}, "not an IPv4 address"},
    };
    for (const auto& c : cases) {
        const std::string error = ErrorOf(c.args);
        std::string joined;
        for (const auto& arg : c.args) joined += "[" + arg + "]";
        EXPECT_NE(error.find(c.says), std::string::npos) << joined << " answered: " << error;
    }
}

TEST_F(CommandLineTest, ACallTakesEveryOption) {
    const auto parsed =
        CommandLine::Parse({"call", "sip:bob@example.org:5070", "--for", "1500ms", "--timeout",
                            "2m", "--record", "out.wav", "--dtmf", "12*#a", "--account",
                            "sip:alice@pbx.test", "--password-file", "pw", "--sip-port", "5080"});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<std::string>(parsed);
    const auto& line = std::get<CommandLine>(parsed);
    EXPECT_EQ(line.command, CommandLine::Command::Call);
    EXPECT_EQ(line.target->user, "bob");
    EXPECT_EQ(line.target->host, "example.org:5070");
    EXPECT_EQ(line.talkFor, 1500ms);
    EXPECT_EQ(line.ringTimeout, 120s);
    EXPECT_EQ(line.recordFile, "out.wav");
    EXPECT_EQ(line.dtmf, "12*#a");
    EXPECT_EQ(line.account->user, "alice");
    EXPECT_EQ(line.account->host, "pbx.test");
    EXPECT_EQ(line.passwordFile, "pw");
    EXPECT_EQ(line.sipPort, 5080);
    EXPECT_EQ(line.sipAddress, "127.0.0.1") << "taken from RINGOVA_SIP_ADDRESS";
}

TEST_F(CommandLineTest, AccountsComeFromTheConfigurationByName) {
    const struct {
        Args args;
        const char* name;
        const char* config;
    } cases[] = {
        {{"register", "office"}, "office", ""},
        {{"unregister", "--account", "office", "--config", "/etc/r.conf"}, "office", "/etc/r.conf"},
        {{"answer", "--config", "r.conf"}, "", "r.conf"},  // its default account
        {{"call", "sip:bob@host", "--account", "home"}, "home", ""},
    };
    for (const auto& c : cases) {
        const auto parsed = CommandLine::Parse(c.args);
        ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<std::string>(parsed);
        const auto& line = std::get<CommandLine>(parsed);
        EXPECT_TRUE(line.useConfiguration) << c.args[0];
        EXPECT_EQ(line.accountName, c.name);
        EXPECT_EQ(line.configFile, c.config);
        EXPECT_FALSE(line.account);
    }
}

TEST_F(CommandLineTest, PlayCodecsAndDevice) {
    const auto parsed = CommandLine::Parse(
        {"answer", "--play", "in.wav", "--device", "NULL", "--codecs", "g729,pcma"});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<std::string>(parsed);
    const auto& line = std::get<CommandLine>(parsed);
    EXPECT_EQ(line.playFile, "in.wav");
    EXPECT_EQ(line.device, "NULL");
    EXPECT_EQ(line.codecs, (std::vector<std::int32_t>{16, 6, 29})) << "events added last";
    const auto plain = CommandLine::Parse({"call", "sip:bob@host"});
    EXPECT_EQ(std::get<CommandLine>(plain).codecs, (std::vector<std::int32_t>{0, 6, 1, 29}));
    EXPECT_EQ(ErrorOf({"codecs"}), "");
    for (const char* device : {"null", "Null Device", "NULL d"})
        EXPECT_TRUE(CommandLine::NamesNullDevice(device)) << device;
    for (const char* device : {"", "nul", "l", "device", "null devices", "system"})
        EXPECT_FALSE(CommandLine::NamesNullDevice(device)) << device;
}

TEST_F(CommandLineTest, TheSipAddressOptionWinsAndOneIsNeeded) {
    const auto parsed = CommandLine::Parse({"answer", "--auto", "--sip-address", "127.0.0.2"});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed));
    EXPECT_EQ(std::get<CommandLine>(parsed).sipAddress, "127.0.0.2");
    EXPECT_TRUE(std::get<CommandLine>(parsed).autoAnswer);

    unsetenv("RINGOVA_SIP_ADDRESS");
    EXPECT_NE(ErrorOf({"answer"}).find("no SIP address"), std::string::npos);
    EXPECT_EQ(ErrorOf({"devices"}), "") << "listing devices needs no network";
}

TEST_F(CommandLineTest, HelpWinsAnywhere) {
    for (const Args& args : {Args{"--help"}, Args{"-h"}, Args{"call", "sip:b@h", "--help"}}) {
        const auto parsed = CommandLine::Parse(args);
        ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed));
        EXPECT_EQ(std::get<CommandLine>(parsed).command, CommandLine::Command::Help);
    }
}

}  // namespace
