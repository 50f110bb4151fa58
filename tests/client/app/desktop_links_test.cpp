// Links and account files opened from other programs: the desktop entry and the account
// file type are installed into a private XDG data directory, xdg-open starts a second
// ringova for a sip: link or an account file, and the running instance (a real ringova on
// a private Xvfb display, with a JACK dummy sound card) dials or imports.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "../qt_core_app.h"
#include "jack_dummy_server.h"
#include "peer_process.h"
#include "single_instance.h"
#include "xvfb_display.h"

namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A UDP socket on 127.0.0.1 that stands in for a registrar: it only listens.
class UdpListener {
  public:
    UdpListener() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~UdpListener() { close(fd_); }
    int port() const { return port_; }
    // The first datagram within the timeout; empty when none came.
    std::string Receive(std::chrono::milliseconds timeout) {
        pollfd wanted{fd_, POLLIN, 0};
        if (poll(&wanted, 1, static_cast<int>(timeout.count())) != 1) return {};
        char buffer[4096];
        const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
    }

  private:
    int fd_;
    int port_ = 0;
};

class DesktopLinks : public ::testing::Test {
  protected:
    void SetUp() override {
        TestCoreApp();
        ASSERT_TRUE(root.isValid());
        for (const char* dir : {"data/applications", "data/mime/packages", "config", "home", "tmp"})
            ASSERT_TRUE(QDir(root.path()).mkpath(dir));
        display_.UseForQt();
        setenv("TMPDIR", Path("tmp").c_str(), 1);
        setenv("RINGOVA_HOME", Path("home").c_str(), 1);
        setenv("RINGOVA_SIP_ADDRESS", "127.0.0.1", 1);
        setenv("XDG_DATA_HOME", Path("data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
        setenv("XDG_DATA_DIRS", "/usr/share", 1);
        ASSERT_TRUE(sound_.Start("rdl" + std::to_string(getpid()), 8000, 128));
        InstallDesktopEntry();
    }
    void TearDown() override {
        for (const char* name : {"TMPDIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS"})
            unsetenv(name);
    }

    std::string Path(const char* name) const {
        return root.filePath(QString::fromLatin1(name)).toStdString();
    }
    int Run(const std::vector<std::string>& argv, const char* log) {
        PeerProcess process(argv, Path(log));
        const auto code = process.Wait(20s);
        return code.value_or(-1);
    }

    // What installing does, into the private data directory; the program is the build's.
    void InstallDesktopEntry() {
        QFile entry(QStringLiteral(RINGOVA_SOURCE_DIR "/client/ringova.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
        QByteArray text = entry.readAll();
        text.replace("Exec=ringova ", "Exec=" RINGOVA_PROGRAM_PATH " ");
        QFile installed(QString::fromStdString(Path("data/applications/ringova.desktop")));
        ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
        installed.write(text);
        installed.close();
        ASSERT_TRUE(QFile::copy(QStringLiteral(RINGOVA_SOURCE_DIR "/client/ringova-mime.xml"),
                                QString::fromStdString(Path("data/mime/packages/ringova.xml"))));
        ASSERT_EQ(Run({"update-mime-database", Path("data/mime")}, "mime.log"), 0);
        ASSERT_EQ(Run({"update-desktop-database", Path("data/applications")}, "desktop.log"), 0);
    }

    // The client on its own SIP port, so that 5060, where a sip: link without a port goes,
    // is the peer's.
    void StartClient() {
        QFile configuration(QString::fromStdString(Path("home/ringova2.conf")));
        ASSERT_TRUE(configuration.open(QIODevice::WriteOnly));
        configuration.write(
            "<options><general><always_on_top>0</always_on_top><check_for_updates>0"
            "</check_for_updates></general><sip_options><port>" +
            QByteArray::number(FreeUdpPort()) +
            "</port></sip_options><filters>0</filters><codecs><enhance_decoding>1"
            "</enhance_decoding><quality>4</quality><bitrate>8</bitrate><variable_bit_rate>0"
            "</variable_bit_rate><average_bit_rate>0</average_bit_rate><complexity>3"
            "</complexity></codecs></options>");
        configuration.close();
        client_ = std::make_unique<PeerProcess>(std::vector<std::string>{RINGOVA_PROGRAM_PATH},
                                                Path("client.log"));
        ASSERT_TRUE(WaitFor(
            [] {
                QLocalSocket probe;
                probe.connectToServer(TSingleInstance::ServerName());
                return probe.waitForConnected(200);
            },
            20s))
            << ReadFile(client_->logPath());
    }

    int XdgOpen(const std::string& target) { return Run({"xdg-open", target}, "xdg-open.log"); }

    // An account file for a registrar on 127.0.0.1; its path.
    std::string WriteAccountFile(int registrarPort) {
        const std::string file = Path("office.ringova");
        QFile account(QString::fromStdString(file));
        EXPECT_TRUE(account.open(QIODevice::WriteOnly));
        account.write("<account><tech>0</tech><name>office</name><host>127.0.0.1:" +
                      QByteArray::number(registrarPort) +
                      "</host><username>ann</username><context>127.0.0.1</context>"
                      "<register_on_startup>1</register_on_startup><use_stun>0</use_stun>"
                      "</account>");
        return file;
    }

    // What an X tool printed; empty when it failed.
    std::string Tool(const std::vector<std::string>& argv) {
        const std::string log = Path("x-tool.log");
        return Run(argv, "x-tool.log") == 0 ? ReadFile(log) : std::string();
    }

    // The X window id of the client's import question, once it is shown; empty when it
    // does not come within the timeout. Its title is the language text
    // caption_account_open_file.
    std::string ImportQuestion(std::chrono::milliseconds timeout) {
        std::string found;
        WaitFor(
            [&] {
                found = Tool({"xdotool", "search", "--onlyvisible", "--name", "^Import account$"});
                return !found.empty();
            },
            timeout);
        return found.substr(0, found.find('\n'));
    }

    // Gives the question the X input, once it could be delivered: a window just mapped may
    // still be replaced. Input is repeated only when the question stays, since a repeated key
    // would reach the next question.
    bool Answer(const std::vector<std::string>& input) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::string window = ImportQuestion(attempt == 0 ? 15s : 0ms);
            if (window.empty()) return attempt > 0;
            std::vector<std::string> argv{"xdotool"};
            for (const std::string& word : input) argv.push_back(word == "WINDOW" ? window : word);
            if (Run(argv, "x-tool.log") == 0 &&
                WaitFor([&] { return ImportQuestion(0ms).empty(); }, 5s))
                return true;
        }
        return false;
    }
    // The message box's Yes and No buttons sit centred in its bottom strip, Yes on the left.
    bool ClickYes() {
        const std::string geometry =
            Tool({"xdotool", "getwindowgeometry", "--shell", ImportQuestion(15s)});
        const auto value = [&](const std::string& key) {
            const size_t at = geometry.find(key + "=");
            return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + key.size() + 1);
        };
        const int width = value("WIDTH");
        const int height = value("HEIGHT");
        if (width <= 0 || height <= 0) return false;
        const int border = (width - kMessageBoxClientWidth) / 2;
        const int x = width / 2 - (kButtonWidth + kButtonGap) / 2;
        const int y = height - border - kButtonStripHeight / 2;
        return Answer({"mousemove", "--window", "WINDOW", std::to_string(x), std::to_string(y),
                       "click", "1"});
    }
    static constexpr int kMessageBoxClientWidth = 371;
    static constexpr int kButtonWidth = 75;
    static constexpr int kButtonGap = 8;
    static constexpr int kButtonStripHeight = 37;

    QTemporaryDir root;
    XvfbDisplay display_;
    RingovaTest::JackDummyServer sound_;
    std::unique_ptr<PeerProcess> client_;
};

TEST_F(DesktopLinks, ASipLinkReachesTheRunningInstanceAndDials) {
    const std::string messages = Path("sipp-messages.log");
    PeerProcess sipp({"sipp", "-sn", "uas", "-i", "127.0.0.1", "-p", "5060", "-m", "1",
                      "-trace_msg", "-message_file", messages},
                     Path("sipp.log"));
    ASSERT_TRUE(WaitFor([] { return UdpPortInUse(5060); }, 5s));
    StartClient();
    EXPECT_EQ(XdgOpen("sip:200@127.0.0.1"), 0) << ReadFile(Path("xdg-open.log"));
    EXPECT_TRUE(WaitFor(
        [&] { return ReadFile(messages).find("INVITE sip:200@127.0.0.1") != std::string::npos; },
        15s))
        << ReadFile(client_->logPath());
    EXPECT_TRUE(client_->Running());
}

TEST_F(DesktopLinks, AnAccountFileOpenedIsImportedAndRegisters) {
    UdpListener registrar;
    StartClient();
    const std::string file = WriteAccountFile(registrar.port());
    // The user opened the file: imported without a question.
    EXPECT_EQ(XdgOpen(file), 0) << ReadFile(Path("xdg-open.log"));
    const std::string request = registrar.Receive(15s);
    EXPECT_EQ(request.rfind("REGISTER sip:", 0), 0U) << request << ReadFile(client_->logPath());
    EXPECT_NE(request.find("ann@127.0.0.1"), std::string::npos) << request;
}

// Any web page can hand over a callto link, so an account file it names waits for the user.
TEST_F(DesktopLinks, AnAccountFileFromACalltoLinkIsAddedOnlyWhenTheUserSaysYes) {
    UdpListener registrar;
    StartClient();
    const std::string link = "callto:ACCOUNT_FILE=" + WriteAccountFile(registrar.port());

    // Enter answers No: the question goes, and no account registers.
    EXPECT_EQ(XdgOpen(link), 0) << ReadFile(Path("xdg-open.log"));
    ASSERT_TRUE(Answer({"windowfocus", "--sync", "WINDOW", "key", "Return"}))
        << ReadFile(Path("x-tool.log")) << ReadFile(client_->logPath());
    EXPECT_EQ(registrar.Receive(2s), "");

    // Yes adds it and it registers. Had the refusal added it, the same name would now bring
    // the overwrite question instead, and nothing would register.
    EXPECT_EQ(XdgOpen(link), 0) << ReadFile(Path("xdg-open.log"));
    ASSERT_TRUE(ClickYes()) << ReadFile(Path("x-tool.log")) << ReadFile(client_->logPath());
    const std::string request = registrar.Receive(15s);
    EXPECT_EQ(request.rfind("REGISTER sip:", 0), 0U) << request << ReadFile(client_->logPath());
    EXPECT_TRUE(ImportQuestion(0ms).empty());
    EXPECT_TRUE(client_->Running());
}

}  // namespace
