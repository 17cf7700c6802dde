// The once-per-set notice about home-folder apps leaving with the curtain.
#include "Orvelline/conceal27/HomeFolderNotice.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/usernotify/UserNotifications.hpp"
#include "tests/census/BarTestSupport.hpp"

using namespace orv;
using namespace orvtest;
namespace un = platform::usernotify;

namespace {

class Notice : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        gateWas = AccountGate::isOpen;
    }
    void TearDown() override {
        AccountGate::isOpen = gateWas; // some tests open it for the running app
        BarTest::TearDown();
    }
    bool gateWas = false;
    static std::vector<std::string> told() {
        return platform::Defaults::standard().getStringArray(HomeFolderNotice::toldKey).value_or(std::vector<std::string>{});
    }
    // Lets the notification centre's answers (on other threads) land.
    static void settle() { ASSERT_TRUE(orvtest::settleOffMainWork()); }
    template <class P> static bool until(P pred) {
        settle();
        return pred();
    }
};

} // namespace

TEST_F(Notice, ACommandLineRunPostsNothing) {
    ASSERT_FALSE(AccountGate::isOpen);
    HomeFolderNotice::post({"Drovik"});
    settle();
    EXPECT_TRUE(un::delivered().empty());
    EXPECT_TRUE(told().empty());
}

TEST_F(Notice, EachSetIsToldOnceInAnyOrder) {
    AccountGate::openForTheRunningApp();
    HomeFolderNotice::post({"Setapp", "Drovik"});
    ASSERT_TRUE(until([] { return told().size() == 1; }));
    auto n = un::delivered();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].identifier, "orvelline.conceal27.leaving");
    EXPECT_EQ(n[0].title, "2 apps leave the menu bar with the curtain");
    EXPECT_EQ(n[0].body, "Setapp, Drovik run from the Applications folder in your home folder, and macOS 27 hides "
                         "those apps whenever Orvelline hides anything. Open the curtain and they come back.");
    EXPECT_FALSE(n[0].sound);
    EXPECT_EQ(told(), std::vector<std::string>{"Drovik|Setapp"});

    HomeFolderNotice::post({"Drovik", "Setapp"});
    HomeFolderNotice::post({"Drovik"});
    ASSERT_TRUE(until([] { return told().size() == 2; }));
    HomeFolderNotice::post({"Drovik"});
    settle();
    EXPECT_EQ(told(), (std::vector<std::string>{"Drovik|Setapp", "Drovik"}));
    EXPECT_EQ(un::delivered().back().title, "Drovik leaves the menu bar with the curtain");
    EXPECT_EQ(un::delivered().size(), 1u) << "one request id: the newer notice replaces the older";
}

TEST_F(Notice, ADeniedAuthorizationOrAFailedAddRecordsNothing) {
    AccountGate::openForTheRunningApp();
    ASSERT_TRUE(un::setAddError("the notification centre is full"));
    HomeFolderNotice::post({"Drovik"});
    settle();
    EXPECT_TRUE(told().empty());
    ASSERT_TRUE(un::setAddError(""));
    ASSERT_TRUE(un::setStatus(kProductId, un::AuthorizationStatus::denied));
    HomeFolderNotice::post({"Drovik"});
    settle();
    EXPECT_TRUE(told().empty());
    EXPECT_TRUE(un::delivered().empty());
}

TEST_F(Notice, OnlyTheLastTwentySetsAreRemembered) {
    AccountGate::openForTheRunningApp();
    platform::ValueArray twenty;
    for (int i = 1; i <= 20; ++i) twenty.push_back(platform::Value("App" + std::to_string(i)));
    ASSERT_TRUE(platform::Defaults::standard().set(HomeFolderNotice::toldKey, platform::Value(twenty)));
    HomeFolderNotice::post({"Fresh"});
    ASSERT_TRUE(until([] { return told().back() == "Fresh"; }));
    EXPECT_EQ(told().size(), 20u);
    EXPECT_EQ(told().front(), "App2");
    EXPECT_TRUE(HomeFolderNotice::shouldPost({"App1"}, told())) << "the oldest may be told again";
}
