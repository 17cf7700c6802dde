#include "Orvelline/wifi/WiFiPanelShot.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "Orvelline/bluetooth/BTPillButton.hpp"
#include "Orvelline/clock/CalendarShot.hpp"
#include "Orvelline/panels/HoverRow.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelBackdrop.hpp"
#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "Orvelline/wifi/CableIcon.hpp"
#include "Orvelline/wifi/WiFiLook.hpp"
#include "Orvelline/wifi/WiFiPanelView.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/TextField.hpp"

namespace orv::WiFiPanelShot {

std::optional<std::string> png(const platform::Image& image, double scale) {
    const auto bitmap = image.rasterize(scale);
    return bitmap ? bitmap->pngData() : std::nullopt;
}

namespace {
namespace wps {

using Kind = InternetRoute::Kind;
using Access = CurrentLocation::Access;
using platform::ui::View;

const char* const home = "Example Home 5G";
const char* const phoneName = "Test User\u2019s iPhone";

InternetRoute bridge(std::optional<PeerPath> upstream = std::nullopt) {
    return {.kind = Kind::thunderbolt, .bsd = "bridge0", .display = "Thunderbolt Bridge", .gateway = "192.168.2.1",
            .upstream = std::move(upstream)};
}
InternetRoute ethernet(double mbps) {
    return {.kind = Kind::ethernet, .bsd = "en0", .display = "Ethernet", .linkMbps = mbps, .gateway = "192.168.1.254"};
}
WiFiNetwork network(std::string ssid, int rssi, bool secure, bool known = false) {
    return {.ssid = std::move(ssid), .rssi = rssi, .bandRaw = 2, .secure = secure, .known = known};
}

std::vector<WiFiNetwork> otherNetworks() {
    return {network("Example Cafe", -58, false), network("Example Office", -66, true), network("Neighbor A", -72, true),
            network("Neighbor B", -75, true),    network("Neighbor C", -78, true),      network("Neighbor D", -81, true),
            network("Neighbor E", -84, true),    network("Neighbor F", -88, true)};
}

// Joined on the example home network over Wi-Fi, with one phone nearby and
// a known and eight other networks in range.
WiFiPanelModel base() {
    WiFiPanelModel m;
    WiFiSnapshot& s = m.snapshot;
    s.hasInterface = true;
    s.powerOn = true;
    s.rssi = -41;
    s.noise = -94;
    s.rateMbps = 1080;
    s.bandRaw = 2;
    s.channel = 157;
    s.phyRaw = 7;
    s.widthRaw = 4;
    s.securityRaw = 4;
    s.ssid = home;
    s.route = InternetRoute{.kind = Kind::wifi, .bsd = "en0", .display = "Wi-Fi"};
    m.location = Access::allowed;
    m.instant = {{.id = "A1", .name = phoneName, .battery = 50, .network = "5G", .signal = 2}};
    m.known = {network("Example Lab", -60, true, true)};
    m.other = otherNetworks();
    return m;
}

// On, not joined: no readings and no route.
WiFiPanelModel idleOn() {
    WiFiPanelModel m;
    m.snapshot.hasInterface = true;
    m.snapshot.powerOn = true;
    return m;
}

// A line printed as it is checked; failures counted.
struct Lines {
    int failures = 0;
    void check(bool ok, const std::string& label) {
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", label.c_str());
        if (!ok) ++failures;
    }
    void fail(const std::string& line) { check(false, line); }
};

// What a run keeps per fixture.
struct Records {
    std::map<std::string, std::vector<std::string>> texts;
    std::map<std::string, double> heights;
    std::map<std::string, std::vector<std::string>> cut;

    const std::vector<std::string>& of(const std::string& fixture) const {
        static const std::vector<std::string> none;
        const auto it = texts.find(fixture);
        return it != texts.end() ? it->second : none;
    }
    bool has(const std::string& fixture, const std::string& text) const {
        const auto& t = of(fixture);
        return std::find(t.begin(), t.end(), text) != t.end();
    }
    bool any(const std::string& fixture, const std::function<bool(const std::string&)>& test) const {
        const auto& t = of(fixture);
        return std::any_of(t.begin(), t.end(), test);
    }
    bool startsWith(const std::string& fixture, const std::string& prefix) const {
        return any(fixture, [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }
    double height(const std::string& fixture) const {
        const auto it = heights.find(fixture);
        return it != heights.end() ? it->second : 0;
    }
};

std::string lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// A distance as the shortest decimal that reads back, always with a point.
std::string decimal(double v) {
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    std::string out(buf, end);
    if (out.find_first_of(".en") == std::string::npos) out += ".0";
    return out;
}

std::string wholeList(const std::vector<double>& widths) {
    std::string out = "[";
    for (size_t i = 0; i < widths.size(); ++i) out += (i ? ", " : "") + std::to_string(long(widths[i]));
    return out + "]";
}

template <typename T>
std::shared_ptr<T> firstIn(const View& v, const std::function<bool(const T&)>& test) {
    for (const auto& child : v.subviews()) {
        if (auto hit = std::dynamic_pointer_cast<T>(child); hit && test(*hit)) return hit;
        if (auto deeper = firstIn<T>(*child, test)) return deeper;
    }
    return nullptr;
}

void eachRow(const View& v, const std::function<void(const HoverRow&)>& visit) {
    for (const auto& child : v.subviews()) {
        if (const auto* row = dynamic_cast<const HoverRow*>(child.get())) visit(*row);
        eachRow(*child, visit);
    }
}

// The snapshot every glyph step draws: present and on, `rssi`, nothing else.
WiFiSnapshot glyphReading(int rssi) {
    WiFiSnapshot s;
    s.hasInterface = true;
    s.powerOn = true;
    s.rssi = rssi;
    return s;
}

// Joined to "Example Home" on 6 GHz at -50 over `route`, or off with the route.
WiFiSnapshot cableReading(const InternetRoute& route, bool wifiOn = true) {
    WiFiSnapshot s;
    s.hasInterface = true;
    s.route = route;
    if (!wifiOn) return s;
    s.powerOn = true;
    s.rssi = -50;
    s.bandRaw = 3;
    s.ssid = "Example Home";
    return s;
}

// The folder the pictures go to and the writes into it.
class Folder {
public:
    Folder(const std::string& given, Lines& lines) : lines_(lines) {
        std::error_code ec;
        const auto path = std::filesystem::absolute(std::filesystem::path(given.empty() ? "." : given), ec);
        if (ec) {
            lines_.fail("folder: " + given + " could not be made (" + ec.message() + ")");
            return;
        }
        path_ = path.lexically_normal().string();
        if (path_.size() > 1 && path_.back() == '/') path_.pop_back();
        errno = 0;
        if (platform::fs::isDirectory(path_) || platform::fs::makeDirs(path_, 0700)) {
            ok_ = true;
            return;
        }
        const int why = errno;
        lines_.fail("folder: " + path_ + " could not be made (" +
                    (why ? std::string(std::strerror(why)) : std::string("not a folder")) + ")");
    }

    // Writes the bytes as `name` in the folder; a FAIL line when they are
    // missing or cannot be written (never through a link in its place).
    void write(const std::string& name, const std::optional<std::string>& bytes) {
        if (!ok_) return; // the folder's own line said it
        const std::string file = path_ + "/" + name;
        if (!bytes) return lines_.fail("wrote " + file + " (the picture could not be encoded)");
        if (const auto written = platform::fs::writeSafe(file, *bytes, true); !written)
            lines_.fail("wrote " + file + " (" + written.error + ")");
    }
    // An image through its bitmap at the backing scale.
    void write(const std::string& name, const platform::Image& image) {
        const auto bitmap = image.rasterize();
        write(name, bitmap ? bitmap->pngData() : std::nullopt);
    }

private:
    Lines& lines_;
    std::string path_;
    bool ok_ = false;
};

WiFiPanelActions doNothing(const std::shared_ptr<ShotTarget>& target) {
    WiFiPanelActions a;
    a.target = target;
    const PanelSelector noop = [](const std::shared_ptr<void>& to, View& sender) {
        if (to) static_cast<ShotTarget*>(to.get())->noop(sender);
    };
    a.powerAction = noop;
    a.settingsAction = noop;
    a.onJoin = [](const WiFiNetwork&) {};
    a.onPassword = [](const WiFiNetwork&, const std::string&) {};
    a.onCancelPassword = [] {};
    a.onHotspot = [](const InstantHotspot::Device&) {};
    a.onMore = [] {};
    a.onOther = [] {};
    a.onShowName = [] {};
    a.onSwitchBand = [](const BandAdvice&) {};
    a.onOpenOstrivane = [] {};
    a.onOpenLocalNetwork = [] {};
    return a;
}

} // namespace wps
} // namespace

std::vector<std::pair<std::string, WiFiPanelModel>> fixtures() {
    using namespace wps;
    WiFiPanelModel thunderbolt = base();
    thunderbolt.snapshot.route = bridge();
    thunderbolt.cableRate = CableRate{84'700'000, 90'500'000};

    WiFiPanelModel wired = thunderbolt;
    wired.snapshot.powerOn = false;
    wired.snapshot.rssi = 0;
    wired.snapshot.ssid.reset();
    wired.snapshot.route = bridge(PeerPath{false, "Ethernet", "Mac Studio"});

    WiFiPanelModel denied = wired;
    denied.snapshot.route = bridge();
    denied.peerDenied = true;

    WiFiPanelModel cabled = base();
    cabled.snapshot.route = ethernet(5000);

    WiFiPanelModel weaker = thunderbolt;
    weaker.snapshot.rssi = -63;
    weaker.snapshot.channel = 36;
    weaker.advice = BandAdvice{home, 3, -27, 2, -63};

    WiFiPanelModel bandPassword = weaker;
    bandPassword.bandPassword = home;

    WiFiPanelModel bandWrong = bandPassword;
    bandWrong.failed["band:" + std::string(home)] = "Wrong password?";

    WiFiPanelModel noTunnel = base();
    noTunnel.snapshot.ssid = phoneName;
    noTunnel.snapshot.onHotspot = true;
    noTunnel.snapshot.ostrivaneInstalled = true;

    WiFiPanelModel tunnel = noTunnel;
    tunnel.snapshot.ostrivaneUp = true;
    tunnel.snapshot.route = InternetRoute{.kind = Kind::ostrivane, .bsd = "utun11"};

    WiFiPanelModel unnamed = base();
    unnamed.snapshot.rssi = -62;
    unnamed.snapshot.ssid.reset();
    unnamed.location = Access::notAsked;
    unnamed.known.clear();
    unnamed.other.clear();
    unnamed.namesWithheld = true;

    WiFiPanelModel deniedName = unnamed;
    deniedName.location = Access::denied;

    WiFiPanelModel idleUnnamed = idleOn();
    idleUnnamed.location = Access::notAsked;
    idleUnnamed.namesWithheld = true;

    WiFiPanelModel allowedHidden = unnamed;
    allowedHidden.location = Access::allowed;
    allowedHidden.namesWithheld = false;

    WiFiPanelModel joining = base();
    joining.joining = {"Example Office"};

    WiFiPanelModel password = base();
    password.askingPassword = "Example Office";

    WiFiPanelModel failed = base();
    failed.failed["hs:A1"] = "Couldn't connect";

    WiFiPanelModel all = base();
    all.showAllOther = true;
    all.scanning = true;

    WiFiPanelModel idle = idleOn();
    idle.location = Access::allowed;
    idle.other = otherNetworks();

    WiFiPanelModel off;
    off.snapshot.hasInterface = true;
    off.location = Access::allowed;

    return {{"thunderbolt", thunderbolt},
            {"thunderbolt-wired", wired},
            {"thunderbolt-denied", denied},
            {"ethernet", cabled},
            {"weaker-band", weaker},
            {"band-password", bandPassword},
            {"band-wrong-password", bandWrong},
            {"hotspot-ostrivane", tunnel},
            {"hotspot-no-ostrivane", noTunnel},
            {"named", base()},
            {"unnamed", unnamed},
            {"denied", deniedName},
            {"idle-unnamed", idleUnnamed},
            {"allowed-hidden", allowedHidden},
            {"joining", joining},
            {"password", password},
            {"failed", failed},
            {"all", all},
            {"idle", idle},
            {"off", off}};
}

std::vector<std::pair<std::string, InternetRoute>> pathRoutes() {
    using namespace wps;
    return {{"wired", ethernet(10000)},
            {"viaWiredMac", bridge(PeerPath{false, "Ethernet", "Mac Studio"})},
            {"viaWiFiMac", bridge(PeerPath{true, "Wi-Fi", "Mac Studio"})},
            {"cableUnknown", bridge()}};
}

int32_t run(const std::string& outDir) { return run(outDir, fixtures()); }

int32_t run(const std::string& outDir, const std::vector<std::pair<std::string, WiFiPanelModel>>& list) {
    using namespace wps;
    Lines lines;
    Folder folder(outDir, lines);
    const auto target = std::make_shared<ShotTarget>();
    std::map<std::string, WiFiPanelModel> byName(list.begin(), list.end());
    auto panel = [&](const WiFiPanelModel& model) {
        return std::make_shared<WiFiPanelView>(model, Panel::width, doNothing(target));
    };

    // Every reading in both appearances.
    Records r;
    for (const auto& [name, model] : list) {
        for (const auto& mode : PanelBackdrop::modes()) {
            const std::string render = name + "-" + mode.name;
            const auto view = panel(model);
            const auto host = PanelBackdrop::host(view, mode);
            platform::text::EllipsisRecord drawnCut;
            const auto bitmap = host->renderBitmap();
            if (!bitmap) {
                lines.fail(render + ": rasterised");
                continue;
            }
            const int colors = CalendarShot::distinctColors(*bitmap);
            const platform::Size size = host->frame().size;
            lines.check(colors > 23, render + ": draws real content (" + std::to_string(colors) + " colors, " +
                                         std::to_string(long(size.width)) + "x" + std::to_string(long(size.height)) +
                                         "pt)");
            folder.write("wifi-panel-" + render + ".png", bitmap->pngData());
            r.texts[name] = view->texts;
            r.heights[name] = view->frame().height();
            PanelsSelfTest::probes::checkNothingCut(*view, render,
                                                     [&lines](const std::string& m, bool ok) { lines.check(ok, m); });
            PanelsSelfTest::probes::checkNothingDrawnCut(
                *view, render, drawnCut.texts(), [&lines](const std::string& m, bool ok) { lines.check(ok, m); });
            if (std::string(mode.name) == "light") r.cut[name] = PanelsSelfTest::probes::clipped(*view);
        }
    }

    // The Show Name pill beside the title on the hero's line.
    for (const std::string name : {"unnamed", "denied"}) {
        const auto it = byName.find(name);
        if (it == byName.end()) {
            lines.fail(name + ": fixture exists");
            continue;
        }
        const auto view = panel(it->second);
        const auto pill = firstIn<BTPillButton>(
            *view, [](const BTPillButton& b) { return b.title().rfind("Show Name", 0) == 0; });
        const auto title = firstIn<platform::ui::TextField>(
            *view, [](const platform::ui::TextField& f) { return f.text() == "Wi-Fi connected"; });
        if (pill && title && pill->superview() && pill->superview() == title->superview()) {
            const platform::Rect p = pill->frame(), t = title->frame();
            lines.check(std::abs(p.midY() - t.midY()) <= 1 && t.maxX() <= p.minX() - 8,
                        name + ": the pill is centered on the title line and the title stops 8pt short of it");
        } else {
            lines.fail(name + ": the hero carries both the title and the Show Name pill");
        }
    }

    // Row icons on their rows' middle.
    {
        int icons = 0;
        double worst = -1.0;
        const auto first = byName.find("thunderbolt");
        if (first != byName.end()) eachRow(*panel(first->second), [&](const HoverRow& row) {
            const double middle = row.bounds().midY();
            for (const auto& child : row.subviews()) {
                if (!dynamic_cast<const platform::ui::ImageView*>(child.get()) || child->frame().minX() >= 40) continue;
                ++icons;
                worst = std::max(worst, std::abs(child->frame().midY() - middle));
            }
        });
        lines.check(icons > 0 && worst <= 1, "every row icon is centered on its row (" + std::to_string(icons) +
                                                 " icons, worst " + decimal(worst) + "pt off)");
    }

    // The words a person must see.
    const auto startsAny = [&](const std::string& fixture, std::initializer_list<const char*> prefixes) {
        return std::any_of(prefixes.begin(), prefixes.end(), [&](const char* p) { return r.startsWith(fixture, p); });
    };
    lines.check(r.has("named", home), "named: the hero is the network's name");
    lines.check(r.has("named", "1.08 Gb/s"), "named: link speed reads in bits");
    lines.check(r.has("named", "Personal Hotspot") || r.has("named", "PERSONAL HOTSPOT"),
                "named: Personal Hotspot lists the phone with its network and battery");
    lines.check(r.has("named", "5G \u00b7 50% battery") && r.has("named", "Connect"),
                "named: the phone row says 5G \u00b7 50% battery and offers Connect");
    lines.check(r.has("named", "Example Lab") && r.has("named", "Example Cafe") && r.has("named", "2 more networks") &&
                    !r.has("named", "Neighbor F"),
                "named: Known Networks and Other Networks both appear, six others then a more row");
    lines.check(r.has("all", "Neighbor F") && r.has("all", "Show fewer"),
                "all: the more row expands to every network and offers Show fewer");
    lines.check(r.has("named", "Join Other Network\u2026") && r.has("named", "Turn Off"),
                "named: Join Other Network and Wi-Fi Settings are there, as in Apple's menu");
    lines.check(r.any("named",
                      [](const std::string& s) {
                          return s.rfind("Connected \u00b7 ", 0) == 0 && s.size() >= 5 &&
                                 s.compare(s.size() - 5, 5, "5 GHz") == 0;
                      }),
                "named: the metadata line says Connected with the signal and band");
    lines.check(r.has("unnamed", "Wi-Fi connected") && r.has("unnamed", "Show Name") && r.has("unnamed", "Connect"),
                "unnamed: the hero itself offers the name (Show Name), and the phone still shows");
    lines.check(!startsAny("unnamed", {"Allow Location", "To see and join networks"}),
                "unnamed: one door, not two (the Other Networks Location row is gone)");
    lines.check(r.has("denied", "Show Name\u2026"), "denied: the door says Show Name\u2026 because it opens Settings");
    lines.check(!r.has("idle-unnamed", "Show Name") && r.has("idle-unnamed", "Allow Location to see and join networks\u2026"),
                "idle-unnamed: with no network joined there is no hero door, so the list row offers Location");
    lines.check(r.has("unnamed", "Nearby networks appear after Show Name"),
                "unnamed: the empty list explains itself, quietly");
    lines.check(r.has("allowed-hidden", "Wi-Fi connected") && !r.startsWith("allowed-hidden", "Show Name"),
                "allowed-hidden: Location already allowed and no name, so no door to Settings");
    lines.check(!startsAny("named", {"Allow Location", "Show Name", "To see and join networks", "Nearby networks appear"}),
                "negative control: with names known, no Location offer anywhere");
    lines.check(r.has("joining", "Joining\u2026"), "joining: the clicked network says Joining\u2026");
    lines.check(r.height("password") > r.height("named"),
                "password: a new secured network opens a password row (taller panel)");
    lines.check(r.has("failed", "Couldn't connect") && r.has("failed", "Try Again"),
                "failed: a hotspot that did not connect says so and offers Try Again");
    lines.check(r.has("off", "Wi-Fi is off") && r.has("off", "Turn On") && !r.has("off", "Join Other Network\u2026"),
                "off: the hero says off, the strip offers Turn On, no network lists");
    lines.check(r.has("idle", "Not connected") && r.has("idle", "Example Cafe"),
                "idle: on but not joined says Not connected and still lists networks");

    // The item's fan at four fills, in the stored cable look.
    const CableIcon look = CableIcons::current();
    {
        std::vector<double> widths;
        const int fills[] = {-41, -65, -75, -88};
        for (int i = 0; i < 4; ++i) {
            const auto image = WiFiLook::image(glyphReading(fills[i]), look);
            if (!image) {
                lines.fail("glyph " + std::to_string(i) + ": drawn");
                continue;
            }
            widths.push_back(image->size().width);
            folder.write("wifi-glyph-" + std::to_string(fills[i]) + ".png", *image);
        }
        const bool one = !widths.empty() && std::all_of(widths.begin(), widths.end(),
                                                        [&](double w) { return w == widths.front(); });
        lines.check(one, "glyph: every fill draws at one width (" + wholeList(widths) + ")");
        lines.check(!widths.empty() && widths.front() < 22,
                    "glyph: the icon is under 22pt wide, ink plus a point each side");
        lines.check(!WiFiLook::image(WiFiSnapshot{}, look), "glyph: no interface draws nothing");
    }

    // Every cable look on a Thunderbolt bridge and on Ethernet.
    {
        std::vector<double> widths;
        const std::pair<Kind, const char*> kinds[] = {{Kind::thunderbolt, "bridge0"}, {Kind::ethernet, "en0"}};
        for (CableIcon style : CableIcons::all) {
            for (const auto& [kind, bsd] : kinds) {
                const std::string name = CableIcons::rawValue(style) + "-" + InternetRoute::rawValue(kind);
                const auto image = WiFiLook::image(cableReading(InternetRoute{.kind = kind, .bsd = bsd}), style);
                if (!image) {
                    lines.fail("cable glyph " + name + ": drawn");
                    continue;
                }
                widths.push_back(image->size().width);
                folder.write("wifi-glyph-cable-" + name + ".png", *image);
            }
        }
        lines.check(widths.size() == 18 && std::all_of(widths.begin(), widths.end(), [](double w) { return w <= 32; }),
                    "cable glyph: every variant draws, none wider than 32pt (" + wholeList(widths) + ")");
    }

    // The looks that show what lies past the cable, on every path, Wi-Fi on and off.
    {
        int drawn = 0;
        bool narrow = true;
        std::set<long> widths;
        for (CableIcon style : {CableIcon::stacked, CableIcon::wiredGlobe, CableIcon::wiredMark, CableIcon::wiredSolo}) {
            for (const auto& [route, path] : pathRoutes()) {
                for (const bool on : {true, false}) {
                    const std::string name = CableIcons::rawValue(style) + "-" + route;
                    const auto image = WiFiLook::image(cableReading(path, on), style);
                    if (!image) {
                        lines.fail("path glyph " + name + ": drawn");
                        continue;
                    }
                    ++drawn;
                    narrow = narrow && image->size().width <= 22;
                    widths.insert(long(image->size().width));
                    for (const int scale : {2, 8})
                        folder.write("path-" + name + "-" + (on ? "wifion" : "wifioff") + "@" + std::to_string(scale) +
                                         "x.png",
                                     png(*image, scale));
                }
            }
        }
        lines.check(drawn == 32 && narrow,
                    "path glyph: every style draws in every state, none wider than 22pt (" +
                        wholeList(std::vector<double>(widths.begin(), widths.end())) + ")");
    }

    // The Cable section.
    lines.check(r.has("thunderbolt-wired", "Thunderbolt \u2192 Ethernet") && r.has("thunderbolt-wired", "Mac Studio (shared)"),
                "thunderbolt wired: Your internet reads Thunderbolt \u2192 Ethernet, and Reaches names the Mac Studio");
    lines.check(r.has("thunderbolt-denied", "Open Settings") && !r.has("thunderbolt-wired", "Open Settings"),
                "thunderbolt denied: the Cable section says it cannot see past the cable, with a button to Settings");
    for (const std::string name : {"thunderbolt", "thunderbolt-wired", "thunderbolt-denied", "ethernet"}) {
        const auto it = r.cut.find(name);
        std::string listed;
        for (const auto& text : it != r.cut.end() ? it->second : std::vector<std::string>{"\"fixture missing\""})
            listed += (listed.empty() ? "" : ", ") + text;
        lines.check(it != r.cut.end() && it->second.empty(),
                    name + ": no text in the Cable rows is cut short ([" + listed + "])");
    }
    {
        std::set<std::string> lower;
        for (const auto& text : r.of("thunderbolt")) lower.insert(lowered(text));
        bool all = true;
        for (const char* want : {"cable", "thunderbolt cable", "another mac (shared)", "wi-fi on standby", "traffic now",
                                 "\u2193 84.7  \u2191 90.5 mb/s"})
            all = all && lower.count(want);
        lines.check(all, "thunderbolt: Cable section names the connection, what it reaches and the live speed");
    }
    lines.check(r.has("ethernet", "5 Gb/s") && r.has("ethernet", "Router 192.168.1.254"),
                "ethernet: the link speed reads 5 Gb/s");

    // Band advice.
    {
        const auto& texts = r.of("band-password");
        lines.check(r.height("band-password") > r.height("weaker-band") &&
                        std::count(texts.begin(), texts.end(), "Switch") == 1,
                    "band password: Switch on a network with no kept password opens a password row under the warning");
        lines.check(r.has("band-wrong-password", "Wrong password?") &&
                        r.has("band-wrong-password", "6 GHz Wi-Fi is stronger") &&
                        r.height("band-wrong-password") == r.height("band-password"),
                    "band password: a refused password says so in the field, the warning's title stays whole, the row stays open");
        lines.check(r.has("weaker-band", "6 GHz Wi-Fi is stronger") && r.has("weaker-band", "Switch"),
                    "weaker band: the warning and its one-click switch are on the panel");
    }

    // The phone's hotspot and the tethering app.
    lines.check(r.has("hotspot-ostrivane", "iPhone via Ostrivane") && r.startsWith("hotspot-ostrivane", "Ostrivane \u00b7 "),
                "hotspot: Ostrivane named in the hero and the Your internet row");
    lines.check(r.has("hotspot-no-ostrivane", "Ostrivane is off") && r.has("hotspot-no-ostrivane", "Open Ostrivane") &&
                    r.has("hotspot-no-ostrivane", "Connected \u00b7 no Ostrivane") &&
                    r.has("hotspot-ostrivane", "Connected \u00b7 Ostrivane"),
                "hotspot without Ostrivane: the warning and its Open button are on the panel");
    if (const auto it = byName.find("hotspot-no-ostrivane"); it == byName.end()) {
        lines.fail("hotspot standby fixture");
    } else {
        lines.check(it->second.snapshot.ostrivaneMissing(), "hotspot without Ostrivane on Wi-Fi: flagged (control)");
        WiFiSnapshot behind = it->second.snapshot;
        behind.route = ethernet(10000);
        lines.check(!behind.ostrivaneMissing(), "hotspot on standby behind Ethernet: not flagged");
    }
    for (const auto& [word, fixture] : {std::pair{"missing", "hotspot-no-ostrivane"}, std::pair{"up", "hotspot-ostrivane"}}) {
        const auto it = byName.find(fixture);
        if (it == byName.end()) {
            lines.fail(std::string("hotspot glyph ") + word + ": fixture");
            continue;
        }
        if (const auto image = WiFiLook::image(it->second.snapshot, look))
            folder.write(std::string("wifi-glyph-hotspot-ostrivane-") + word + ".png", *image);
        else
            lines.fail(std::string("hotspot glyph ") + word + ": drawn");
    }

    lines.check(!r.any("named", [](const std::string& s) { return lowered(s) == "cable"; }) &&
                    !r.has("named", "6 GHz Wi-Fi is stronger"),
                "negative control: Wi-Fi carrying the internet shows no Cable section and no warning");
    std::fflush(stdout);
    return lines.failures == 0 ? 0 : 1;
}

} // namespace orv::WiFiPanelShot
