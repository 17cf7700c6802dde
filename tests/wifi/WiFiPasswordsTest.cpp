// The Wi-Fi passwords in the keychain: one item per network, the password
// read back only as text, statuses handed through, and the rule of the
// password read from standard input.
#include <gtest/gtest.h>

#include "Orvelline/wifi/WiFiPasswords.hpp"
#include "platform/host/Host.hpp"
#include "platform/keychain/Keychain.hpp"

namespace {

using orv::WiFiPasswords;
namespace pwKeychain = platform::keychain;

class WiFiPasswordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::host::setEntitlementsForTests(
            R"({"keychain-access-groups": ["R8XKQ3TNV5.com.zentrova.orvelline", "R8XKQ3TNV5.app.zentrova.keyring"]})");
        pwKeychain::forgetCalls();
    }
    void TearDown() override {
        platform::host::setEntitlementsForTests(std::nullopt);
        pwKeychain::forgetCalls();
    }
};

TEST_F(WiFiPasswordsTest, ASecondSaveOverwritesTheOneItem) {
    ASSERT_EQ(WiFiPasswords::save("Home Net", "first"), 0);
    ASSERT_EQ(WiFiPasswords::save("Home Net", "second one"), 0);
    const auto items = pwKeychain::listItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].service, "com.zentrova.orvelline.wifi");
    EXPECT_EQ(items[0].account, "Home Net");
    EXPECT_EQ(items[0].accessGroup, "R8XKQ3TNV5.com.zentrova.orvelline");
    EXPECT_EQ(items[0].label, "Orvelline Wi-Fi: Home Net");
    EXPECT_EQ(items[0].accessible, pwKeychain::Accessible::AfterFirstUnlockThisDeviceOnly);
    EXPECT_FALSE(items[0].synchronizable);
    EXPECT_TRUE(items[0].dataProtection);
    EXPECT_EQ(WiFiPasswords::read("Home Net"), "second one");
    EXPECT_FALSE(WiFiPasswords::read("home net")); // the name exactly
    EXPECT_EQ(WiFiPasswords::remove("Home Net"), 0);
    EXPECT_FALSE(WiFiPasswords::has("Home Net"));
}

TEST_F(WiFiPasswordsTest, HasReadsNoDataAndReadRefusesBytesThatAreNotText) {
    ASSERT_EQ(pwKeychain::add({WiFiPasswords::service, "Odd", std::string(WiFiPasswords::accessGroup), true},
                              "\xff\xfe", {}),
              0);
    pwKeychain::forgetCalls();
    EXPECT_TRUE(WiFiPasswords::has("Odd"));
    EXPECT_EQ(pwKeychain::calls(), (std::vector<pwKeychain::Call>{{"copy", WiFiPasswords::service, "Odd"}}));
    EXPECT_FALSE(WiFiPasswords::read("Odd"));
}

TEST_F(WiFiPasswordsTest, StatusesPassThrough) {
    ASSERT_EQ(WiFiPasswords::save("Net", "pw"), 0);
    ASSERT_TRUE(pwKeychain::setInjectedStatus(-25308));
    EXPECT_EQ(WiFiPasswords::save("Net", "other"), -25308);
    EXPECT_EQ(WiFiPasswords::remove("Net"), -25308);
    EXPECT_FALSE(WiFiPasswords::has("Net"));
    EXPECT_FALSE(WiFiPasswords::read("Net"));
    ASSERT_TRUE(pwKeychain::setInjectedStatus(std::nullopt));
    EXPECT_EQ(WiFiPasswords::remove("Missing"), pwKeychain::kItemNotFound);
    EXPECT_EQ(WiFiPasswords::read("Net"), "pw");
}

TEST_F(WiFiPasswordsTest, APasswordFromInput) {
    struct Case {
        std::string input;
        int code;
        std::string said;
        std::optional<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"secret\r\n", 0, "kept the password for Example Home (6 characters)", "secret"},
        {"ends in a space \n\n", 0, "kept the password for Example Home (16 characters)", "ends in a space "},
        {"\r\n\r\n", 2, "no password on standard input", std::nullopt},
        {"", 2, "no password on standard input", std::nullopt},
        {"caf\xc3\xa9\xff", 2, "not text", std::nullopt},
        // What a person sees: e and its accent are one, a flag is one.
        {"e\xcc\x81\xf0\x9f\x87\xab\xf0\x9f\x87\xb7!", 0, "kept the password for Example Home (3 characters)",
         "e\xcc\x81\xf0\x9f\x87\xab\xf0\x9f\x87\xb7!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        (void)WiFiPasswords::remove("Example Home");
        std::string said;
        EXPECT_EQ(WiFiPasswords::keepFromInput("Example Home", c.input, said), c.code);
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(WiFiPasswords::read("Example Home"), c.kept);
    }
    ASSERT_TRUE(pwKeychain::setGroupsAllowed(false));
    std::string said;
    EXPECT_EQ(WiFiPasswords::keepFromInput("Example Home", "pw", said), 1);
    EXPECT_EQ(said, "could not keep it (status -34018)");
}

} // namespace
