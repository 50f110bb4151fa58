#include "user.h"

#include <gtest/gtest.h>

#include <memory>

#include "call.h"
#include "registry.h"

namespace {

TEST(User, CopiesCarryEveryFieldAndTheCodecList) {
    User user(42);
    user.setUserName("alice");
    user.setPassword("pw");
    user.setHost("pbx.example");
    user.setDomain("example");
    user.setCallerId("Alice");
    user.setEchoCancellation(1);
    user.addCodec(3);
    user.addCodec(0);
    EXPECT_EQ(user.tag(), 255);
    EXPECT_EQ(user.kindFlag(), 1);

    User copy(user);
    user.clearCodecs();
    EXPECT_EQ(copy.id(), 42);
    EXPECT_EQ(copy.userName(), "alice");
    EXPECT_EQ(copy.domain(), "example");
    EXPECT_EQ(copy.echoCancellation(), 1);
    EXPECT_EQ(copy.codecs(), (std::vector<int32_t>{3, 0}));
    EXPECT_FALSE(user.hasCodecs()) << "the copy owns its own list";

    User assigned(7);
    assigned = copy;
    EXPECT_EQ(assigned.id(), 42);
    EXPECT_TRUE(assigned.hasCodecs());
}

TEST(User, BaseRegistrationOnlyTracksTheState) {
    User user(1);
    EXPECT_EQ(user.registrationState(), User::NotRegistered);
    EXPECT_EQ(user.Register(), Result::Ok);
    EXPECT_EQ(user.registrationState(), User::Registered);
    EXPECT_EQ(user.Unregister(), Result::Ok);
    EXPECT_EQ(user.registrationState(), User::NotRegistered);
}

TEST(Registry, UnknownIdsAnswerMinusTwoAndObjectsLeaveWhole) {
    Registry<User> users;
    users.insert(5, User(5));
    EXPECT_EQ(users.with(6, [](User&) { return Result::Ok; }), Result::NotAvailable);
    EXPECT_EQ(users.with(5, [](User& user) { return user.Register(); }), Result::Ok);
    std::int32_t state = User::NotRegistered;
    EXPECT_EQ(users.with(5,
                         [&state](User& user) {
                             state = user.registrationState();
                             return Result::Ok;
                         }),
              Result::Ok);
    EXPECT_EQ(state, User::Registered);

    Registry<std::unique_ptr<Call>> calls;
    calls.insert(9, std::make_unique<Call>(9, 5, nullptr));
    EXPECT_TRUE(calls.anyOf([](const Call& call) { return call.userId() == 5; }));
    EXPECT_EQ(calls.with(9, [](Call& call) { return call.Dial("100"); }), Result::Ok);
    auto call = calls.extract(9);
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ((*call)->state(), CallState::Dialling);
    EXPECT_FALSE(calls.contains(9));
    EXPECT_FALSE(calls.extract(9).has_value());
    EXPECT_TRUE(calls.ids().empty());
}

}  // namespace
