// A notice's user info survives the notices' file, and a click reaches only
// an app that is running.
#include <gtest/gtest.h>

#include "platform/privacy/Privacy.hpp"
#include "platform/usernotify/UserNotifications.hpp"

namespace {

namespace un = platform::usernotify;

TEST(NoticeInfo, UserInfoIsKeptWithTheNoticeAndPrinted) {
    const std::string me = platform::privacy::ownClient();
    ASSERT_TRUE(un::setStatus(me, un::AuthorizationStatus::authorized));
    const un::NoticeInfo info{{"ids", std::vector<std::string>{"accessibility", "screen"}},
                              {"count", 2.0},
                              {"kind", std::string("loss")}};
    un::Center(me).add("notice-with-info", "Title", "Body", info, nullptr);
    un::Center(me).add("plain", "Title", "Body", false, nullptr);
    un::forgetCache(); // as another process reads the file
    const auto delivered = un::delivered();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].userInfo, info);
    EXPECT_TRUE(delivered[1].userInfo.empty());
    EXPECT_EQ(un::describe(delivered[0].userInfo), R"(count=2.0 ids=["accessibility","screen"] kind=loss)");
}

TEST(NoticeInfo, AClickNeedsADeliveredNoticeAndItsAppRunning) {
    const std::string me = platform::privacy::ownClient();
    EXPECT_EQ(un::click("nothing-here", std::nullopt), "no delivered notice nothing-here to click");
    ASSERT_TRUE(un::setStatus("com.example.gone", un::AuthorizationStatus::authorized));
    un::Center("com.example.gone").add("left-behind", "Title", "Body", false, nullptr);
    EXPECT_EQ(un::click("left-behind", std::nullopt), "com.example.gone is not running, so nothing hears the click");
    EXPECT_EQ(un::click("left-behind", std::string("com.example.other")),
              "no delivered notice left-behind of com.example.other to click");
}

} // namespace
