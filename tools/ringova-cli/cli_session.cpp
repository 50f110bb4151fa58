#include "cli_session.h"

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "codec_table.h"
#include "configuration_accounts.h"
#include "exit_status.h"
#include "ringova_engine.h"

namespace {

using namespace std::chrono_literals;

CliSession* current = nullptr;

constexpr std::int32_t kCauseBusy = 17;
constexpr std::int32_t kCauseNoUserResponse = 18;
constexpr std::int32_t kCauseNoAnswer = 19;
constexpr auto kDtmfGap = 400ms;  // the engine sends each digit for 250 ms
constexpr auto kRegistrationTimeout = 10s;
constexpr auto kHangupGrace = 2s;
// Events are delivered at the window's pace while a call is on: a faster
// loop is only wake-ups. Waiting for one, a quarter second is still quick to
// answer and keeps an idle phone from waking twenty times a second.
constexpr int kPollMs = 50;
constexpr int kIdlePollMs = 250;

int DtmfEventCode(char digit) {
    const std::string order = "0123456789*#ABCD";
    return static_cast<int>(order.find(static_cast<char>(std::toupper(digit))));
}

void OnCallCreate(std::int32_t, std::int32_t call, const char* destination) {
    current->OnCallEvent("call_create", call, std::nullopt, destination ? destination : "");
}
void OnCallCreated(std::int32_t, std::int32_t call, const char* party) {
    current->OnCallEvent("call_created", call, std::nullopt, party ? party : "");
}
void OnRinging(std::int32_t call) {
    current->OnCallEvent("call_ringing", call, std::nullopt);
}
void OnAccept(std::int32_t call, std::int32_t, std::int32_t) {
    current->OnAccept(call);
}
void OnReject(std::int32_t call, std::int32_t cause) {
    current->OnCallEvent("call_reject", call, cause);
}
void OnHangup(std::int32_t call, std::int32_t cause) {
    current->OnCallEvent("call_hangup", call, cause);
}
void OnFailure(std::int32_t call, std::int32_t cause) {
    current->OnCallEvent("call_failure", call, cause);
}
void OnHold(std::int32_t call) {
    current->OnCallEvent("call_hold", call, std::nullopt);
}
void OnUnhold(std::int32_t call) {
    current->OnCallEvent("call_unhold", call, std::nullopt);
}
void OnDtmf(std::int32_t call, std::uint8_t digit) {
    current->OnDtmf(call, digit);
}
void OnRegistered(std::int32_t user, const char*, std::int32_t, std::int32_t) {
    current->OnRegistration("registered", user, 0);
}
void OnUnregistered(std::int32_t user) {
    current->OnRegistration("unregistered", user, 0);
}
void OnRegistrationFailure(std::int32_t user, std::int32_t, std::int32_t cause) {
    current->OnRegistration("registration_failure", user, cause);
}
void OnGeneralFailure(std::int32_t category, const char* text) {
    current->Emit("general_failure",
                  {{"category", category}, {"text", std::string(text ? text : "")}});
}
void OnCodecNegotiated(std::int32_t call, std::int32_t codec) {
    current->Emit("call_codec", {{"call", call}, {"codec", codec}});
}

void RegisterCallbacks() {
    InitializeApplicationHandler();
    SetCallCreateCbk(OnCallCreate);
    SetCallCreatedCbk(OnCallCreated);
    SetCallRingingCbk(OnRinging);
    SetCallAcceptCbk(OnAccept);
    SetCallRejectCbk(OnReject);
    SetCallHangupCbk(OnHangup);
    SetCallFailureCbk(OnFailure);
    SetCallHoldCbk(OnHold);
    SetCallUnholdCbk(OnUnhold);
    SetCallRecvDTMFCbk(OnDtmf);
    SetCallCodecNegotiatedCbk(OnCodecNegotiated);
    SetUserRegisteredCbk(OnRegistered);
    SetUserUnregisteredCbk(OnUnregistered);
    SetUserRegistrationFailureCbk(OnRegistrationFailure);
    SetGeneralFailureCbk(OnGeneralFailure);
}

std::string HostName(const std::string& host) {
    return host.substr(0, host.find(':'));
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// What the null device checks in full; this only catches a wrong file early.
bool LooksLikeWave(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char header[12] = {};
    return file.read(header, sizeof header) && std::string(header, 4) == "RIFF" &&
           std::string(header + 8, 4) == "WAVE";
}

}  // namespace

CliSession::CliSession(const CommandLine& line, JsonEventWriter& events, SignalPipe& signals)
    : line_(line), events_(events), signals_(signals) {
    current = this;
}

CliSession::~CliSession() {
    if (started_) DestroyCallManager();
    InitializeApplicationHandler();
    current = nullptr;
}

int CliSession::Fail(const std::string& message) {
    std::fprintf(stderr, "ringova-cli: %s\n", message.c_str());
    return kExitFailure;
}

bool CliSession::Start() {
    if (!line_.sipAddress.empty()) setenv("RINGOVA_SIP_ADDRESS", line_.sipAddress.c_str(), 1);
    if (!line_.playFile.empty()) {
        if (!LooksLikeWave(line_.playFile)) {
            Fail("--play: " + line_.playFile + " is not a WAV file that can be read");
            return false;
        }
        setenv("RINGOVA_NULL_CAPTURE", line_.playFile.c_str(), 1);
    }
    const std::string device = !line_.device.empty()    ? line_.device
                               : line_.playFile.empty() ? std::string()
                                                        : std::string("null");
    // On the null device alone the engine loads no sound library at all.
    if (!device.empty() && CommandLine::NamesNullDevice(device))
        setenv("RINGOVA_NULL_DEVICE_ONLY", "1", 1);
    RegisterCallbacks();
    const int32_t answer = InitCallManager(GetCurrentApplicationHandler(), line_.sipPort, 0);
    if (answer != 0) {
        std::fprintf(stderr, "ringova-cli: the engine did not start (code %d)%s\n", answer,
                     line_.playFile.empty()
                         ? ""
                         : "; --play takes 16-bit PCM WAV files, mono or stereo, 8 to 48 kHz");
        return false;
    }
    started_ = true;
    in_addr address{};
    if (!line_.sipAddress.empty() && inet_pton(AF_INET, line_.sipAddress.c_str(), &address) == 1) {
        SetRTPOriginAddress(ntohl(address.s_addr));
        SetRTPConnectionAddress(ntohl(address.s_addr));
    }
    SetRTPUsername("ringova-cli");
    SetRTPSessionName("call");
    if (line_.rtpPort != 0) SetRTPAudioPort(line_.rtpPort);
    Emit("started", {{"sip_port", GetSipPort()}});
    if (!device.empty() && !SelectDevice(device)) return false;
    return true;
}

bool CliSession::SelectDevice(const std::string& part) {
    const int32_t count = GetNumberOfAudioDevices();
    for (int32_t i = 0; i < count; ++i) {
        const RingovaAudioDeviceInfo* info = GetAudioDeviceInfo(i);
        if (info == nullptr || info->name == nullptr ||
            Lower(info->name).find(Lower(part)) == std::string::npos)
            continue;
        if (SetCurrentInputDevice(i) != 0 || SetCurrentOutputDevice(i) != 0 ||
            SetCurrentRingDevice(i) != 0) {
            Fail(std::string("the engine cannot use the sound device ") + info->name);
            return false;
        }
        Emit("audio_device", {{"index", i}, {"name", std::string(info->name)}});
        return true;
    }
    Fail("no sound device named like \"" + part + "\" (see ringova-cli devices)");
    return false;
}

bool CliSession::AddAccount() {
    std::string password;
    std::string userName = "ringova";
    std::string host;
    std::string domain = line_.sipAddress;
    std::string callerId;
    if (line_.useConfiguration) {
        const std::string path =
            line_.configFile.empty() ? ConfigurationAccounts::DefaultPath() : line_.configFile;
        const auto loaded = ConfigurationAccounts::Load(path);
        const auto found = std::holds_alternative<std::string>(loaded)
                               ? std::variant<ConfigurationAccounts::Account, std::string>(
                                     std::get<std::string>(loaded))
                               : std::get<ConfigurationAccounts>(loaded).Find(line_.accountName);
        if (const auto* error = std::get_if<std::string>(&found)) {
            Fail(*error);
            return false;
        }
        const auto& account = std::get<ConfigurationAccounts::Account>(found);
        // The file is outside input: its names must make a plain SIP address.
        if (!CommandLine::ParseSipAddress(account.userName + "@" + account.host)) {
            Fail("the account \"" + account.name + "\" is not user@host");
            return false;
        }
        userName = account.userName;
        password = account.password;
        host = account.host;
        domain = HostName(host);
        callerId = account.callerId;
        hasAccount_ = true;
    } else if (line_.account) {
        std::ifstream file(line_.passwordFile);
        if (!file) {
            std::fprintf(stderr, "ringova-cli: cannot read the password file %s\n",
                         line_.passwordFile.c_str());
            return false;
        }
        std::getline(file, password);
        userName = line_.account->user;
        host = line_.account->host;
        domain = HostName(host);
        hasAccount_ = true;
    } else if (line_.target) {
        host = line_.target->host;
    } else {
        host = line_.sipAddress;
    }
    user_ = AddSipUser(userName, password, host, domain, callerId.empty() ? userName : callerId);
    return user_ >= 0;
}

std::int32_t CliSession::AddSipUser(const std::string& userName, const std::string& password,
                                    const std::string& host, const std::string& domain,
                                    const std::string& callerId) {
    const std::int32_t user = AddUser(RINGOVA_TECH_SIP, userName.c_str(), password.c_str(),
                                      host.c_str(), domain.c_str(), callerId.c_str(), nullptr);
    if (user < 0) {
        std::fprintf(stderr, "ringova-cli: the engine refused the account %s@%s\n",
                     userName.c_str(), host.c_str());
        return -1;
    }
    for (const auto codec : line_.codecs) AddUserCodec(user, codec);
    return user;
}

void CliSession::OnCallEvent(const std::string& name, std::int32_t call,
                             std::optional<std::int32_t> cause, const std::string& party) {
    if (name == "call_created") {
        events_.Write(name, {{"call", call}, {"from", party}});
    } else if (name == "call_create") {
        events_.Write(name, {{"call", call}, {"to", party}});
    } else if (cause) {
        events_.Write(name, {{"call", call}, {"cause", *cause}});
    } else {
        events_.Write(name, {{"call", call}});
    }
    const bool interactive = line_.command == CommandLine::Command::Interactive;
    if (name == "call_created") {
        if (call_ >= 0 || pending_ >= 0) {
            CallReject(call);
        } else if (interactive) {
            pending_ = call;
            CallRinging(call);
        } else {
            call_ = call;
            ended_ = false;
            CallAccept(call);
        }
    }
    if (call == pending_ && cause) pending_ = -1;
    if (call != call_ || !cause) return;
    ended_ = true;
    ending_ = name;
    cause_ = *cause;
}

void CliSession::OnAccept(std::int32_t call) {
    // The codec comes with call_codec; what the engine passes here besides
    // the call id differs between its producers.
    events_.Write("call_accept", {{"call", call}});
    if (call != call_) return;
    answered_ = true;
    StartMedia();
}

void CliSession::OnRegistration(const std::string& name, std::int32_t user, std::int32_t cause) {
    if (name == "registration_failure") {
        events_.Write(name, {{"user", user}, {"cause", cause}});
    } else {
        events_.Write(name, {{"user", user}});
    }
    if (user == user_) registration_ = name;
}

void CliSession::OnDtmf(std::int32_t call, std::uint8_t digit) {
    const std::string order = "0123456789*#ABCD";
    events_.Write(
        "call_dtmf",
        {{"call", call}, {"digit", std::string(1, digit < order.size() ? order[digit] : '?')}});
}

void CliSession::StartMedia() {
    const auto now = Clock::now();
    if (line_.talkFor.count() > 0) talkUntil_ = now + line_.talkFor;
    nextDtmf_ = now + kDtmfGap;
    dtmf_ = line_.dtmf;
    if (line_.recordFile.empty()) return;
    // Mode 2 records both directions mixed.
    if (CallOpenFile(call_, line_.recordFile.c_str(), 2) != 0 ||
        CallStartRecordInFile(call_) != 0) {
        std::fprintf(stderr, "ringova-cli: cannot record into %s\n", line_.recordFile.c_str());
        Emit("error", {{"command", std::string("record")},
                       {"text", "cannot record into " + line_.recordFile}});
        return;
    }
    recording_ = true;
}

int CliSession::PollMs() const {
    return call_ >= 0 || pending_ >= 0 ? kPollMs : kIdlePollMs;
}

bool CliSession::Pump(std::optional<Clock::time_point> deadline) {
    while (!ended_) {
        pollfd fds{signals_.fd(), POLLIN, 0};
        if (poll(&fds, 1, PollMs()) > 0 && signals_.Take() != 0) return false;
        PollEvents();
        const auto now = Clock::now();
        SendQueuedDtmf(now);
        if (talkUntil_ && now >= *talkUntil_) return true;
        if (deadline && now >= *deadline) return true;
        if (ringUntil_ && !answered_ && now >= *ringUntil_) return true;
    }
    return true;
}

void CliSession::SendQueuedDtmf(Clock::time_point now) {
    if (!answered_ || dtmf_.empty() || now < nextDtmf_) return;
    const char digit = dtmf_.front();
    dtmf_.erase(0, 1);
    CallSendDtmf(call_, DtmfEventCode(digit));
    Emit("dtmf_sent", {{"call", call_}, {"digit", std::string(1, digit)}});
    nextDtmf_ = now + kDtmfGap;
}

void CliSession::EndCall() {
    if (call_ < 0) return;
    if (recording_) {
        CallCloseFile(call_);
        recording_ = false;
    }
    if (!ended_) {
        CallHangup(call_);
        // Lets the SIP thread send BYE or CANCEL before the engine stops.
        Pump(Clock::now() + kHangupGrace);
    }
}

int CliSession::PlaceCall() {
    if (CallCreate(user_, line_.target->user.c_str(), &call_) != 0)
        return Fail("the engine refused the call");
    ringUntil_ = Clock::now() + line_.ringTimeout;
    const bool finished = Pump(std::nullopt);
    if (!finished) {
        const bool wasAnswered = answered_;
        EndCall();
        return wasAnswered ? kExitOk : kExitInterrupted;
    }
    if (!ended_ && !answered_) {
        EndCall();
        return kExitNoAnswer;
    }
    EndCall();
    if (answered_) return ending_ == "call_failure" ? kExitFailure : kExitOk;
    if (cause_ == kCauseBusy) return kExitBusy;
    if (cause_ == kCauseNoUserResponse || cause_ == kCauseNoAnswer) return kExitNoAnswer;
    return ending_ == "call_failure" ? kExitFailure : kExitRejected;
}

int CliSession::WithRegistration(int (CliSession::*body)()) {
    // With an account, calls reach us through its registrar.
    if (hasAccount_) {
        const int status = Register(false);
        if (status != kExitOk) return status;
    }
    const int status = (this->*body)();
    if (hasAccount_) {
        UnregisterUser(user_);
        WaitForRegistration(Clock::now() + kHangupGrace);
    }
    return status;
}

int CliSession::AnswerCalls() {
    do {
        call_ = -1;
        answered_ = false;
        ended_ = false;
        talkUntil_.reset();
        const bool finished = Pump(Clock::now() + line_.ringTimeout);
        if (call_ < 0) {
            // Every call so far was answered; an interrupt just stops listening.
            if (!finished) return kExitOk;
            if (!line_.autoAnswer) return kExitNoAnswer;
            continue;
        }
        if (!finished || !Pump(std::nullopt)) {
            EndCall();
            return kExitOk;
        }
        EndCall();
    } while (line_.autoAnswer);
    return answered_ ? kExitOk : kExitFailure;
}

bool CliSession::WaitForRegistration(Clock::time_point deadline) {
    registration_.clear();
    while (registration_.empty() && Clock::now() < deadline) {
        pollfd fds{signals_.fd(), POLLIN, 0};
        if (poll(&fds, 1, kPollMs) > 0 && signals_.Take() != 0) return false;
        PollEvents();
    }
    return true;
}

void CliSession::Reply(const std::string& command, std::int32_t result) {
    Emit("reply", {{"command", command}, {"result", result}});
}

void CliSession::Refuse(const std::string& command, const std::string& why) {
    Emit("error", {{"command", command}, {"text", why}});
}

bool CliSession::HandleInput(const std::string& text) {
    const auto space = text.find(' ');
    const std::string command = text.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : text.substr(space + 1);
    const bool inCall = call_ >= 0 && !ended_;
    if (command == "quit") return false;
    if (command == "dial") {
        const auto target = CommandLine::ParseSipAddress(argument);
        if (!target) return Refuse(command, "not a SIP address: " + argument), true;
        if (inCall) return Refuse(command, "a call is in progress"), true;
        // Without an account every call goes straight to the host it names.
        const std::int32_t user =
            hasAccount_ ? user_
                        : AddSipUser("ringova", "", target->host, line_.sipAddress, "ringova");
        std::int32_t call = -1;
        const std::int32_t result =
            user < 0 ? RINGOVA_INVALID_ARGUMENT : CallCreate(user, target->user.c_str(), &call);
        if (result == 0) {
            call_ = call;
            ended_ = answered_ = false;
        }
        Reply(command, result);
    } else if (command == "answer") {
        if (pending_ < 0) return Refuse(command, "no incoming call"), true;
        call_ = pending_;
        pending_ = -1;
        ended_ = answered_ = false;
        Reply(command, CallAccept(call_));
    } else if (command == "hangup") {
        if (pending_ >= 0) {
            Reply(command, CallReject(pending_));
            pending_ = -1;
        } else if (!inCall) {
            Refuse(command, "no call");
        } else {
            EndCall();
            call_ = -1;
            Reply(command, 0);
        }
    } else if (command == "hold" || command == "unhold") {
        if (!inCall) return Refuse(command, "no call"), true;
        Reply(command, command == "hold" ? CallHold(call_) : CallUnhold(call_));
    } else if (command == "dtmf") {
        if (!CommandLine::IsDtmf(argument))
            return Refuse(command, "not DTMF digits: " + argument), true;
        if (!answered_ || !inCall) return Refuse(command, "no answered call"), true;
        dtmf_ += argument;
        Reply(command, 0);
    } else if (command == "transfer") {
        Refuse(command, "not available");
    } else if (!command.empty()) {
        Refuse(command,
               "unknown command (dial, answer, hangup, hold, unhold, dtmf, transfer, quit)");
    }
    return true;
}

int CliSession::RunInteractive() {
    bool reading = true;
    while (reading) {
        pollfd fds[2] = {{signals_.fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 2, PollMs()) > 0) {
            if ((fds[0].revents & POLLIN) && signals_.Take() != 0) break;
            if (fds[1].revents & (POLLIN | POLLHUP)) {
                char buffer[512];
                const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
                if (got <= 0) break;
                input_.append(buffer, static_cast<std::size_t>(got));
                for (auto newline = input_.find('\n'); reading && newline != std::string::npos;
                     newline = input_.find('\n')) {
                    std::string text = input_.substr(0, newline);
                    input_.erase(0, newline + 1);
                    if (!text.empty() && text.back() == '\r') text.pop_back();
                    reading = HandleInput(text);
                }
                if (input_.size() > 4096) {
                    Refuse("", "line too long");
                    input_.clear();
                }
            }
        }
        PollEvents();
        SendQueuedDtmf(Clock::now());
        if (call_ >= 0 && ended_) {
            EndCall();
            call_ = -1;
            answered_ = false;
        }
    }
    if (pending_ >= 0) CallReject(pending_);
    if (call_ >= 0) EndCall();
    return kExitOk;
}

int CliSession::Register(bool thenUnregister) {
    if (RegisterUser(user_) != 0) return Fail("the engine refused the registration");
    if (!WaitForRegistration(Clock::now() + kRegistrationTimeout)) return kExitInterrupted;
    if (registration_ != "registered") return kExitNotRegistered;
    if (!thenUnregister) return kExitOk;
    if (UnregisterUser(user_) != 0) return Fail("the engine refused to unregister");
    if (!WaitForRegistration(Clock::now() + kRegistrationTimeout)) return kExitInterrupted;
    return registration_ == "unregistered" ? kExitOk : kExitNotRegistered;
}

int CliSession::ListDevices() {
    const int32_t count = GetNumberOfAudioDevices();
    for (int32_t i = 0; i < count; ++i) {
        const RingovaAudioDeviceInfo* info = GetAudioDeviceInfo(i);
        if (!info) continue;
        Emit("device", {{"index", i},
                        {"name", std::string(info->name ? info->name : "")},
                        {"inputs", info->maxInputChannels},
                        {"outputs", info->maxOutputChannels},
                        {"default_input", GetDefaultInputDevice() == i ? 1 : 0},
                        {"default_output", GetDefaultOutputDevice() == i ? 1 : 0}});
    }
    return kExitOk;
}

int CliSession::ListCodecs() {
    for (const CodecEntry& codec : CodecTable::Entries()) {
        const auto offered = std::find(line_.codecs.begin(), line_.codecs.end(), codec.id);
        Emit("codec",
             {{"name", std::string(codec.name)},
              {"id", codec.id},
              {"rate", codec.rate},
              {"description", std::string(codec.description)},
              {"offered", offered == line_.codecs.end() ? 0 : offered - line_.codecs.begin() + 1}});
    }
    return kExitOk;
}

int CliSession::Run() {
    if (line_.command == CommandLine::Command::Codecs) return ListCodecs();
    if (!Start()) return kExitFailure;
    if (line_.command == CommandLine::Command::Devices) return ListDevices();
    if (!AddAccount()) return kExitFailure;
    switch (line_.command) {
        case CommandLine::Command::Call:
            return PlaceCall();
        case CommandLine::Command::Answer:
            return WithRegistration(&CliSession::AnswerCalls);
        case CommandLine::Command::Register:
            return Register(false);
        case CommandLine::Command::Unregister:
            return Register(true);
        case CommandLine::Command::Interactive:
            return WithRegistration(&CliSession::RunInteractive);
        default:
            return kExitUsage;
    }
}
