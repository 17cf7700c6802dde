// The Wi-Fi item's fixed checks, run inside the battery self test: every
// fixture is a literal built inside its check; only the loopback link
// record, the system symbols and the drawn item widths come from this Mac.
#include "Orvelline/wifi/WiFiItem.hpp"

#include <algorithm>

#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/wifi/AppleWiFiIcon.hpp"
#include "Orvelline/wifi/BandAdvice.hpp"
#include "Orvelline/wifi/CableIcon.hpp"
#include "Orvelline/wifi/InstantHotspot.hpp"
#include "Orvelline/wifi/RoutePeer.hpp"
#include "Orvelline/wifi/WiFiLook.hpp"
#include "Orvelline/wifi/WiFiPanelView.hpp"
#include "Orvelline/wifi/WiFiScanner.hpp"
#include "Orvelline/wifi/WiFiSections.hpp"
#include "Orvelline/wifi/WiFiSpeed.hpp"
#include "platform/graphics/Symbols.hpp"

namespace orv {
namespace {
namespace wst {

using Kind = InternetRoute::Kind;

InternetRoute wifiRoute() { return {.kind = Kind::wifi, .bsd = "en0", .display = "Wi-Fi"}; }
InternetRoute ethernetRoute() {
    return {.kind = Kind::ethernet, .bsd = "en7", .display = "USB 10/100/1000 LAN", .linkMbps = 1000,
            .gateway = "192.168.1.254"};
}
InternetRoute bridgeRoute(std::optional<PeerPath> upstream = std::nullopt) {
    return {.kind = Kind::thunderbolt, .bsd = "bridge0", .display = "Thunderbolt Bridge", .gateway = "192.168.2.1",
            .upstream = std::move(upstream)};
}
PeerPath farMac(std::optional<bool> wifi, std::string link, std::string model = "Mac Studio") {
    return {wifi, std::move(link), std::move(model)};
}

// Joined on "Home" (5 GHz) at `rssi` over `route`.
WiFiSnapshot joined(int rssi, std::optional<InternetRoute> route = wifiRoute(),
                    std::optional<std::string> ssid = "Home") {
    WiFiSnapshot s;
    s.hasInterface = true;
    s.powerOn = true;
    s.rssi = rssi;
    s.bandRaw = 2;
    s.ssid = std::move(ssid);
    s.interfaceName = "en0";
    s.route = std::move(route);
    return s;
}

// On a phone's hotspot; the tethering app installed and up as asked.
WiFiSnapshot onPhone(bool installed, bool up) {
    WiFiSnapshot s = joined(-55, wifiRoute(), "Test User\u2019s iPhone");
    s.onHotspot = true;
    s.ostrivaneInstalled = installed;
    s.ostrivaneUp = up;
    return s;
}

WiFiNetwork seen(std::string ssid, int rssi, int band = 2, bool known = false) {
    return {.ssid = std::move(ssid), .rssi = rssi, .bandRaw = band, .secure = true, .known = known};
}

bool begins(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

std::vector<std::string> names(const std::vector<WiFiNetwork>& list) {
    std::vector<std::string> out;
    for (const auto& n : list) out.push_back(n.ssid);
    return out;
}

bool showsFan(CableIcon style, CablePath path) {
    const auto [top, bottom] = CableIcons::look(style, path, path == CablePath::wired ? Kind::ethernet : Kind::thunderbolt);
    return top == "wifi" || bottom == "wifi";
}

bool has(const std::vector<std::string>& texts, const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
}

const char* const phone = "Test User\u2019s iPhone 18 Pro Max";

} // namespace wst
} // namespace

void WiFiItem::selfTest(const std::function<void(bool passed, const std::string& label)>& check) {
    using namespace wst;
    using S = WiFiSnapshot;
    using Speed = WiFiSpeedMode;

    // 1 to 7: the reading's words.
    check(S::bars(-41) == 1.0 && S::bars(-65) == 0.67 && S::bars(-75) == 0.34 && S::bars(-88) == 0.01,
          "wifi: the fan fills from RSSI, strongest to weakest");
    check(S::quality(-45) == "Excellent" && S::quality(-60) == "Good" && S::quality(-70) == "Fair" &&
              S::quality(-80) == "Weak",
          "wifi: signal words read from RSSI");
    check(S::linkRate(864) == "864 Mb/s" && S::linkRate(6.5) == "6.5 Mb/s" && S::linkRate(1080) == "1.08 Gb/s",
          "wifi: link speed shows in bits (an 864 Mb/s link reads 864 Mb/s)");
    check(S::bandName(1) == "2.4 GHz" && S::bandName(2) == "5 GHz" && S::bandName(3) == "6 GHz",
          "wifi: bands name from CoreWLAN's raw value");
    check(S::generationName(5, 2) == "Wi-Fi 5 \u00b7 802.11ac" && S::generationName(6, 2) == "Wi-Fi 6 \u00b7 802.11ax" &&
              S::generationName(7, 2) == "Wi-Fi 7 \u00b7 802.11be",
          "wifi: the generation reads from CoreWLAN's PHY mode (802.11be is Wi-Fi 7)");
    check(S::generationName(6, 3) == "Wi-Fi 6E \u00b7 802.11ax" && !S::generationName(0, 2) &&
              !S::generationName(99, 2),
          "negative control: 802.11ax on 6 GHz is Wi-Fi 6E, and an unknown mode names no generation");
    {
        S s = joined(-50);
        s.channel = 36;
        S noChannel = joined(-50);
        check(s.bandDetail() == "5 GHz \u00b7 channel 36" && noChannel.bandDetail() == "5 GHz" && !S::widthName(0),
              "wifi: band, channel and width read from CoreWLAN, and what it does not report is left out");
    }

    // 8, 9: what carries the internet.
    check(InternetRoute::classify("bridge0", "Bridge", "Thunderbolt Bridge", "en0") == Kind::thunderbolt &&
              InternetRoute::classify("en8", "Ethernet", "iPhone USB", "en0") == Kind::iphoneUSB &&
              InternetRoute::classify("en7", "Ethernet", "USB 10/100/1000 LAN", "en0") == Kind::ethernet &&
              InternetRoute::classify("en0", "IEEE80211", std::nullopt, "en0") == Kind::wifi &&
              InternetRoute::classify("utun4", std::nullopt, std::nullopt, "en0") == Kind::vpn,
          "wifi: the default route's interface names what carries the internet (bridge0 is the Thunderbolt cable)");
    check(InternetRoute::label(ethernetRoute(), false) == "Ethernet" &&
              InternetRoute::label(wifiRoute(), true) == "iPhone hotspot" &&
              InternetRoute::label(bridgeRoute(), false) == "Thunderbolt cable",
          "wifi: the Your internet row reads in plain words (the link speed lives in the Cable section)");

    // 10, 11: standby against connected.
    {
        const S cabled = joined(-60, bridgeRoute());
        check(cabled.standby() && begins(WiFiPanelView::hero(cabled).sub, "Standby"),
              "wifi: joined but not carrying the internet reads Standby, never Connected");
        check(begins(WiFiPanelView::hero(joined(-60)).sub, "Connected"),
              "negative control: Wi-Fi holding the default route still reads Connected");
    }

    // 12 to 15: band advice.
    {
        const auto a = BandAdvice::pick("Home", 2, -63, {seen("Home", -27, 3)}, false);
        check(a && a->band == 3 && a->title() == "6 GHz Wi-Fi is stronger" &&
                  a->detail() == "Excellent there \u00b7 Good now",
              "wifi: 5 GHz at -63 with 6 GHz at -27 in range warns, one click to switch (the MacBook Pro 16-inch, 9:27pm)");
        const std::vector<WiFiNetwork> near{seen("Home", -57, 3)};
        check(!BandAdvice::pick("Home", 2, -60, near, false) && BandAdvice::pick("Home", 2, -60, near, true),
              "wifi: the warning shows at 6 dB stronger and, once shown, stays until the faster band is no longer stronger");
        check(!BandAdvice::pick("Home", 2, -63, {seen("Neighbor", -27, 3)}, false) &&
                  !BandAdvice::pick("Home", 3, -40, {seen("Home", -30, 2)}, false),
              "negative control: another network's 6 GHz, or a slower band, never warns");
        const auto up = BandAdvice::pick("Home", 1, -70, {seen("Home", -62, 2)}, false);
        const auto point = BandAdvice::pick("Home", 2, -72, {seen("Home", -50, 2)}, false);
        check(up && up->title() == "5 GHz Wi-Fi is stronger" && point && point->band == point->fromBand,
              "wifi: 2.4 GHz moves up to 5 GHz, and a much stronger access point on the same band is offered");
    }

    // 16 to 19: the cable section, the link record, the tunnel.
    check(bridgeRoute().reaches() == "Another Mac (shared)" && ethernetRoute().reaches() == "Router 192.168.1.254",
          "wifi: the Cable section says what the cable reaches");
    check(WiFiLook::symbolName(joined(-50, ethernetRoute()), CableIcons::standard) == "cable.connector.horizontal" &&
              WiFiLook::symbolName(joined(-50), CableIcons::standard) == "wifi",
          "wifi: the bar icon is a cable while a cable carries the internet, the fan otherwise");
    check(InternetRoute::linkStats("lo0").has_value() && !InternetRoute::linkStats("zz-no-such9") &&
              !InternetRoute::ioLinkSpeed("zz-no-such9"),
          "wifi: the 64-bit link record reads for a real interface and not for a made-up one");
    check(Ostrivane::tunnel({{"en0", "192.168.1.20"}, {"utun11", "198.18.0.1"}}) == "utun11" &&
              !Ostrivane::tunnel({{"en0", "198.18.0.1"}, {"utun3", "100.64.0.1"}}),
          "wifi: Ostrivane's tunnel is the utun holding 198.18.0.1, and an en0 with that address is not it");

    // 20, 21: the tethering app on a hotspot.
    {
        const S missing = onPhone(true, false);
        S up = onPhone(true, true);
        up.route = InternetRoute{.kind = Kind::ostrivane, .bsd = "utun11"};
        check(missing.ostrivaneMissing() && begins(WiFiPanelView::hero(missing).sub, "No Ostrivane") &&
                  up.internetLabel() == "iPhone via Ostrivane" && begins(WiFiPanelView::hero(up).sub, "Ostrivane"),
              "wifi: a hotspot says Ostrivane when its tunnel carries the traffic, and No Ostrivane when it does not");
        S home = joined(-55);
        home.ostrivaneInstalled = true;
        check(!onPhone(false, false).ostrivaneMissing() && !home.ostrivaneMissing(),
              "negative control: no warning without Ostrivane installed, or off the hotspot");
    }

    // 22 to 24.
    check(S::securityName(0) == "Open" && S::securityName(1) == "WEP" && S::securityName(5) == "WPA2 Personal" &&
              S::securityName(11) == "WPA3 Personal" && S::securityName(12) == "WPA3 Enterprise" &&
              S::securityName(15) == "Enhanced Open" && !S::securityName(16) && !S::securityName(std::nullopt),
          "wifi: security names from CoreWLAN's raw value");
    {
        S off = joined(-50);
        off.powerOn = false;
        check(!off.associated(), "wifi: off is never associated");
        off.route = bridgeRoute();
        const std::string symbol = WiFiLook::symbolName(off, CableIcons::standard);
        check(symbol == "cable.connector.horizontal" && symbol != "wifi.slash",
              "wifi: Wi-Fi off on a Thunderbolt route draws the cable icon, never the slashed fan (2026-11-25)");
    }

    // 25 to 28: the route peer.
    {
        const auto wired = RoutePeer::parse(RoutePeer::reply(ethernetRoute(), "Mac Studio"));
        check(wired && wired->wifi == false && wired->link == "Ethernet" && wired->model == "Mac Studio",
              "wifi peer: a Mac on Ethernet answers wifi=false, link Ethernet, its model, and the answer parses back");
        const auto air = RoutePeer::parse(RoutePeer::reply(wifiRoute(), "MacBook Air"));
        const auto vpn = RoutePeer::parse(RoutePeer::reply(InternetRoute{.kind = Kind::vpn, .bsd = "utun4"}, "Mac mini"));
        check(air && air->wifi == true && air->link == "Wi-Fi" && vpn && !vpn->wifi && vpn->link == "VPN",
              "wifi peer: a Mac on Wi-Fi answers wifi=true; a VPN answers null (it cannot tell what is under it)");
        check(!RoutePeer::parse(R"({"app":"Other","v":1,"wifi":true,"link":"Wi-Fi","model":"x"})") &&
                  !RoutePeer::parse(R"({"app":"Orvelline","v":2,"wifi":true,"link":"Wi-Fi","model":"x"})") &&
                  !RoutePeer::parse("HTTP/1.1 400 Bad Request\r\n\r\n") && !RoutePeer::parse(""),
              "negative control: another app, another version, an HTTP server or silence is no answer (the fan stays)");
        const std::vector<RoutePeer::BridgeAddress> bridge{{"192.168.2.1", "255.255.255.0"}};
        check(RoutePeer::onBridgeSubnet("192.168.2.2", bridge) && !RoutePeer::onBridgeSubnet("192.168.1.40", bridge) &&
                  !RoutePeer::onBridgeSubnet("192.168.2.1", bridge) && !RoutePeer::onBridgeSubnet("192.168.2.2", {}) &&
                  !RoutePeer::onBridgeSubnet("not an address", bridge),
              "wifi peer: only a Mac on this Mac's Internet Sharing bridge is answered; the house network is not");
    }

    // 29 to 39: the cable path and how the bar draws it.
    {
        using CablePaths::of;
        check(of(ethernetRoute()) == CablePath::wired &&
                  of(bridgeRoute(farMac(false, "Ethernet"))) == CablePath::viaWiredMac &&
                  of(bridgeRoute(farMac(true, "Wi-Fi"))) == CablePath::viaWiFiMac && !of(wifiRoute()),
              "wifi path: Ethernet is wired, Thunderbolt follows the far Mac's answer, Wi-Fi has no cable path");
        check(of(bridgeRoute()) == CablePath::cableUnknown &&
                  of(bridgeRoute(farMac(std::nullopt, "VPN"))) == CablePath::cableUnknown,
              "wifi path: Thunderbolt with the far Mac unknown (no answer, or it cannot tell) is unknown, never wired");
        check(InternetRoute::label(bridgeRoute(farMac(false, "Ethernet")), false) == "Thunderbolt \u2192 Ethernet" &&
                  InternetRoute::label(bridgeRoute(farMac(true, "Wi-Fi")), false) == "Thunderbolt \u2192 Wi-Fi" &&
                  InternetRoute::label(bridgeRoute(), false) == "Thunderbolt cable" &&
                  bridgeRoute(farMac(false, "Ethernet", "Mac Studio (M5 Ultra)")).reaches() == "Mac Studio (shared)" &&
                  bridgeRoute().reaches() == "Another Mac (shared)",
              "wifi path: Your internet says what lies past the cable once the far Mac has said, and Reaches names that Mac");
        for (CableIcon style : {CableIcon::wiredGlobe, CableIcon::wiredMark, CableIcon::wiredSolo}) {
            const std::string name = CableIcons::rawValue(style);
            check(showsFan(style, CablePath::viaWiFiMac) && !showsFan(style, CablePath::cableUnknown),
                  "wifi path: " + name +
                      " draws the fan only when the far Mac says it is on Wi-Fi, never for not heard yet (6:07pm)");
            check(!showsFan(style, CablePath::wired) && !showsFan(style, CablePath::viaWiredMac),
                  "wifi path: " + name + " draws no fan on a path with no Wi-Fi in it");
        }
        check(CableIcons::standard == CableIcon::wiredGlobe && !CableIcons::named("") &&
                  CableIcons::look(CableIcons::standard, CablePath::wired, Kind::ethernet).first == "globe",
              "wifi path: the default is Kelvaro's pick A, the globe over the cable (2026-11-25, 5:25pm)");
        check(std::all_of(std::begin(CablePaths::all), std::end(CablePaths::all),
                          [](CablePath p) { return showsFan(CableIcon::stacked, p); }),
              "negative control: the old stacked look still draws the fan everywhere, so the default really changed");
    }

    // 40 to 45.
    {
        S silent = joined(0);
        check(!silent.associated(), "negative control: a powered interface with RSSI 0 is not on a network");
        S hotspot = joined(-50, wifiRoute(), "Test User\u2019s iPhone");
        hotspot.onHotspot = true;
        check(WiFiLook::symbolName(hotspot, CableIcons::standard) == "personalhotspot" &&
                  WiFiLook::symbolName(joined(-50), CableIcons::standard) == "wifi",
              "wifi: on a phone's hotspot the item draws Apple's linked rings; home Wi-Fi draws the fan");
        check(platform::symbols::symbol("personalhotspot").has_value(),
              "wifi: the personalhotspot symbol exists on this macOS");
    }
    check(WiFiItem::isHotspotAddress("192.0.0.2") && !WiFiItem::isHotspotAddress("192.168.0.2"),
          "wifi: iOS 27's 192.0.0.x hotspot address counts; a home router's 192.168 does not");
    check(AppleWiFiIcon::shows(std::nullopt) && !AppleWiFiIcon::shows(8),
          "wifi: Apple's icon reads shown when the key is absent, hidden at 8");
    {
        constexpr int64_t menuBar = 2 | 8, stored = 2 | 16 | 64;
        const int64_t hidden = AppleWiFiIcon::valueFrom(stored, false);
        const int64_t shown = AppleWiFiIcon::valueFrom(hidden, true);
        check(hidden == (16 | 64 | 8) && shown == stored && (hidden & ~menuBar) == (stored & ~menuBar),
              "wifi: hiding or showing Apple's icon flips only the menu-bar bit");
    }

    // 46 to 58: the speed readout.
    {
        using WiFiSpeed::shows;
        const std::vector<std::string> none, home{"Home"};
        check(shows(Speed::always, "Home", true, none, false, false) &&
                  shows(Speed::always, std::nullopt, true, none, false, false),
              "wifi speed: Always shows on any network, named or not");
        check(!shows(Speed::always, "Test User\u2019s iPhone", true, none, true, false) &&
                  !shows(Speed::except, "Test User\u2019s iPhone", true, none, true, false),
              "wifi speed: on an iPhone hotspot the readout steps aside for Ostrivane, in every mode");
        check(shows(Speed::always, "Test User\u2019s iPhone", true, none, true, true) &&
                  shows(Speed::always, "United_Wi-Fi", true, none, false, false),
              "control: the opt-in brings it back on the hotspot, and plane Wi-Fi still shows it");
        check(!shows(Speed::always, "Home", false, none, false, false) && !shows(Speed::off, "Home", true, none, false, false),
              "negative control: never off a network, never with the setting off");
        check(shows(Speed::only, "HOME", true, home, false, false) && !shows(Speed::only, "Cafe", true, home, false, false) &&
                  !shows(Speed::only, std::nullopt, true, home, false, false),
              "wifi speed: Only these shows on a listed name (any case), and stays hidden when the name is withheld");
        check(!shows(Speed::except, "Home", true, home, false, false) &&
                  shows(Speed::except, "Cafe", true, home, false, false) &&
                  shows(Speed::except, std::nullopt, true, home, false, false),
              "wifi speed: Except these hides on a listed name and shows everywhere else, including a withheld name");
        check(WiFiSpeed::parse(" Home,  Lab Net , home,, ,") == std::vector<std::string>{"Home", "Lab Net"},
              "wifi speed: the network list trims, drops blanks and duplicates, keeps the first spelling");
        using WiFiSpeed::delta;
        constexpr uint64_t top = 4'294'967'000ULL, second = WiFiSpeed::maxPlausibleBytesPerSecond;
        check(delta(500, top) == 796, "wifi speed: byte deltas survive the 32-bit counter wrapping at 4 GiB");
        check(delta(100, 3'221'225'472ULL) == 0 && delta(0, 2'000'000'000ULL) == 0,
              "wifi speed: a counter reset on wake reads as zero, never as gigabytes");
        check(delta(0, 4'000'000'000ULL, second) == 0,
              "decoy: a reset from near the top (4.0 GB to 0) reads zero, not 295 MB of invented traffic");
        check(delta(1'000'000, 4'294'000'000ULL, second) == 1'967'296,
              "control: a real wrap inside one second's traffic still counts");
        check(WiFiSpeed::ratePair(9'997'000, 0).first == "10.0 MB/s", "wifi speed: 9.997 MB/s reads 10.0, never the wider 10.00");
        using Pair = std::pair<std::string, std::string>;
        check(WiFiSpeed::ratePair(3400, 260) == Pair{"3.4 KB/s", "0.3 KB/s"} &&
                  WiFiSpeed::ratePair(1'250'000, 40'000) == Pair{"1.25 MB/s", "0.04 MB/s"} &&
                  WiFiSpeed::ratePair(120, 0).first == "120 B/s",
              "wifi speed: both lines share one unit chosen from the faster direction (Ostrivane's format)");
    }

    // 59, 60: the readout's width in the bar, or one failure without the fan.
    {
        const S s = joined(-50);
        const auto fan = WiFiLook::image(s, CableIcons::standard);
        if (!fan) {
            check(false, "wifi speed: the fan symbol draws (NOT MEASURED otherwise)");
        } else {
            using Rates = std::optional<std::pair<double, double>>;
            const auto width = [&](const Rates& rates) {
                const auto image = WiFiLook::image(s, rates);
                return image ? image->size().width : -1.0;
            };
            const double alone = fan->size().width;
            check(width(std::pair{12'000.0, 3'000.0}) > alone + 30 && width(std::nullopt) == alone,
                  "wifi speed: the readout widens the item; with no rates it is the fan alone");
            const double first = width(std::pair{0.0, 0.0});
            bool steady = first > 0;
            for (const auto& rates : {std::pair{990'000.0, 5.0}, std::pair{1'250'000.0, 40'000.0},
                                      std::pair{99'900'000.0, 3'000'000.0}})
                steady = steady && width(rates) == first;
            check(steady, "wifi speed: the item holds its width from 0 B/s to 99.9 MB/s, so the bar does not shuffle");
        }
    }

    // 61, 62: the person's phone among the networks.
    const std::set<std::string> devices{phone};
    check(WiFiSections::looksLikeHotspot("Test User's iPhone 18 Pro Max", devices),
          "wifi: this account's iPhone (either apostrophe) is a hotspot");
    check(!WiFiSections::looksLikeHotspot("Stranger's iPhone", devices),
          "negative control: a stranger's phone is an ordinary network, not a Personal Hotspot");

    // 63 to 66: which Instant Hotspot row is the connected one.
    {
        const InstantHotspot::Device duo{.id = "D1", .name = "Test User\u2019s iPhone Duo", .battery = 80},
            pro{.id = "P1", .name = "Test User\u2019s iPhone 13 Pro", .battery = 40};
        WiFiPanelModel m;
        m.snapshot = joined(-50, wifiRoute(), duo.name);
        m.snapshot.onHotspot = true;
        m.location = CurrentLocation::Access::allowed;
        m.instant = {duo, pro};
        const WiFiPanelView panel(m, Panel::width, {});
        check(WiFiPanelView::connectedHotspot(m.snapshot, m.instant) == duo.name && has(panel.texts, "Connected") &&
                  has(panel.texts, pro.name) && has(panel.texts, "Connect"),
              "wifi: on the Duo's hotspot, the Duo shows as Connected and the 13 Pro keeps its Connect row");
        check(!WiFiPanelView::connectedHotspot(joined(-50), m.instant),
              "negative control: on home Wi-Fi no phone is marked Connected");
        S withheld = joined(-50, wifiRoute(), std::nullopt);
        withheld.onHotspot = true;
        check(WiFiPanelView::connectedHotspot(withheld, m.instant) == "Personal Hotspot",
              "wifi: on a hotspot with the name withheld, the section still shows a Connected row");
        check(!WiFiPanelView::connectedHotspot(joined(0, wifiRoute(), duo.name), m.instant),
              "negative control: not associated, nothing Connected");
    }

    // 67 to 70.
    check(WiFiScanner::preferBand(-62, 2, -55, 1) && !WiFiScanner::preferBand(-55, 1, -62, 2) &&
              !WiFiScanner::preferBand(-70, 2, -55, 1) && WiFiScanner::preferBand(-55, 1, -70, 2),
          "wifi: 5 GHz wins within 10 dB, the stronger band wins beyond it");
    check(WiFiItem::isHotspotAddress("172.20.10.3") && !WiFiItem::isHotspotAddress("192.168.1.20"),
          "wifi: an iPhone hotspot is recognized by its 172.20.10.x address");
    check(networksetupFailed("Failed to join network X.\nError: -3900 tmpErr") && !networksetupFailed(""),
          "wifi: networksetup's words decide a failed join (it exits 0 on failure, measured)");
    check(!WiFiSections::looksLikeHotspot("Vireo Fibre 5G", devices), "negative control: an ordinary network is not a hotspot");

    // 71: one row per name.
    {
        const auto rows = WiFiSections::dedupe({seen("Home", -70), seen("Home", -50), seen("", -30)});
        check(rows.size() == 1 && rows[0].ssid == "Home" && rows[0].rssi == -50,
              "wifi: one row per name, the strongest sighting; hidden networks dropped");
    }

    // 72 to 75: an empty phone report early in a search.
    {
        const double hold = InstantHotspot::emptyHold;
        check(InstantHotspot::holdsEmpty(0, 1, 2.0), "wifi: an empty report as the search starts keeps the phone listed");
        check(!InstantHotspot::holdsEmpty(0, 1, hold + 1), "control: after the window an empty report removes it");
        check(!InstantHotspot::holdsEmpty(2, 1, 2.0) && !InstantHotspot::holdsEmpty(0, 0, 2.0),
              "control: a report with phones, or nothing shown, is never held");
        check(InstantHotspot::recheckDelay(11.0) == hold - 11.0,
              "an empty report at 11 s is rechecked at 12 s from the search's start, not at 23 s");
    }

    // 76, 77: a steady order.
    check(names(WiFiSections::dedupe({seen("Zed", -52), seen("Alpha", -58)})) == std::vector<std::string>{"Alpha", "Zed"},
          "wifi: networks with the same bars keep a steady order by name as their dBm jitters");
    check(names(WiFiSections::dedupe({seen("Alpha", -72), seen("Zed", -58)})) == std::vector<std::string>{"Zed", "Alpha"},
          "negative control: more bars still sorts first");

    // 78, 79: written in place or rebuilt.
    {
        WiFiPanelModel a;
        a.snapshot = joined(-41);
        a.snapshot.noise = -94;
        a.snapshot.rateMbps = 1080;
        WiFiPanelModel b = a;
        b.snapshot.rssi = -47;
        b.snapshot.noise = -90;
        b.snapshot.rateMbps = 866;
        check(a.shape() == b.shape(), "wifi panel: a new dBm or link speed is written in place, no rebuild");
        WiFiPanelModel c = a, d = a;
        c.snapshot.rssi = -58;
        d.snapshot.rssi = -62;
        check(c.shape() != d.shape(), "negative control: crossing a bar line rebuilds the panel");
    }

    // 80, 81: the dropdown's groups.
    {
        const std::vector<WiFiNetwork> sightings{seen("Home", -45, 2, true), seen("Cafe", -60), seen(phone, -50),
                                                 seen("Lab", -55, 2, true), seen("Neighbor", -80)};
        const auto g = WiFiSections::group(sightings, "Home", devices, {});
        check(names(g.hotspots) == std::vector<std::string>{phone} && names(g.known) == std::vector<std::string>{"Lab"} &&
                  names(g.other) == std::vector<std::string>{"Cafe", "Neighbor"},
              "wifi: networks group into hotspots, known and other, current excluded, strongest first");
        check(WiFiSections::group(sightings, "Home", devices, {phone}).hotspots.empty(),
              "wifi: a phone already listed by Instant Hotspot is not listed twice");
    }
}

} // namespace orv
