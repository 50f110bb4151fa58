#include "phone_line.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "corvane_voip_library.h"
#include "global_phone_variables.h"
#include "language_texts.h"

namespace {

struct InlineCase {
    const char* dialString;
    bool isAccount;
    int tech;
    const char* user;
    const char* password;
    const char* host;
    const char* context;
    const char* number;  // what is left to dial
};

TEST(PhoneLine, DialStringsThatNameAOneCallAccount) {
    const InlineCase cases[] = {
        {"sip: joe:pw@pbx.example.org/100@office", true, TAccount::kSip, "joe", "pw",
         "pbx.example.org", "office", "100"},
        {"SIP:pbx.example.org", true, TAccount::kSip, "", "", "pbx.example.org", "", ""},
        {"iax:ann@10.0.0.1:4569/200", true, TAccount::kIax, "ann", "", "10.0.0.1:4569", "", "200"},
        {"SiP:a:b:c@h/1@2@3", true, TAccount::kSip, "a", "b:c", "h", "2@3", "1"},
        {"sip:", true, TAccount::kSip, "", "", "", "", ""},
        {"sip", false, 0, "", "", "", "", "sip"},
        {"  1 2 3 ", false, 0, "", "", "", "", "123"},
        {"sips:host/1", false, 0, "", "", "", "", "sips:host/1"},
        {"h323:host", false, 0, "", "", "", "", "h323:host"},
    };
    for (const InlineCase& c : cases) {
        SCOPED_TRACE(c.dialString);
        QString dial = QString::fromLatin1(c.dialString);
        const auto account = TPhoneLine::ParseInlineAccount(dial, nullptr, nullptr);
        ASSERT_EQ(account != nullptr, c.isAccount);
        EXPECT_EQ(dial, QString::fromLatin1(c.number));
        if (!c.isAccount) continue;
        EXPECT_EQ(account->Tech, c.tech);
        EXPECT_EQ(account->UserName, QString::fromLatin1(c.user));
        EXPECT_EQ(account->Password, QString::fromLatin1(c.password));
        EXPECT_EQ(account->Host, QString::fromLatin1(c.host));
        EXPECT_EQ(account->Context, QString::fromLatin1(c.context));
        EXPECT_TRUE(account->Name.isEmpty());
    }
}

// Whether a call that starts ringing asks the user (accept, reject, ignore): only when the
// dialog is wanted and no rule answers the call at once; and when the question goes away.
TEST(PhoneLine, RingingAsksUnlessARuleAnswersAndStopsAskingWhenTheRingingEnds) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    // Bound, never started: the engine calls a forwarding rule makes answer "not ready".
    TCorvaneVoipLibrary engine;
    QString error;
    ASSERT_TRUE(engine.Load({QStringLiteral(RINGOVA_ENGINE_PATH)}, error)) << error.toStdString();
    TLanguageTexts texts;
    const struct {
        const char* name;
        bool popup, autoAnswer, forwarding;
        int mode;
        bool asks;
    } rules[] = {
        {"dialog wanted", true, false, false, 0, true},
        {"dialog off", false, false, false, 0, false},
        {"auto answer", true, true, false, 3, false},
        {"instant forwarding", true, false, true, 0, false},
        {"forwarding after a while", true, false, true, 1, true},
    };
    for (const auto& rule : rules) {
        SCOPED_TRACE(rule.name);
        TGlobalPhoneVariables vars(QString(), texts, 0);
        vars.PopupMenu = rule.popup;
        vars.AutoAnswerEnabled = rule.autoAnswer;
        vars.ForwardingEnabled = rule.forwarding;
        vars.ForwardMode = rule.mode;
        TPhoneLine line(0, engine, vars);
        int asked = 0;
        QObject::connect(&line, &TPhoneLine::ReactionWanted, [&] { ++asked; });
        line.SetState(lsRinging);
        EXPECT_EQ(asked, rule.asks ? 1 : 0);
    }

    const struct {
        const char* name;
        std::vector<LineState> states;
        int withdrawn;
    } endings[] = {
        {"answered", {lsRinging, lsTalking}, 1},
        {"ended while ringing", {lsRinging, lsIdle}, 1},
        {"early media first", {lsRinging, lsEarlyMedia, lsIdle}, 1},
        {"outgoing call", {lsDialing, lsRingingOut, lsTalking, lsIdle}, 0},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        TGlobalPhoneVariables vars(QString(), texts, 0);
        TPhoneLine line(0, engine, vars);
        int withdrawn = 0;
        QObject::connect(&line, &TPhoneLine::ReactionWithdrawn, [&] { ++withdrawn; });
        for (const LineState state : ending.states) line.SetState(state);
        EXPECT_EQ(withdrawn, ending.withdrawn);
    }
}

}  // namespace
