#include <gtest/gtest.h>

#include "Orvelline/wifi/WiFiScanner.hpp"
#include "Orvelline/wifi/WiFiSections.hpp"

namespace {

using orv::WiFiNetwork;
namespace sections = orv::WiFiSections;

WiFiNetwork net(const std::string& ssid, int rssi, bool known = false, int band = 2) {
    return WiFiNetwork{ssid, rssi, band, true, false, known};
}

std::vector<std::string> names(const std::vector<WiFiNetwork>& list) {
    std::vector<std::string> out;
    for (const auto& n : list) out.push_back(n.ssid);
    return out;
}

TEST(WiFiSections, NamesMatchWhateverTheApostropheOrCase) {
    EXPECT_EQ(sections::norm("Test User\u2019s iPhone"), "test user's iphone");
    EXPECT_EQ(sections::norm("\u00c9COLE\u2019S"), "\u00e9cole's");
    EXPECT_TRUE(sections::looksLikeHotspot("test user's IPHONE", {"Test User\u2019s iPhone"}));
    EXPECT_FALSE(sections::looksLikeHotspot("Stranger's iPhone", {"Test User\u2019s iPhone"}));
}

TEST(WiFiSections, OneRowPerNameInASteadyOrder) {
    const auto rows = sections::dedupe({net("Home", -70), net("Office", -65), net("Home", -50), net("", -30)});
    EXPECT_EQ(names(rows), (std::vector<std::string>{"Home", "Office"}));
    EXPECT_EQ(rows[0].rssi, -50);

    const auto tie = sections::dedupe({net("Home", -60, false, 1), net("Home", -60, false, 2)});
    ASSERT_EQ(tie.size(), 1u);
    EXPECT_EQ(tie[0].bandRaw, 1);

    struct Case {
        std::vector<WiFiNetwork> in;
        std::vector<std::string> order;
    } cases[] = {
        {{net("Beta", -69), net("Alpha", -61)}, {"Alpha", "Beta"}},
        {{net("Beta", -61), net("Alpha", -69)}, {"Alpha", "Beta"}},
        {{net("Alpha", -61), net("Beta", -60)}, {"Beta", "Alpha"}},
        {{net("alpha", -50), net("Zeta", -50)}, {"Zeta", "alpha"}},
        {{net("Far", -85), net("Near", -40), net("Mid", -75)}, {"Near", "Mid", "Far"}},
    };
    for (const auto& c : cases) EXPECT_EQ(names(sections::dedupe(c.in)), c.order);
}

TEST(WiFiSections, HotspotsKnownAndOther) {
    const std::set<std::string> devices{"Test User\u2019s iPhone"};
    const std::vector<WiFiNetwork> scan{
        net("Test User's iPhone", -50), net("Stranger's iPhone", -55), net("Home", -40, true),
        net("Library", -80, true),       net("Cafe", -60),
    };
    auto g = sections::group(scan, std::string("Home"), devices, {});
    EXPECT_EQ(names(g.hotspots), std::vector<std::string>{"Test User's iPhone"});
    EXPECT_EQ(names(g.known), std::vector<std::string>{"Library"});
    EXPECT_EQ(names(g.other), (std::vector<std::string>{"Cafe", "Stranger's iPhone"}));

    // The phone Instant Hotspot already lists is not listed again.
    g = sections::group(scan, std::string("Home"), devices, {"test user\u2019s iphone"});
    EXPECT_TRUE(g.hotspots.empty());
    EXPECT_EQ(names(g.other), (std::vector<std::string>{"Cafe", "Stranger's iPhone"}));

    // With the name withheld nothing is left out; the current name matches exactly.
    g = sections::group(scan, std::nullopt, devices, {});
    EXPECT_EQ(names(g.known), (std::vector<std::string>{"Home", "Library"}));
    g = sections::group(scan, std::string("home"), devices, {});
    EXPECT_EQ(names(g.known), (std::vector<std::string>{"Home", "Library"}));
}

TEST(WiFiScannerRules, WhichSightingAJoinUses) {
    struct Case {
        int aRSSI, aBand, bRSSI, bBand;
        bool prefer;
    } cases[] = {
        {-65, 2, -57, 1, true},  {-68, 2, -55, 1, false}, {-72, 2, -70, 1, false}, {-60, 2, -62, 2, true},
        {-62, 3, -60, 2, false}, {-57, 1, -65, 2, false}, {-50, 1, -61, 2, true},  {-60, 0, -60, 1, false},
        {-61, 3, -51, 1, true},  {-50, 2, -50, 2, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orv::WiFiScanner::preferBand(c.aRSSI, c.aBand, c.bRSSI, c.bBand), c.prefer)
            << c.aRSSI << "@" << c.aBand << " over " << c.bRSSI << "@" << c.bBand;

    using platform::wifi::Channel;
    using platform::wifi::ScannedNetwork;
    const ScannedNetwork five{"Home", -65, Channel{2, 36, 1}, {4}}, two{"Home", -57, Channel{1, 6, 1}, {4}};
    EXPECT_TRUE(orv::WiFiScanner::prefer(five, two));
    EXPECT_FALSE(orv::WiFiScanner::prefer(two, five));
    const ScannedNetwork noChannel{"Home", -60, std::nullopt, {0}}, twoNear{"Home", -62, Channel{1, 6, 1}, {0}};
    EXPECT_TRUE(orv::WiFiScanner::prefer(noChannel, twoNear)); // both low: the stronger
    const ScannedNetwork fiveNear{"Home", -64, Channel{2, 36, 1}, {0}};
    EXPECT_FALSE(orv::WiFiScanner::prefer(noChannel, fiveNear));
    EXPECT_TRUE(orv::WiFiScanner::prefer(fiveNear, noChannel));
}

} // namespace
