// The companion app's links and whether it is installed; the system's own
// Bluetooth icon bits.
#include <gtest/gtest.h>

#include "Orvelline/bluetooth/AppleBluetoothIcon.hpp"
#include "Orvelline/bluetooth/BrevantoBluetooth.hpp"
#include "platform/defaults/Preferences.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;

TEST(BrevantoBluetooth, Links) {
    using BrevantoBluetooth::url;
    EXPECT_EQ(url("power", {}, {}, false), "sallowmere://bluetooth?do=power&on=0");
    EXPECT_EQ(url("connect"), "sallowmere://bluetooth?do=connect");
    const auto mic = url("connect", "02:00:00:00:00:06", "DJI Mic 3").value_or("");
    EXPECT_EQ(mic, "sallowmere://bluetooth?do=connect&address=02-00-00-00-00-06&name=DJI%20Mic%203");
    EXPECT_EQ(url("disconnect", "aa-bb-cc-dd-ee-01"), "sallowmere://bluetooth?do=disconnect&address=aa-bb-cc-dd-ee-01");
    EXPECT_EQ(url("disconnect", "AA:BB:CC:DD:EE:01"), "sallowmere://bluetooth?do=disconnect&address=aa-bb-cc-dd-ee-01");
}

TEST(BrevantoBluetooth, ANameCannotAddItems) {
    const struct {
        const char *name, *encoded;
    } cases[] = {
        {"x&do=power&on=0", "x%26do%3Dpower%26on%3D0"},
        {"a#b+c%d;e", "a%23b%2Bc%25d%3Be"},
        {"Test User\u2019s Mic", "Test%20User%E2%80%99s%20Mic"},
        {"safe-._~", "safe-._~"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrevantoBluetooth::url("connect", std::nullopt, std::string(c.name)),
                  std::string("sallowmere://bluetooth?do=connect&name=") + c.encoded)
            << c.name;
}

TEST(BrevantoBluetooth, InstalledIsAskedAfreshEveryRead) {
    auto& server = platform::ws::WindowServer::shared();
    EXPECT_TRUE(BrevantoBluetooth::isInstalled()) << "the simulated Mac has the companion app";
    ASSERT_TRUE(server.setCatalogAppInstalled("com.zentrova.sallowmere", false).ok);
    EXPECT_FALSE(BrevantoBluetooth::isInstalled());
    ASSERT_TRUE(server.setCatalogAppInstalled("com.zentrova.sallowmere", true).ok);
    EXPECT_TRUE(BrevantoBluetooth::isInstalled());
}

TEST(AppleBluetoothIcon, Bits) {
    using AppleBluetoothIcon::shows;
    using AppleBluetoothIcon::value;
    for (int64_t shown : {2, 18, 10}) EXPECT_TRUE(shows(shown)) << shown;
    for (std::optional<int64_t> hidden : {std::optional<int64_t>(8), std::optional<int64_t>(24), std::optional<int64_t>()})
        EXPECT_FALSE(shows(hidden)) << hidden.value_or(-1);
    const struct {
        std::optional<int64_t> from;
        bool visible;
        int64_t to;
    } cases[] = {{18, false, 24}, {24, true, 18}, {std::nullopt, true, 2}, {std::nullopt, false, 8},
                 {10, true, 10},  {0, false, 0},  {0xF0 | 8, true, 0xF0 | 2}, {0xF0 | 2, false, 0xF0 | 8}};
    for (const auto& c : cases) EXPECT_EQ(value(c.from, c.visible), c.to) << c.from.value_or(-1) << " " << c.visible;
}

TEST(AppleBluetoothIcon, SettingItRestartsControlCenter) {
    using platform::Preferences::Host;
    orvtest::VirtualTime virtualTime;
    struct PutBack {
        ~PutBack() { (void)platform::Preferences::setValue("Bluetooth", std::nullopt, "com.apple.controlcenter", Host::Current); }
    } putBack;
    auto controlCenterShowsBluetooth = [] {
        auto& server = platform::ws::WindowServer::shared();
        for (const auto& app : server.runningApps())
            if (app.bundleId == std::optional<std::string>("com.apple.controlcenter"))
                for (const auto& item : server.itemsOf(app.pid))
                    if (item.autosave == "Bluetooth") return true;
        return false;
    };
    EXPECT_FALSE(AppleBluetoothIcon::isVisible()) << "unset reads hidden";
    EXPECT_FALSE(controlCenterShowsBluetooth());
    EXPECT_TRUE(AppleBluetoothIcon::setVisible(true));
    EXPECT_EQ(AppleBluetoothIcon::raw(), 2);
    platform::Clock::advance(1.1); // Control Center comes back a second after its restart
    EXPECT_TRUE(controlCenterShowsBluetooth()) << "Control Center read the value again at its restart";
    EXPECT_FALSE(AppleBluetoothIcon::setVisible(false));
    EXPECT_EQ(AppleBluetoothIcon::raw(), 8);
}
