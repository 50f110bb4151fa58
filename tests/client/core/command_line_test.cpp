#include "command_line.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "global_phone_variables.h"
#include "language_texts.h"

namespace {

class CommandLine : public ::testing::Test {
  protected:
    CommandLine() {
        // An import that must ask first is recorded with a "?" in front.
        QObject::connect(&line, &TCommandLine::AccountFileRequested,
                         [this](const QString& path, bool askFirst) {
                             files << (askFirst ? u'?' + path : path);
                         });
        QObject::connect(&line, &TCommandLine::DialRequested,
                         [this](const QString& dial) { dials << dial; });
    }
    TLanguageTexts texts;
    TGlobalPhoneVariables vars{QStringLiteral("/tmp"), texts, 0};
    TCommandLine line{vars};
    QStringList files;
    QStringList dials;
};

TEST_F(CommandLine, KeysInAnyCaseAndWhatEachOneDoes) {
    const struct {
        const char* parameter;
        QString TGlobalPhoneVariables::*field;
        const char* value;
    } cases[] = {
        {"HOST=db.example", &TGlobalPhoneVariables::DatabaseHost, "db.example"},
        {"dbname=calls", &TGlobalPhoneVariables::DatabaseName, "calls"},
        {"User=ann", &TGlobalPhoneVariables::DatabaseUser, "ann"},
        // Everything after the first "=" is the value.
        {"password=a=b", &TGlobalPhoneVariables::DatabasePassword, "a=b"},
        {"computeruser=desk7", &TGlobalPhoneVariables::UserName, "desk7"},
    };
    for (const auto& c : cases) {
        line.HandleParameter(QString::fromLatin1(c.parameter));
        EXPECT_EQ(vars.*c.field, c.value) << c.parameter;
    }
    EXPECT_TRUE(vars.ComputerUserGiven);
    for (const char* ignored : {"EXTENSION=100", "DIAL_STRING=200", "NOKEY", "UNKNOWN=1", "=x"})
        line.HandleParameter(QString::fromLatin1(ignored));
    line.HandleParameter("account_file=/a.ringova");
    line.HandleParameter("ACCOUNT_FILE=/b.ringova");
    EXPECT_EQ(files, QStringList({"/a.ringova", "/b.ringova"}));
    EXPECT_TRUE(dials.isEmpty());
}

TEST_F(CommandLine, CalltoUrlsPackParameters) {
    line.HandleParameter("DIAL_STRING=callto://HOST=h1&ACCOUNT_FILE=/x.ringova");
    // Whatever a callto URL packs, from a link or the command line, never imports silently.
    line.HandleParameter("callto:account_file=/y.ringova");
    line.HandleParameter("callto://DBNAME=d&DIAL_STRING=callto://ACCOUNT_FILE=/z.ringova");
    line.HandleParameter("ACCOUNT_FILE=/opened.ringova");
    EXPECT_EQ(files, QStringList({"?/x.ringova", "?/y.ringova", "?/z.ringova", "/opened.ringova"}));
    EXPECT_EQ(vars.DatabaseHost, "h1");
    // A trailing "/" goes only when it is the first "/"; an empty URL passes nothing.
    line.HandleParameter("dial_string=CALLTO://HOST=h4/");
    EXPECT_EQ(vars.DatabaseHost, "h4");
    line.HandleParameter("dial_string=CALLTO://HOST=h2/x/");
    EXPECT_EQ(vars.DatabaseHost, "h2/x/");
    line.HandleParameter("DIAL_STRING=callto://");
    // The same as a bare link.
    line.HandleParameter("callto:HOST=h3");
    EXPECT_EQ(vars.DatabaseHost, "h3");
    EXPECT_TRUE(dials.isEmpty());
}

TEST(CommandLineLinks, WhatALinkDials) {
    const struct {
        const char* link;
        const char* accountHost;
        std::optional<QString> dial;
    } cases[] = {
        {"sip:200@127.0.0.1", "127.0.0.1", "200"},
        {"SIP:200@PBX.example.org", "pbx.example.org", "200"},
        {"sip:200@127.0.0.1", "pbx.example.org", "SIP:ann@127.0.0.1/200@127.0.0.1"},
        {"sips:bob@10.0.0.9:5070;transport=tls?subject=x", "",
         "SIP:ann@10.0.0.9:5070/bob@10.0.0.9"},
        // A password in the link is dropped, never used.
        {"sip:bob:secret@127.0.0.1", "127.0.0.1", "bob"},
        {"sip:%2B4930123@127.0.0.1", "127.0.0.1", "+4930123"},
        {"sip:200", "x", "200"},
        {"tel:+1-555-0100;ext=7", "", "+15550100"},
        {"tel:(030) 123.45", "", "03012345"},
        {"callto:200", "", "200"},
        {"callto://bob@127.0.0.1", "127.0.0.1", "bob"},
        // Nothing that could name an account, a path or credentials of its own.
        {"callto:SIP:mallory:pw@evil/1", "", std::nullopt},
        {"sip:a%2Fb@127.0.0.1", "127.0.0.1", std::nullopt},
        {"sip:a b@127.0.0.1", "127.0.0.1", std::nullopt},
        {"sip:@127.0.0.1", "127.0.0.1", std::nullopt},
        {"sip:200@bad/host", "", std::nullopt},
        {"tel:", "", std::nullopt},
        {"http://example.org", "", std::nullopt},
        {"200", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TCommandLine::LinkDialString(QString::fromLatin1(c.link),
                                               QString::fromLatin1(c.accountHost), "ann"),
                  c.dial)
            << c.link;
    }
    // The local user name is cleaned before it names the one-call account.
    EXPECT_EQ(TCommandLine::LinkDialString("sip:1@h", "", "a:b@c/d"), "SIP:abcd@h/1@h");
    EXPECT_EQ(TCommandLine::LinkDialString("sip:1@h", "", ""), "SIP:ringova@h/1@h");
}

TEST_F(CommandLine, LinksAskForADialAndBadOnesAreLogged) {
    vars.UserName = "ann";
    line.HandleParameter("sip:200@127.0.0.1");
    line.HandleParameter("tel:555");
    line.HandleParameter("callto:SIP:x@y/1");
    EXPECT_EQ(dials, QStringList({"SIP:ann@127.0.0.1/200@127.0.0.1", "555"}));
}

TEST(CommandLineNormalize, AccountFilesGetAbsolutePaths) {
    const QDir here("/home/ann/Downloads");
    const struct {
        const char* parameter;
        const char* normalized;
    } cases[] = {
        {"ACCOUNT_FILE=office.ringova", "ACCOUNT_FILE=/home/ann/Downloads/office.ringova"},
        {"account_file=/etc/x.ringova", "ACCOUNT_FILE=/etc/x.ringova"},
        {"office.RINGOVA", "ACCOUNT_FILE=/home/ann/Downloads/office.RINGOVA"},
        {"/tmp/a b.ringova", "ACCOUNT_FILE=/tmp/a b.ringova"},
        {"file:///tmp/a%20b.ringova", "ACCOUNT_FILE=/tmp/a b.ringova"},
        {"sip:200@h.ringova", "sip:200@h.ringova"},
        {"HOST=x.ringova", "HOST=x.ringova"},
        {"notes.txt", "notes.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TCommandLine::Normalize(QString::fromLatin1(c.parameter), here), c.normalized)
            << c.parameter;
    }
}

}  // namespace
