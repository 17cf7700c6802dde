// The Wi-Fi item's fixed checks and the panel renderer's pieces: the checks
// all pass in their one order, the renderer's fixture tables hold their
// names in render order, and a run short of readings fails the checks that
// need them by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/wifi/CableIcon.hpp"
#include "Orvelline/wifi/WiFiItem.hpp"
#include "Orvelline/wifi/WiFiPanelShot.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/ui/SecureTextField.hpp"
#include "platform/ui/TextField.hpp"

using namespace orv;

TEST(WiFiSelfChecks, EveryCheckPassesInItsOneOrder) {
    std::vector<std::pair<bool, std::string>> lines;
    WiFiItem::selfTest([&](bool ok, const std::string& label) { lines.emplace_back(ok, label); });
    ASSERT_EQ(lines.size(), 81u);
    std::set<std::string> labels;
    for (const auto& [ok, label] : lines) {
        EXPECT_TRUE(ok) << label;
        labels.insert(label);
    }
    EXPECT_EQ(labels.size(), lines.size()) << "every label once";
    EXPECT_EQ(lines.front().second, "wifi: the fan fills from RSSI, strongest to weakest");
    EXPECT_EQ(lines.back().second, "wifi: a phone already listed by Instant Hotspot is not listed twice");
    // Runs 32 to 37: two per path style, in the styles' order.
    size_t at = 31;
    for (const char* style : {"wiredGlobe", "wiredMark", "wiredSolo"}) {
        EXPECT_EQ(lines[at++].second, std::string("wifi path: ") + style +
                                          " draws the fan only when the far Mac says it is on Wi-Fi, never for not "
                                          "heard yet (6:07pm)");
        EXPECT_EQ(lines[at++].second, std::string("wifi path: ") + style + " draws no fan on a path with no Wi-Fi in it");
    }
    EXPECT_EQ(lines[58].second, "wifi speed: the readout widens the item; with no rates it is the fan alone");
    EXPECT_EQ(lines[68].second, "wifi: networksetup's words decide a failed join (it exits 0 on failure, measured)");
}

TEST(WiFiPanelShotTables, FixturesAndRoutesInRenderOrder) {
    std::vector<std::string> names;
    for (const auto& [name, model] : WiFiPanelShot::fixtures()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"thunderbolt", "thunderbolt-wired", "thunderbolt-denied", "ethernet",
                                               "weaker-band", "band-password", "band-wrong-password",
                                               "hotspot-ostrivane", "hotspot-no-ostrivane", "named", "unnamed",
                                               "denied", "idle-unnamed", "allowed-hidden", "joining", "password",
                                               "failed", "all", "idle", "off"}));
    std::vector<std::string> routes;
    for (const auto& [name, route] : WiFiPanelShot::pathRoutes()) {
        routes.push_back(name);
        EXPECT_EQ(CablePaths::of(route), CablePaths::named(name)) << name << ": the route takes the path it is named for";
    }
    EXPECT_EQ(routes, (std::vector<std::string>{"wired", "viaWiredMac", "viaWiFiMac", "cableUnknown"}));
}

TEST(WiFiPanelShotRun, AReadingTheChecksNeedIsMissingAndSaysSo) {
    std::vector<std::pair<std::string, WiFiPanelModel>> some;
    for (const auto& fixture : WiFiPanelShot::fixtures())
        if (fixture.first == "named" || fixture.first == "off") some.push_back(fixture);
    const std::string dir = std::string(std::getenv("HOME")) + "/some";
    testing::internal::CaptureStdout();
    const int code = WiFiPanelShot::run(dir, some);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1);
    for (const char* line :
         {"PASS named: the hero is the network's name", "PASS off: the hero says off, the strip offers Turn On, no network lists",
          "FAIL unnamed: fixture exists", "FAIL denied: fixture exists",
          "FAIL every row icon is centered on its row (0 icons, worst -1.0pt off)",
          "FAIL thunderbolt: no text in the Cable rows is cut short ([\"fixture missing\"])",
          "FAIL password: a new secured network opens a password row (taller panel)", "FAIL hotspot standby fixture",
          "FAIL hotspot glyph missing: fixture", "FAIL hotspot glyph up: fixture"})
        EXPECT_NE(out.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << out;
    EXPECT_NE(out.find("PASS named-dark: draws real content ("), std::string::npos) << out;
    EXPECT_TRUE(platform::fs::isRegularFile(dir + "/wifi-panel-off-light.png"));
    EXPECT_TRUE(platform::fs::isRegularFile(dir + "/wifi-glyph--88.png"));
    EXPECT_FALSE(platform::fs::exists(dir + "/wifi-glyph-hotspot-ostrivane-up.png"));
    EXPECT_EQ(platform::fs::listNames(dir).size(), 4u + 4 + 18 + 64);
}
