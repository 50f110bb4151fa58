#include "phone_line.h"

#include <gtest/gtest.h>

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

}  // namespace
