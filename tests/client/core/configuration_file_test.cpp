#include "configuration_file.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "configuration_key.h"
#include "corvane_voip_library.h"
#include "engine_password_cipher.h"
#include "global_phone_variables.h"
#include "language_texts.h"

namespace {

// The Speex settings every codec list element holds.
const QByteArray kSpeex =
    "<use_default_speex_settings>1</use_default_speex_settings>"
    "<enhance_decoding>1</enhance_decoding><quality>4</quality><bitrate>8</bitrate>"
    "<variable_bit_rate>0</variable_bit_rate><average_bit_rate>0</average_bit_rate>"
    "<complexity>3</complexity>";
// The elements after "transfer" that a complete file has.
const QByteArray kTail = "<filters>0</filters><codecs>" + kSpeex + "</codecs>";

QByteArray Options(const QByteArray& body, const QByteArray& tail = kTail) {
    return "<?xml version=\"1.0\"?><options>" + body + tail + "</options>";
}

// Makes a directory read-only for as long as it lives: by its mode, and for root, who
// writes past modes, by mounting it read-only over itself (tests run in their own mount
// namespace).
class ReadOnlyDirectory {
  public:
    explicit ReadOnlyDirectory(const QString& path) : path_(QFile::encodeName(path)) {
        if (geteuid() != 0) {
            active_ = chmod(path_.constData(), 0500) == 0;
            return;
        }
        mounted_ = mount(path_.constData(), path_.constData(), nullptr, MS_BIND, nullptr) == 0;
        active_ = mounted_ && mount(nullptr, path_.constData(), nullptr,
                                    MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyDirectory() {
        if (mounted_) umount(path_.constData());
        if (geteuid() != 0) chmod(path_.constData(), 0700);
    }
    bool Active() const { return active_; }

  private:
    QByteArray path_;
    bool mounted_ = false;
    bool active_ = false;
};

class ConfigurationFile : public ::testing::Test {
  public:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(library.Load({RINGOVA_ENGINE_PATH}, error)) << error.toStdString();
        cipher =
            std::make_unique<TEnginePasswordCipher>(library, "0123456789abcdef0123456789ABCDEF");
        Fresh();
    }
    void Fresh() {
        vars = std::make_unique<TGlobalPhoneVariables>(dir.path(), texts, 2);
        file = std::make_unique<TConfigurationFile>(*vars, cipher.get());
    }
    TAccount& Account(int index) { return *vars->AccountSystem->Accounts().at(index); }

    TCorvaneVoipLibrary library;
    std::unique_ptr<TEnginePasswordCipher> cipher;
    TLanguageTexts texts;
    QTemporaryDir dir;
    std::unique_ptr<TGlobalPhoneVariables> vars;
    std::unique_ptr<TConfigurationFile> file;
};

TEST_F(ConfigurationFile, ReadingRulesOfTheElements) {
    struct Case {
        const char* what;
        QByteArray text;
        bool stopsEarly;
        std::function<void(ConfigurationFile&)> check;
    };
    const Case cases[] = {
        {"empty general: not-0 flags on, is-1 flags off", Options("<general/>"), false,
         [](ConfigurationFile& t) {
             EXPECT_TRUE(t.vars->RecordCalls);
             EXPECT_TRUE(t.vars->LogVisible);
             EXPECT_TRUE(t.vars->ShowHints);
             EXPECT_FALSE(t.vars->StartMinimized);
             EXPECT_FALSE(t.vars->AccountSystem->EnableStun);
             EXPECT_EQ(t.vars->SipPort, 5060);
             EXPECT_EQ(t.vars->AccountSystem->StunPort, 3478);
             EXPECT_EQ(t.vars->RtpMediaAddress, 8000U) << "a missing address is no address";
         }},
        {"yes is on for not-0 and off for is-1",
         Options("<general><record_calls>yes</record_calls><start_minimized>yes</start_minimized>"
                 "<log_visible>0</log_visible></general>"),
         false,
         [](ConfigurationFile& t) {
             EXPECT_TRUE(t.vars->RecordCalls);
             EXPECT_FALSE(t.vars->StartMinimized);
             EXPECT_FALSE(t.vars->LogVisible);
         }},
        {"ports: text falls back, numbers kept as 16 bits",
         Options("<sip_options><port>x</port></sip_options><iax_options><port>70000</port>"
                 "</iax_options><rtp_options><port>9000</port><media_address>3232235786"
                 "</media_address></rtp_options>"),
         false,
         [](ConfigurationFile& t) {
             EXPECT_EQ(t.vars->SipPort, 5060);
             EXPECT_EQ(t.vars->IaxPort, 70000 - 65536);
             EXPECT_EQ(t.vars->RtpPort, 9000);
             EXPECT_EQ(t.vars->RtpMediaAddress, 0xC0A8010AU);
         }},
        {"missing filters stops before the codecs",
         Options("<accounts><account><tech>0</tech><name>a</name></account></accounts>"
                 "<audio><ringtone_path>/r.wav</ringtone_path><output_volume>0.25</output_volume>"
                 "</audio><transfer><park_extension>800</park_extension></transfer>"
                 "<codecs><codec><codec_id>0</codec_id><priority>0</priority><selected>1"
                 "</selected></codec><bitrate>2</bitrate></codecs>",
                 ""),
         true,
         [](ConfigurationFile& t) {
             EXPECT_EQ(t.vars->AccountSystem->Accounts().size(), 1U);
             EXPECT_EQ(t.vars->AudioSystem->RingTonePath, "/r.wav");
             EXPECT_EQ(t.vars->AudioSystem->OutputVolume, 0.25);
             EXPECT_EQ(t.vars->ParkExtension, "800");
             EXPECT_EQ(t.vars->CodecSystem->Codecs().front().Id, 1) << "codecs untouched";
             EXPECT_EQ(t.vars->CodecSystem->Speex.Bitrate, 8);
         }},
        {"bad codec elements are skipped, the rest sorts by priority",
         Options("<filters>5</filters><codecs><codec><codec_id>x</codec_id><priority>0</priority>"
                 "</codec><codec><codec_id>99</codec_id></codec><codec><codec_id>0</codec_id>"
                 "<priority>0</priority><selected>1</selected></codec>"
                 "<enhance_decoding>0</enhance_decoding><quality>7.5</quality><bitrate>8</bitrate>"
                 "<variable_bit_rate>0</variable_bit_rate><average_bit_rate>0</average_bit_rate>"
                 "<complexity>3</complexity></codecs>",
                 ""),
         false,
         [](ConfigurationFile& t) {
             const auto& codecs = t.vars->CodecSystem->Codecs();
             ASSERT_EQ(codecs.size(), 5U);
             EXPECT_EQ(codecs.front().Id, 0);
             EXPECT_TRUE(codecs.front().Selected);
             EXPECT_EQ(t.vars->Filters, 5);
             EXPECT_EQ(t.vars->CodecSystem->Speex.Quality, 7.5F);
         }},
        {"a strict Speex number that does not convert stops there",
         Options("<filters>0</filters><codecs><enhance_decoding>0</enhance_decoding>"
                 "<quality>fast</quality><bitrate>2</bitrate></codecs>",
                 ""),
         true,
         [](ConfigurationFile& t) {
             EXPECT_EQ(t.vars->CodecSystem->Speex.EnhanceDecoding, 0);
             EXPECT_EQ(t.vars->CodecSystem->Speex.Bitrate, 8);
         }},
        {"IAX account: no outbound proxy; duplicates both kept; clear password taken as is",
         Options("<accounts><account><tech>1</tech><name>x</name><use_outbound_proxy>1"
                 "</use_outbound_proxy><password>plain-secret</password></account>"
                 "<account><tech>0</tech><name>x</name><use_stun>2</use_stun></account>"
                 "<account><name>no tech</name></account></accounts>"),
         false,
         [](ConfigurationFile& t) {
             ASSERT_EQ(t.vars->AccountSystem->Accounts().size(), 3U);
             EXPECT_FALSE(t.Account(0).UseOutboundProxy);
             EXPECT_EQ(t.Account(0).Password, "plain-secret");
             EXPECT_EQ(t.Account(1).UseStun(), TAccount::kOwnStun);
             EXPECT_EQ(t.Account(2).Tech, TAccount::kIax);
             EXPECT_EQ(t.Account(2).UseStun(), TAccount::kDefaultStun);
         }},
        {"not XML", "<options><general>", true,
         [](ConfigurationFile& t) { EXPECT_TRUE(t.vars->AccountSystem->Accounts().empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        const auto result = file->LoadText(c.text);
        EXPECT_TRUE(result.Found);
        EXPECT_EQ(!result.Error.isEmpty(), c.stopsEarly) << result.Error.toStdString();
        c.check(*this);
    }
}

TEST_F(ConfigurationFile, NoFileKeepsTheDefaultsAndCreatesNothing) {
    const QString path = dir.filePath("ringova2.conf");
    EXPECT_FALSE(file->Load(path).Found);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(vars->RtpSessionName, "Ringova session");
    EXPECT_EQ(vars->AudioSystem->OutputVolume, 0.5);
}

TEST_F(ConfigurationFile, ASavedFileReadsBackTheSameAndHoldsNoPasswordInClear) {
    ASSERT_TRUE(
        file
            ->LoadText(Options(
                "<general><default_account>office</default_account></general><rtp_options>"
                "<session_name>Session A</session_name><username>User B</username>"
                "<media_address>3232235786</media_address></rtp_options><accounts><account><tech>0"
                "</tech><name>office</name><host>pbx.example</host><username>alice</username>"
                "<password>clear-secret</password><register_on_startup>1</register_on_startup>"
                "<custom_codecs>1</custom_codecs><codecs><codec><codec_id>6</codec_id><priority>0"
                "</priority><selected>1</selected></codec>" +
                kSpeex +
                "</codecs></account><account><tech>1</tech><name>iax</name><use_outbound_proxy>1"
                "</use_outbound_proxy></account></accounts><audio><input_volume>0.1</input_volume>"
                "</audio>"))
            .Error.isEmpty());
    vars->AccountSystem->ChooseStartupDefault();
    const QString path = dir.filePath("ringova2.conf");
    ASSERT_TRUE(file->Save(path));

    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_FALSE(text.contains("clear-secret"));
    EXPECT_TRUE(text.contains("<media_address>3232235786</media_address>"));
    EXPECT_TRUE(text.contains("\n        <session_name>")) << "four spaces a level";
    EXPECT_EQ(text.count("<use_outbound_proxy>"), 1) << "only the SIP account has it";

    Fresh();
    ASSERT_TRUE(file->Load(path).Error.isEmpty());
    EXPECT_EQ(vars->RtpSessionName, "Session A");
    EXPECT_EQ(vars->RtpUserName, "User B");
    EXPECT_EQ(vars->RtpMediaAddress, 0xC0A8010AU);
    EXPECT_EQ(vars->AccountSystem->StoredDefaultName, "office");
    ASSERT_EQ(vars->AccountSystem->Accounts().size(), 2U);
    EXPECT_EQ(Account(0).Password, "clear-secret");
    EXPECT_TRUE(Account(0).RegisterOnStartup);
    ASSERT_TRUE(Account(0).CustomCodecs());
    EXPECT_EQ(Account(0).Codecs()->Codecs().front().Id, 6);
    EXPECT_FALSE(Account(1).UseOutboundProxy);
    EXPECT_EQ(vars->AudioSystem->InputVolume, 0.1);
}

TEST_F(ConfigurationFile, ASaveThatCannotBeWrittenLeavesTheOldFileAsItWas) {
    const QString path = dir.filePath("ringova2.conf");
    ASSERT_TRUE(file->Save(path));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    old.close();
    vars->RtpSessionName = "changed";
    {
        ReadOnlyDirectory readOnly(dir.path());
        ASSERT_TRUE(readOnly.Active());
        EXPECT_FALSE(file->Save(path));
    }
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"ringova2.conf"});
}

TEST_F(ConfigurationFile, TheKeyIsDrawnOnceAndOnlyItsOwnerMayReadIt) {
    QString error;
    const QByteArray key = TConfigurationKey::LoadOrCreate(dir.path(), library, error);
    ASSERT_EQ(key.size(), 32) << error.toStdString();
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(dir.filePath("ringova2.key")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_EQ(TConfigurationKey::LoadOrCreate(dir.path(), library, error), key);
    // Another installation draws another key.
    QTemporaryDir other;
    EXPECT_NE(TConfigurationKey::LoadOrCreate(other.path(), library, error), key);
    chmod(QFile::encodeName(dir.filePath("ringova2.key")).constData(), 0644);
    TConfigurationKey::LoadOrCreate(dir.path(), library, error);
    ASSERT_EQ(stat(QFile::encodeName(dir.filePath("ringova2.key")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600) << "a key others could read is taken back";
}

}  // namespace
