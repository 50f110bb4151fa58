#include "configuration_file.h"

#include <QFile>
#include <charconv>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

#include "account.h"
#include "global_phone_variables.h"
#include "password_cipher.h"
#include "safe_file_writer.h"

namespace {

// A strict number that does not convert: reading stops with this message.
class TReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

QString Text(const pugi::xml_node& node, const char* name) {
    return QString::fromUtf8(node.child(name).child_value());
}

// On unless the text is exactly "0".
bool NotZeroFlag(const pugi::xml_node& node, const char* name) {
    return std::string_view(node.child(name).child_value()) != "0";
}

// On only when the text is exactly "1".
bool IsOneFlag(const pugi::xml_node& node, const char* name) {
    return std::string_view(node.child(name).child_value()) == "1";
}

std::optional<long long> ParseInteger(std::string_view text) {
    long long value = 0;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

int IntegerOr(const pugi::xml_node& node, const char* name, int fallback) {
    const auto value = ParseInteger(node.child(name).child_value());
    if (!value || *value < INT32_MIN || *value > INT32_MAX) return fallback;
    return static_cast<int>(*value);
}

int StrictInteger(const char* text, const char* name) {
    const auto value = ParseInteger(text);
    if (!value || *value < INT32_MIN || *value > INT32_MAX) {
        throw TReadError(std::string("'") + text + "' is not a valid integer value for " + name);
    }
    return static_cast<int>(*value);
}

int StrictInteger(const pugi::xml_node& node, const char* name) {
    return StrictInteger(node.child(name).child_value(), name);
}

uint16_t Port(const pugi::xml_node& node, const char* name, uint16_t fallback) {
    return static_cast<uint16_t>(IntegerOr(node, name, fallback));
}

template <typename Real>
std::optional<Real> ParseReal(std::string_view text) {
    Real value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

template <typename Real>
std::string RealText(Real value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

void Write(pugi::xml_node& parent, const char* name, const QString& value) {
    parent.append_child(name).text().set(value.toUtf8().constData());
}
void Write(pugi::xml_node& parent, const char* name, const std::string& value) {
    parent.append_child(name).text().set(value.c_str());
}
void WriteFlag(pugi::xml_node& parent, const char* name, bool value) {
    parent.append_child(name).text().set(value ? "1" : "0");
}
void WriteNumber(pugi::xml_node& parent, const char* name, long long value) {
    parent.append_child(name).text().set(std::to_string(value).c_str());
}

void ReadCodecs(const pugi::xml_node& codecs, TCodecSystem& system) {
    for (const pugi::xml_node& codec : codecs.children("codec")) {
        const auto id = ParseInteger(codec.child("codec_id").child_value());
        if (!id) continue;
        TCodec* entry = system.FindCodec(static_cast<int>(*id));
        if (entry == nullptr) continue;
        entry->Selected = NotZeroFlag(codec, "selected");
        entry->Priority = IntegerOr(codec, "priority", 65535);
    }
    system.SortByPriority();
    TSpeexSettings& speex = system.Speex;
    speex.UseDefaults = NotZeroFlag(codecs, "use_default_speex_settings");
    speex.EnhanceDecoding = StrictInteger(codecs, "enhance_decoding");
    const char* quality = codecs.child("quality").child_value();
    const auto parsed = ParseReal<float>(quality);
    if (!parsed) {
        throw TReadError(std::string("'") + quality + "' is not a valid floating point value");
    }
    speex.Quality = *parsed;
    speex.Bitrate = StrictInteger(codecs, "bitrate");
    speex.VariableBitRate = StrictInteger(codecs, "variable_bit_rate");
    speex.AverageBitRate = StrictInteger(codecs, "average_bit_rate");
    speex.Complexity = StrictInteger(codecs, "complexity");
}

void WriteCodecs(pugi::xml_node& parent, const TCodecSystem& system) {
    pugi::xml_node codecs = parent.append_child("codecs");
    for (const TCodec& codec : system.Codecs()) {
        pugi::xml_node element = codecs.append_child("codec");
        Write(element, "name", TCodecSystem::PayloadName(codec.Id));
        WriteNumber(element, "codec_id", codec.Id);
        WriteNumber(element, "priority", codec.Priority);
        WriteFlag(element, "selected", codec.Selected);
    }
    const TSpeexSettings& speex = system.Speex;
    WriteFlag(codecs, "use_default_speex_settings", speex.UseDefaults);
    WriteNumber(codecs, "enhance_decoding", speex.EnhanceDecoding);
    Write(codecs, "quality", RealText(speex.Quality));
    WriteNumber(codecs, "bitrate", speex.Bitrate);
    WriteNumber(codecs, "variable_bit_rate", speex.VariableBitRate);
    WriteNumber(codecs, "average_bit_rate", speex.AverageBitRate);
    WriteNumber(codecs, "complexity", speex.Complexity);
}

}  // namespace

TConfigurationFile::TConfigurationFile(TGlobalPhoneVariables& vars, const TPasswordCipher* cipher)
    : vars_(vars), cipher_(cipher) {}

TConfigurationFile::LoadResult TConfigurationFile::Load(const QString& path) {
    QFile file(path);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) return {true, file.errorString()};
    return LoadText(file.readAll());
}

TConfigurationFile::LoadResult TConfigurationFile::LoadText(const QByteArray& text) {
    LoadResult result{true, {}};
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(text.constData(), text.size());
    if (!parsed) {
        result.Error = QString::fromUtf8(parsed.description());
        return result;
    }
    const pugi::xml_node options = document.child("options");
    try {
        const pugi::xml_node general = options.child("general");
        vars_.RecordCalls = NotZeroFlag(general, "record_calls");
        vars_.RecordPath = Text(general, "record_path");
        vars_.AlwaysOnTop = NotZeroFlag(general, "always_on_top");
        vars_.AutomaticPopup = NotZeroFlag(general, "automatic_popup_on_incoming_call");
        vars_.PopupMenu = NotZeroFlag(general, "popup_menu_on_incoming_call");
        vars_.AccountDataVisible = NotZeroFlag(general, "user_data_visible");
        vars_.VolumeControlsVisible = NotZeroFlag(general, "volume_controls_visible");
        vars_.LogVisible = NotZeroFlag(general, "log_visible");
        TAccountSystem& accounts = *vars_.AccountSystem;
        accounts.StoredDefaultName = Text(general, "default_account");
        vars_.CheckForUpdates = NotZeroFlag(general, "check_for_updates");
        vars_.StartWithWindows = NotZeroFlag(general, "start_with_windows");
        vars_.ShowHints = NotZeroFlag(general, "show_hints");
        vars_.StartMinimized = IsOneFlag(general, "start_minimized");
        if (const QString update = Text(general, "update_address"); !update.isEmpty())
            vars_.UpdateAddress = update;

        vars_.SipPort = Port(options.child("sip_options"), "port", 5060);
        vars_.IaxPort = Port(options.child("iax_options"), "port", 4569);
        const pugi::xml_node rtp = options.child("rtp_options");
        vars_.RtpPort = Port(rtp, "port", 8000);
        vars_.RtpSessionName = Text(rtp, "session_name");
        const auto media = ParseInteger(rtp.child("media_address").child_value());
        // 8000 is no host's address, so start-up replaces it with one of the host's own.
        vars_.RtpMediaAddress =
            (media && *media >= 0 && *media <= UINT32_MAX) ? static_cast<uint32_t>(*media) : 8000;
        vars_.RtpUserName = Text(rtp, "username");
        vars_.RtpUrl = Text(rtp, "url");
        vars_.RtpEmail = Text(rtp, "email");

        const pugi::xml_node stun = options.child("stun_options");
        accounts.EnableStun = IsOneFlag(stun, "enable_stun");
        accounts.StunHost = Text(stun, "stun_host");
        accounts.StunPort = Port(stun, "stun_port", 3478);
        accounts.StunRefreshPeriod = IntegerOr(stun, "stun_refresh_period", 30);

        for (const pugi::xml_node& element : options.child("accounts").children()) {
            if (element.type() != pugi::node_element) continue;
            accounts.AddAccount(ReadAccountElement(element));
        }

        const pugi::xml_node audio = options.child("audio");
        TAudioSystem& sound = *vars_.AudioSystem;
        sound.InputDevice = Text(audio, "input_device");
        sound.OutputDevice = Text(audio, "output_device");
        sound.RingingDevice = Text(audio, "ringing_device");
        sound.UseEchoCancellation = NotZeroFlag(audio, "use_echo_cancellation");
        sound.RingTonePath = Text(audio, "ring_tone_file");
        sound.MicBoost = IsOneFlag(audio, "mic_boost");
        sound.PcSpeakerRing = IsOneFlag(audio, "pc_speaker_ring");
        sound.MuteOnEarlyMedia = NotZeroFlag(audio, "mute_on_early_media");
        sound.RingWhenTalking = NotZeroFlag(audio, "ring_when_talking");
        sound.InputVolume =
            ParseReal<double>(audio.child("input_volume").child_value()).value_or(0);
        sound.OutputVolume =
            ParseReal<double>(audio.child("output_volume").child_value()).value_or(0);
        sound.RingTonePath = Text(audio, "ringtone_path");

        const pugi::xml_node transfer = options.child("transfer");
        vars_.ParkExtension = Text(transfer, "park_extension");
        vars_.VoicemailPrefix = Text(transfer, "voicemail_prefix");
        vars_.Filters = StrictInteger(options.child_value("filters"), "filters");
        ReadCodecs(options.child("codecs"), *vars_.CodecSystem);
    } catch (const TReadError& error) {
        result.Error = QString::fromUtf8(error.what());
    }
    return result;
}

std::unique_ptr<TAccount> TConfigurationFile::ReadAccountElement(
    const pugi::xml_node& element) const {
    if (!element) return nullptr;
    const int tech = IntegerOr(element, "tech", TAccount::kIax);
    auto account =
        std::make_unique<TAccount>(Text(element, "name"), &vars_.Texts(), &vars_.LogSystem, tech);
    if (tech == TAccount::kSip)
        account->UseOutboundProxy = IsOneFlag(element, "use_outbound_proxy");
    account->Host = Text(element, "host");
    account->UserName = Text(element, "username");
    const QString stored = Text(element, "password");
    if (!stored.isEmpty()) {
        // A password written in clear is taken as it is; the next save enciphers it.
        const std::optional<QString> plain =
            cipher_ != nullptr ? cipher_->Decipher(stored) : std::nullopt;
        account->Password = plain.value_or(stored);
    }
    account->Context = Text(element, "context");
    account->CallerId = Text(element, "callerid");
    account->Number = Text(element, "number");
    account->RegisterOnStartup = IsOneFlag(element, "register_on_startup");
    account->DoNotPlayRingback = IsOneFlag(element, "do_not_play_ringback_tones");
    account->SetUseStun(IntegerOr(element, "use_stun", TAccount::kDefaultStun));
    account->StunHost = Text(element, "stun_host");
    account->StunPort = Port(element, "stun_port", 3478);
    account->StunRefreshPeriod = IntegerOr(element, "stun_refresh_period", 30);
    account->SetCustomCodecs(IsOneFlag(element, "custom_codecs"));
    if (account->CustomCodecs()) ReadCodecs(element.child("codecs"), *account->Codecs());
    return account;
}

QByteArray TConfigurationFile::SaveText() const {
    pugi::xml_document document;
    pugi::xml_node options = document.append_child("options");

    pugi::xml_node general = options.append_child("general");
    WriteFlag(general, "record_calls", vars_.RecordCalls);
    Write(general, "record_path", vars_.RecordPath);
    WriteFlag(general, "always_on_top", vars_.AlwaysOnTop);
    WriteFlag(general, "automatic_popup_on_incoming_call", vars_.AutomaticPopup);
    WriteFlag(general, "popup_menu_on_incoming_call", vars_.PopupMenu);
    WriteFlag(general, "user_data_visible", vars_.AccountDataVisible);
    WriteFlag(general, "volume_controls_visible", vars_.VolumeControlsVisible);
    WriteFlag(general, "log_visible", vars_.LogVisible);
    const TAccountSystem& accounts = *vars_.AccountSystem;
    if (accounts.DefaultAccount() != nullptr) {
        Write(general, "default_account", accounts.DefaultAccount()->Name);
    }
    WriteFlag(general, "check_for_updates", vars_.CheckForUpdates);
    WriteFlag(general, "start_with_windows", vars_.StartWithWindows);
    WriteFlag(general, "show_hints", vars_.ShowHints);
    WriteFlag(general, "start_minimized", vars_.StartMinimized);
    Write(general, "update_address", vars_.UpdateAddress);

    pugi::xml_node sip = options.append_child("sip_options");
    WriteNumber(sip, "port", vars_.SipPort);
    pugi::xml_node iax = options.append_child("iax_options");
    WriteNumber(iax, "port", vars_.IaxPort);
    pugi::xml_node rtp = options.append_child("rtp_options");
    WriteNumber(rtp, "port", vars_.RtpPort);
    Write(rtp, "session_name", vars_.RtpSessionName);
    WriteNumber(rtp, "media_address", vars_.RtpMediaAddress);
    Write(rtp, "username", vars_.RtpUserName);
    Write(rtp, "url", vars_.RtpUrl);
    Write(rtp, "email", vars_.RtpEmail);

    pugi::xml_node stun = options.append_child("stun_options");
    WriteFlag(stun, "enable_stun", accounts.EnableStun);
    Write(stun, "stun_host", accounts.StunHost);
    WriteNumber(stun, "stun_port", accounts.StunPort);
    WriteNumber(stun, "stun_refresh_period", accounts.StunRefreshPeriod);

    pugi::xml_node list = options.append_child("accounts");
    for (const auto& account : accounts.Accounts()) {
        pugi::xml_node element = list.append_child("account");
        const bool sipAccount = account->Tech == TAccount::kSip;
        WriteNumber(element, "tech", account->Tech);
        if (sipAccount) WriteFlag(element, "use_outbound_proxy", account->UseOutboundProxy);
        Write(element, "name", account->Name);
        Write(element, "host", account->Host);
        Write(element, "username", account->UserName);
        if (!account->Password.isEmpty() && cipher_ != nullptr) {
            // Never in clear: a password that cannot be enciphered is not stored.
            if (const auto cipherText = cipher_->Encipher(account->Password)) {
                Write(element, "password", *cipherText);
            }
        }
        Write(element, "context", account->Context);
        Write(element, "callerid", account->CallerId);
        Write(element, "number", account->Number);
        WriteFlag(element, "register_on_startup", account->RegisterOnStartup);
        WriteFlag(element, "do_not_play_ringback_tones", account->DoNotPlayRingback);
        if (sipAccount) {
            WriteNumber(element, "use_stun", account->UseStun());
            Write(element, "stun_host", account->StunHost);
            WriteNumber(element, "stun_port", account->StunPort);
            WriteNumber(element, "stun_refresh_period", account->StunRefreshPeriod);
        }
        WriteFlag(element, "custom_codecs", account->CustomCodecs());
        if (account->CustomCodecs()) WriteCodecs(element, *account->Codecs());
    }

    const TAudioSystem& sound = *vars_.AudioSystem;
    pugi::xml_node audio = options.append_child("audio");
    Write(audio, "input_device", sound.InputDevice);
    Write(audio, "output_device", sound.OutputDevice);
    Write(audio, "ringing_device", sound.RingingDevice);
    WriteFlag(audio, "use_echo_cancellation", sound.UseEchoCancellation);
    Write(audio, "ring_tone_file", sound.RingTonePath);
    WriteFlag(audio, "mic_boost", sound.MicBoost);
    WriteFlag(audio, "pc_speaker_ring", sound.PcSpeakerRing);
    WriteFlag(audio, "mute_on_early_media", sound.MuteOnEarlyMedia);
    WriteFlag(audio, "ring_when_talking", sound.RingWhenTalking);
    Write(audio, "input_volume", RealText(sound.InputVolume));
    Write(audio, "output_volume", RealText(sound.OutputVolume));
    Write(audio, "ringtone_path", sound.RingTonePath);

    pugi::xml_node transfer = options.append_child("transfer");
    Write(transfer, "park_extension", vars_.ParkExtension);
    Write(transfer, "voicemail_prefix", vars_.VoicemailPrefix);
    WriteNumber(options, "filters", vars_.Filters);
    WriteCodecs(options, *vars_.CodecSystem);

    std::ostringstream out;
    document.save(out, "    ");
    return QByteArray::fromStdString(out.str());
}

bool TConfigurationFile::Save(const QString& path) const {
    return TSafeFileWriter::Write(path, SaveText());
}
