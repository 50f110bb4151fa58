#include "account_system.h"

#include <gtest/gtest.h>

#include "language_texts.h"
#include "log_system.h"

namespace {

class AccountSystem : public ::testing::Test {
  protected:
    void SetUp() override { accounts.SetTexts(&texts); }
    TAccount& Add(const char* name, int tech = TAccount::kSip) {
        return accounts.AddAccount(std::make_unique<TAccount>(name, &texts, &log, tech));
    }
    TLanguageTexts texts;
    TLogSystem log;
    TAccountSystem accounts{&log};
};

TEST_F(AccountSystem, TheStartUpDefaultIsTheStoredAccountElseTheFirst) {
    struct Case {
        const char* stored;
        std::vector<const char*> names;
        const char* chosen;  // null: none
    };
    const Case cases[] = {
        {"", {}, nullptr},
        {"home", {"office", "home"}, "home"},
        {"gone", {"office", "home"}, "office"},
        {"", {"office"}, "office"},
    };
    for (const Case& c : cases) {
        TAccountSystem system(&log);
        for (const char* name : c.names) {
            system.AddAccount(std::make_unique<TAccount>(name, &texts, &log, TAccount::kSip));
        }
        system.StoredDefaultName = c.stored;
        system.ChooseStartupDefault();
        if (c.chosen == nullptr) {
            EXPECT_EQ(system.DefaultAccount(), nullptr) << c.stored;
        } else {
            ASSERT_NE(system.DefaultAccount(), nullptr) << c.stored;
            EXPECT_EQ(system.DefaultAccount()->Name, c.chosen) << c.stored;
        }
    }
}

TEST_F(AccountSystem, DeletingTheDefaultLeavesNoneAndOnlyListedAccountsAreDeleted) {
    TAccount& office = Add("office");
    Add("home", TAccount::kIax);
    accounts.SetDefaultAccount(&office);
    TAccount stranger("office", &texts, &log, TAccount::kSip);
    EXPECT_TRUE(accounts.DeleteAccount(&stranger)) << "not in the list";
    EXPECT_EQ(accounts.Accounts().size(), 2U);
    EXPECT_FALSE(accounts.DeleteAccount(&office));
    EXPECT_EQ(accounts.DefaultAccount(), nullptr);
    ASSERT_EQ(accounts.Accounts().size(), 1U);
    EXPECT_EQ(accounts.DisplayName(*accounts.Accounts().front()), "home (IAX)");
}

TEST_F(AccountSystem, TheListNamesTheRegisteredMarkAndTheTechnology) {
    TAccount& office = Add("office");
    int changes = 0;
    QObject::connect(&accounts, &TAccountSystem::AccountsChanged, [&] { ++changes; });
    accounts.MarkRegistered(office, true);
    EXPECT_EQ(accounts.DisplayName(office), "office (Registered) (SIP)");
    office.RegisterAgain = false;
    accounts.RegistrationEnded(office);
    EXPECT_EQ(accounts.DisplayName(office), "office (SIP)");
    EXPECT_EQ(changes, 2);
}

}  // namespace
