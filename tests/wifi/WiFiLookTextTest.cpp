#include <gtest/gtest.h>

#include <functional>

#include "Orvelline/wifi/WiFiLook.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Symbols.hpp"

namespace {

using orv::CableIcon;
using orv::CablePath;
using orv::InternetRoute;
using orv::WiFiSnapshot;
using LkKind = InternetRoute::Kind;
namespace icons = orv::CableIcons;

WiFiSnapshot lookReading(const std::function<void(WiFiSnapshot&)>& edit) {
    WiFiSnapshot s;
    s.hasInterface = s.powerOn = true;
    s.rssi = -60;
    s.interfaceName = "en0";
    s.ssid = "Home";
    edit(s);
    return s;
}

std::optional<InternetRoute> lookRoute(LkKind kind, std::optional<orv::PeerPath> upstream = std::nullopt) {
    InternetRoute r;
    r.kind = kind;
    r.bsd = "en7";
    r.upstream = std::move(upstream);
    return r;
}

TEST(WiFiLookText, TheSpokenDescriptionSaysWhatTheBarShows) {
    struct Case {
        std::function<void(WiFiSnapshot&)> edit;
        std::string text;
    };
    const Case cases[] = {
        {[](WiFiSnapshot&) {}, "Wi-Fi: Home, good signal"},
        {[](WiFiSnapshot& s) { s.ssid.reset(); }, "Wi-Fi: connected, good signal"},
        {[](WiFiSnapshot& s) { s.route = lookRoute(LkKind::ethernet); },
         "Internet over Ethernet; Wi-Fi Home on standby"},
        {[](WiFiSnapshot& s) {
             s.route = lookRoute(LkKind::ethernet);
             s.ssid.reset();
         },
         "Internet over Ethernet; Wi-Fi network on standby"},
        {[](WiFiSnapshot& s) {
             s.route = lookRoute(LkKind::thunderbolt, orv::PeerPath{false, "Ethernet", "Mac Studio"});
             s.powerOn = false;
             s.rssi = 0;
         },
         "Internet over Thunderbolt \u2192 Ethernet"},
        {[](WiFiSnapshot& s) {
             s.powerOn = false;
             s.rssi = 0;
         },
         "Wi-Fi off"},
        {[](WiFiSnapshot& s) { s.rssi = 0; }, "Wi-Fi on, not connected"},
        {[](WiFiSnapshot& s) {
             s.onHotspot = true;
             s.rssi = -40;
             s.ostrivaneInstalled = true;
         },
         "Personal Hotspot: Home, excellent signal, Ostrivane is off"},
        {[](WiFiSnapshot& s) {
             s.onHotspot = true;
             s.rssi = -40;
             s.ostrivaneInstalled = s.ostrivaneUp = true;
         },
         "Personal Hotspot: Home, excellent signal, Ostrivane connected"},
        {[](WiFiSnapshot& s) {
             s.onHotspot = true;
             s.rssi = -40;
         },
         "Personal Hotspot: Home, excellent signal"},
    };
    for (const auto& c : cases) EXPECT_EQ(orv::WiFiLook::accessibilityText(lookReading(c.edit)), c.text);
}

TEST(WiFiLookText, TheSymbolNameFollowsTheRouteAndTheStyle) {
    const auto on = [](WiFiSnapshot&) {};
    const auto tb = [](WiFiSnapshot& s) { s.route = lookRoute(LkKind::thunderbolt); };
    const auto eth = [](WiFiSnapshot& s) { s.route = lookRoute(LkKind::ethernet); };
    EXPECT_EQ(orv::WiFiLook::symbolName(lookReading(tb), CableIcon::bolt), "bolt.horizontal.fill");
    EXPECT_EQ(orv::WiFiLook::symbolName(lookReading(eth), CableIcon::bolt), "cable.connector.horizontal");
    EXPECT_EQ(orv::WiFiLook::symbolName(lookReading(eth), CableIcon::network), "network");
    EXPECT_EQ(orv::WiFiLook::symbolName(lookReading(tb), CableIcon::wiredGlobe), "cable.connector.horizontal");
    EXPECT_EQ(orv::WiFiLook::symbolName(lookReading([](WiFiSnapshot& s) { s.powerOn = false; }), CableIcon::bolt),
              "wifi.slash");
    EXPECT_EQ(orv::WiFiLook::symbolName(lookReading([](WiFiSnapshot& s) { s.onHotspot = true; }), CableIcon::bolt),
              "personalhotspot");
    EXPECT_EQ(orv::WiFiLook::symbolName(lookReading(on), CableIcon::bolt), "wifi");
    // A VPN or a phone over USB is no cable: the fan.
    EXPECT_EQ(orv::WiFiLook::symbolName(lookReading([](WiFiSnapshot& s) { s.route = lookRoute(LkKind::iphoneUSB); }),
                                        CableIcon::bolt),
              "wifi");
}

TEST(WiFiLookText, PathStylesPickTheirGlyphs) {
    using Pair = std::pair<std::string, std::string>;
    const std::string bolt = "bolt.horizontal.fill", plug = "cable.connector.horizontal";
    for (LkKind kind : {LkKind::thunderbolt, LkKind::ethernet}) {
        const std::string b = kind == LkKind::thunderbolt ? bolt : plug;
        EXPECT_EQ(icons::look(CableIcon::wiredGlobe, CablePath::viaWiFiMac, kind), (Pair{"wifi", b}));
        for (CablePath p : {CablePath::wired, CablePath::viaWiredMac, CablePath::cableUnknown}) {
            EXPECT_EQ(icons::look(CableIcon::wiredGlobe, p, kind), (Pair{"globe", b}));
            EXPECT_EQ(icons::look(CableIcon::wiredSolo, p, kind), (Pair{"", b}));
        }
        EXPECT_EQ(icons::look(CableIcon::wiredMark, CablePath::wired, kind), (Pair{"", "ethernet.mark"}));
        EXPECT_EQ(icons::look(CableIcon::wiredMark, CablePath::viaWiredMac, kind), (Pair{"ethernet.mark", bolt}));
        EXPECT_EQ(icons::look(CableIcon::wiredMark, CablePath::cableUnknown, kind), (Pair{"ethernet.mark", bolt}));
        EXPECT_EQ(icons::look(CableIcon::wiredMark, CablePath::viaWiFiMac, kind), (Pair{"wifi", plug}));
        EXPECT_EQ(icons::look(CableIcon::wiredSolo, CablePath::viaWiFiMac, kind), (Pair{"wifi", plug}));
        EXPECT_EQ(icons::look(CableIcon::connector, CablePath::wired, kind), (Pair{"wifi", plug}));
    }
    int paths = 0;
    for (CableIcon icon : icons::all) {
        paths += icons::drawsPath(icon);
        EXPECT_EQ(icons::named(icons::rawValue(icon)), icon);
    }
    EXPECT_EQ(paths, 3);
}

// The stored style is read on every call and never written.
class CableIconStored : public ::testing::Test {
protected:
    void TearDown() override { (void)platform::Defaults::standard().remove(icons::key); }
};

TEST_F(CableIconStored, OnlyAnExactNameCounts) {
    auto& defaults = platform::Defaults::standard();
    EXPECT_EQ(icons::current(), CableIcon::wiredGlobe);
    ASSERT_TRUE(defaults.set(icons::key, platform::Value(std::string("bolt"))));
    EXPECT_EQ(icons::current(), CableIcon::bolt);
    for (const std::string other : {"Bolt", "", " bolt"}) {
        ASSERT_TRUE(defaults.set(icons::key, platform::Value(other)));
        EXPECT_EQ(icons::current(), CableIcon::wiredGlobe) << other;
    }
    ASSERT_TRUE(defaults.set(icons::key, platform::Value(3.0)));
    EXPECT_EQ(icons::current(), CableIcon::wiredGlobe);
    ASSERT_TRUE(defaults.remove(icons::key));
    EXPECT_EQ(icons::current(), CableIcon::wiredGlobe);
}

} // namespace

namespace {

using platform::Image;
namespace lkSymbols = platform::symbols;

// Each picture is left in the build folder to look at.
void keepPicture(const std::optional<Image>& image, const std::string& name) {
    if (!image) return;
    const std::string folder = std::string(ORV_BINARY_DIR) + "/wifi-renders";
    (void)platform::fs::makeDirs(folder, 0755);
    if (const auto bitmap = image->rasterize(4)) (void)bitmap->writePNG(folder + "/" + name + ".png");
}

class WiFiLookImages : public ::testing::Test {
protected:
    void TearDown() override { lkSymbols::clearMissing(); }
};

TEST_F(WiFiLookImages, TheFanKeepsOneWidthAtEveryFill) {
    std::optional<double> width;
    for (int rssi : {-85, -75, -65, -50}) {
        const auto image = orv::WiFiLook::image(lookReading([rssi](WiFiSnapshot& s) { s.rssi = rssi; }), CableIcon::wiredGlobe);
        ASSERT_TRUE(image);
        keepPicture(image, "fan" + std::to_string(-rssi));
        EXPECT_EQ(image->size().height, 22);
        EXPECT_LT(image->size().width, 22);
        EXPECT_EQ(image->size().width, width.value_or(image->size().width));
        width = image->size().width;
        EXPECT_TRUE(image->isTemplate());
    }
    EXPECT_FALSE(orv::WiFiLook::image(lookReading([](WiFiSnapshot& s) { s.hasInterface = false; }), CableIcon::wiredGlobe));
    lkSymbols::markMissing("wifi");
    EXPECT_FALSE(orv::WiFiLook::image(lookReading([](WiFiSnapshot&) {}), CableIcon::wiredGlobe));
}

TEST_F(WiFiLookImages, WiFiOffShowsTheSlashUnlessACableCarries) {
    const auto off = [](WiFiSnapshot& s) {
        s.powerOn = false;
        s.rssi = 0;
    };
    const auto slash = orv::WiFiLook::image(lookReading(off), CableIcon::wiredGlobe);
    ASSERT_TRUE(slash);
    EXPECT_EQ(slash->accessibilityDescription(), "Wi-Fi off");
    lkSymbols::markMissing("wifi.slash");
    for (LkKind kind : {LkKind::ethernet, LkKind::thunderbolt}) {
        const auto cable = orv::WiFiLook::image(lookReading([&](WiFiSnapshot& s) {
                                                    off(s);
                                                    s.route = lookRoute(kind);
                                                }),
                                                CableIcon::connector);
        EXPECT_TRUE(cable) << "the slashed fan is never drawn on a cable";
    }
}

TEST_F(WiFiLookImages, TheHotspotBadgeWarnsWhileTheTetherIsOff) {
    const auto hotspot = [](bool up, bool installed) {
        return lookReading([=](WiFiSnapshot& s) {
            s.onHotspot = true;
            s.ostrivaneInstalled = installed;
            s.ostrivaneUp = up;
        });
    };
    const auto plain = orv::WiFiLook::image(hotspot(false, false), CableIcon::wiredGlobe);
    const auto badged = orv::WiFiLook::image(hotspot(false, true), CableIcon::wiredGlobe);
    const auto up = orv::WiFiLook::image(hotspot(true, true), CableIcon::wiredGlobe);
    ASSERT_TRUE(plain && badged && up);
    keepPicture(badged, "hotspot-badge");
    EXPECT_GT(badged->size().width, plain->size().width);
    EXPECT_EQ(up->size().width, plain->size().width);
    EXPECT_EQ(badged->accessibilityDescription(), "Personal Hotspot: Home, good signal, Ostrivane is off");
    // A missing badge symbol only drops the badge.
    lkSymbols::markMissing("exclamationmark");
    const auto noBadge = orv::WiFiLook::image(hotspot(false, true), CableIcon::wiredGlobe);
    ASSERT_TRUE(noBadge);
    EXPECT_EQ(noBadge->size().width, plain->size().width);
}

TEST_F(WiFiLookImages, EveryCableLookDrawsWithinItsWidth) {
    for (LkKind kind : {LkKind::ethernet, LkKind::thunderbolt})
        for (CableIcon icon : icons::all)
            for (bool on : {true, false}) {
                const auto image = orv::WiFiLook::image(lookReading([&](WiFiSnapshot& s) {
                                                            s.route = lookRoute(kind);
                                                            if (!on) s.powerOn = false, s.rssi = 0;
                                                        }),
                                                        icon);
                ASSERT_TRUE(image) << icons::rawValue(icon);
                EXPECT_LE(image->size().width, 32) << icons::rawValue(icon);
                if (on) keepPicture(image, "cable-" + icons::rawValue(icon) + "-" + InternetRoute::rawValue(kind));
            }
    // The standby fan shows only while joined.
    const auto joinedStandby = orv::WiFiLook::image(lookReading([](WiFiSnapshot& s) { s.route = lookRoute(LkKind::ethernet); }),
                                                    CableIcon::standby);
    const auto aloneStandby = orv::WiFiLook::image(lookReading([](WiFiSnapshot& s) {
                                                       s.route = lookRoute(LkKind::ethernet);
                                                       s.rssi = 0;
                                                   }),
                                                   CableIcon::standby);
    EXPECT_GT(joinedStandby->size().width, aloneStandby->size().width);
}

TEST_F(WiFiLookImages, PathLooksStayNarrowAndTheEthernetMarkSizesItself) {
    for (CableIcon icon : {CableIcon::wiredGlobe, CableIcon::wiredMark, CableIcon::wiredSolo})
        for (CablePath path : orv::CablePaths::all)
            for (bool on : {true, false}) {
                InternetRoute route = *lookRoute(path == CablePath::wired ? LkKind::ethernet : LkKind::thunderbolt);
                const auto reading = lookReading([&](WiFiSnapshot& s) {
                    if (!on) s.powerOn = false, s.rssi = 0;
                });
                const auto image = orv::WiFiLook::pathImage(reading, route, icon, path);
                ASSERT_TRUE(image) << icons::rawValue(icon) << " " << orv::CablePaths::rawValue(path);
                EXPECT_LE(image->size().width, 22) << icons::rawValue(icon) << " " << orv::CablePaths::rawValue(path);
                if (on) keepPicture(image, "path-" + icons::rawValue(icon) + "-" + orv::CablePaths::rawValue(path));
            }
    const Image mark = orv::WiFiLook::ethernetMark(8, platform::FontWeight::Semibold);
    EXPECT_EQ(mark.size().width, 18);
    EXPECT_EQ(mark.size().height, 10);
}

TEST_F(WiFiLookImages, TheReadoutKeepsOneWidthAndSaysTheRates) {
    const WiFiSnapshot s = lookReading([](WiFiSnapshot&) {});
    const auto base = orv::WiFiLook::image(s, std::nullopt);
    ASSERT_TRUE(base);
    const auto slow = orv::WiFiLook::image(s, std::pair{12'000.0, 3'000.0});
    ASSERT_TRUE(slow);
    EXPECT_GT(slow->size().width, base->size().width + 30);
    std::optional<double> width;
    for (auto [down, up] : {std::pair{0.0, 0.0}, {990'000.0, 5.0}, {1'250'000.0, 40'000.0}, {99'900'000.0, 3'000'000.0}}) {
        const auto image = orv::WiFiLook::image(s, std::pair{down, up});
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size().width, width.value_or(image->size().width));
        width = image->size().width;
        if (down == 0) keepPicture(image, "readout-zero");
    }
    const auto said = orv::WiFiLook::image(s, std::pair{3'400.0, 260.0});
    EXPECT_EQ(said->accessibilityDescription(), "Wi-Fi: Home, good signal, download 3.4 KB/s, upload 0.3 KB/s");
}

} // namespace

#include "tests/support/ReferenceImage.hpp"

namespace {

// A few pictures compared with reviewed ones; renewed after a reviewed look
// change with ORV_UPDATE_WIFI_REFERENCES=1.
void looksLikeReference(const std::optional<Image>& image, const std::string& name) {
    ASSERT_TRUE(image) << name;
    const auto bitmap = image->rasterize(2);
    ASSERT_TRUE(bitmap) << name;
    orvtest::expectLooksLike(*bitmap, std::string(ORV_SOURCE_DIR) + "/tests/wifi/reference", name,
                             std::string(ORV_BINARY_DIR) + "/wifi-renders", "ORV_UPDATE_WIFI_REFERENCES");
}

TEST(WiFiLookRenders, MatchTheReviewedPictures) {
    for (int rssi : {-85, -75, -65, -50})
        looksLikeReference(orv::WiFiLook::image(lookReading([rssi](WiFiSnapshot& s) { s.rssi = rssi; }),
                                                CableIcon::wiredGlobe),
                           "ref-fan" + std::to_string(-rssi));
    looksLikeReference(orv::WiFiLook::image(lookReading([](WiFiSnapshot& s) {
                                                s.onHotspot = true;
                                                s.ostrivaneInstalled = true;
                                            }),
                                            CableIcon::wiredGlobe),
                       "ref-hotspot-badge");
    for (CableIcon icon : {CableIcon::wiredGlobe, CableIcon::wiredMark, CableIcon::wiredSolo})
        for (CablePath path : {CablePath::wired, CablePath::viaWiFiMac}) {
            const InternetRoute route = *lookRoute(path == CablePath::wired ? LkKind::ethernet : LkKind::thunderbolt);
            looksLikeReference(orv::WiFiLook::pathImage(lookReading([](WiFiSnapshot&) {}), route, icon, path),
                               "ref-path-" + icons::rawValue(icon) + "-" + orv::CablePaths::rawValue(path));
        }
    looksLikeReference(orv::WiFiLook::image(lookReading([](WiFiSnapshot&) {}), std::pair{0.0, 0.0}), "ref-readout-zero");
}

} // namespace
