#include <gtest/gtest.h>

#include "Orvelline/wifi/BandAdvice.hpp"

namespace {

using orv::BandAdvice;
using orv::WiFiNetwork;

WiFiNetwork seen(const std::string& ssid, int band, int rssi) { return WiFiNetwork{ssid, rssi, band, true, false, true}; }

TEST(WiFiBandAdvice, WhenToOfferAStrongerBandOrPoint) {
    const std::string home = "Home";
    struct Case {
        const char* what;
        int band, rssi;
        std::vector<WiFiNetwork> sightings;
        bool showing;
        std::optional<BandAdvice> advice;
    } cases[] = {
        {"6 GHz much stronger", 2, -63, {seen(home, 3, -27)}, false, BandAdvice{home, 3, -27, 2, -63}},
        {"6 GHz 5 dB stronger", 2, -63, {seen(home, 3, -58)}, false, std::nullopt},
        {"6 GHz 6 dB stronger", 2, -63, {seen(home, 3, -57)}, false, BandAdvice{home, 3, -57, 2, -63}},
        {"showing, 1 dB keeps it", 2, -63, {seen(home, 3, -62)}, true, BandAdvice{home, 3, -62, 2, -63}},
        {"showing, level drops it", 2, -63, {seen(home, 3, -63)}, true, std::nullopt},
        {"at -60, 3 dB starts none", 2, -60, {seen(home, 3, -57)}, false, std::nullopt},
        {"at -60, 3 dB keeps it", 2, -60, {seen(home, 3, -57)}, true, BandAdvice{home, 3, -57, 2, -60}},
        {"a faster band at -73 never", 1, -90, {seen(home, 2, -73)}, true, std::nullopt},
        {"another network never", 2, -80, {seen("Office", 3, -30)}, false, std::nullopt},
        {"a slower band never", 2, -80, {seen(home, 1, -30)}, false, std::nullopt},
        {"2.4 to 5 GHz", 1, -70, {seen(home, 2, -64)}, false, BandAdvice{home, 2, -64, 1, -70}},
        {"2.4 GHz at -75, 5 GHz at -65", 1, -75, {seen(home, 2, -65)}, false, BandAdvice{home, 2, -65, 1, -75}},
        {"same band, 16 dB", 1, -72, {seen(home, 1, -56)}, false, BandAdvice{home, 1, -56, 1, -72}},
        {"same band, 13 dB", 1, -72, {seen(home, 1, -59)}, false, std::nullopt},
        {"same band showing, 10 dB", 1, -72, {seen(home, 1, -62)}, true, BandAdvice{home, 1, -62, 1, -72}},
        {"same band showing, 9 dB", 1, -72, {seen(home, 1, -63)}, true, std::nullopt},
        {"at -59 no same-band advice", 1, -59, {seen(home, 1, -20)}, true, std::nullopt},
        {"a band below 1", 0, -70, {seen(home, 3, -30)}, false, std::nullopt},
        {"a signal of 0", 2, 0, {seen(home, 3, -30)}, false, std::nullopt},
        {"a sighting without band or signal", 1, -80, {seen(home, 0, -20), seen(home, 2, 0)}, false, std::nullopt},
        {"the strongest faster sighting", 1, -80,
         {seen(home, 2, -66), seen(home, 3, -50), seen(home, 2, -40)}, false, BandAdvice{home, 2, -40, 1, -80}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BandAdvice::pick(home, c.band, c.rssi, c.sightings, c.showing), c.advice) << c.what;
    EXPECT_FALSE(BandAdvice::pick(std::nullopt, 2, -63, {seen(home, 3, -27)}, false));
}

TEST(WiFiBandAdvice, EqualSignalsTakeTheFirstInScanOrder) {
    const auto a = BandAdvice::pick("Home", 1, -80, {seen("Home", 3, -50), seen("Home", 2, -50)}, false);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->band, 3);
    const auto b = BandAdvice::pick("Home", 1, -80, {seen("Home", 2, -50), seen("Home", 3, -50)}, false);
    EXPECT_EQ(b->band, 2);
}

TEST(WiFiBandAdvice, Texts) {
    const BandAdvice toSix{"Home", 3, -27, 2, -63};
    EXPECT_EQ(toSix.title(), "6 GHz Wi-Fi is stronger");
    EXPECT_EQ(toSix.detail(), "Excellent there \u00b7 Good now");
    EXPECT_FALSE(toSix.sameBand());
    const BandAdvice toFive{"Home", 2, -64, 1, -70};
    EXPECT_EQ(toFive.title(), "5 GHz Wi-Fi is stronger");
    EXPECT_EQ(toFive.detail(), "Good there \u00b7 Fair now");
    const BandAdvice point{"Home", 1, -56, 1, -72};
    EXPECT_TRUE(point.sameBand());
    EXPECT_EQ(point.title(), "Stronger Wi-Fi point nearby");
    EXPECT_EQ((BandAdvice{"Home", 9, -40, 1, -80}).title(), "Faster Wi-Fi is stronger");
    EXPECT_STREQ(BandAdvice::button, "Switch");
}

} // namespace
