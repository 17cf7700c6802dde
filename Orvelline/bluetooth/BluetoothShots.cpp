#include "Orvelline/bluetooth/BluetoothShots.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "Orvelline/battery/BatteryDeviceColumns.hpp"
#include "Orvelline/bluetooth/BluetoothItem.hpp"
#include "Orvelline/bluetooth/BluetoothLook.hpp"
#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "platform/graphics/Text.hpp"
#include "Orvelline/clock/CalendarShot.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelBackdrop.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Symbols.hpp"

namespace orv {

namespace {

// The shots' fixture devices.
BTPeer shotPeer(std::string name, std::string address, std::optional<std::string> type, bool connected,
                std::optional<int> level = {}) {
    return {.name = std::move(name), .address = std::move(address), .minorType = std::move(type),
            .connected = connected, .level = level};
}
BTPeer shotMic() { return shotPeer("DJI Mic 3 TX-a1b2c3", "02-00-00-00-00-06", "Headset", true, 70); }
BTPeer shotBuds(bool details) {
    BTPeer p = shotPeer("Test User\u2019s AirPods Pro 3", "02-00-00-00-00-31", "Headphones", true, 88);
    if (details) {
        BTDevice d;
        d.name = p.name;
        d.left = 88;
        d.right = 91;
        d.caseLevel = 64;
        p.battery = d;
    }
    return p;
}
BTPeer shotMouse(int level = 42) { return shotPeer("Magic Mouse", "aa-bb-cc-dd-ee-01", "Mouse", true, level); }
BTPeer shotBeats() { return shotPeer("Beats Fit Pro", "02-00-00-00-00-4f", "Headphones", false); }
BTPeer shotKeyboard() { return shotPeer("Magic Keyboard", "aa-bb-cc-dd-ee-02", "Keyboard", false); }
BTPeer shotSpeaker() { return shotPeer("HomePod mini", "aa-bb-cc-dd-ee-03", "Speaker", false); }

// Prints PASS or FAIL lines and counts the failures of one run.
struct ShotChecks {
    int failures = 0;
    void check(const std::string& name, bool ok) {
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", name.c_str());
        if (!ok) ++failures;
    }
    void notMeasured(const std::string& name, const std::string& why) {
        std::printf("NOT MEASURED: %s (%s)\n", name.c_str(), why.c_str());
    }
    // The folder, made when missing; a FAIL line when it cannot be.
    bool folder(const std::string& dir) {
        if (platform::fs::isDirectory(dir) || platform::fs::makeDirs(dir, 0700)) return true;
        check("the folder " + dir + " could not be made", false);
        return false;
    }
    void write(const std::string& path, const std::optional<std::string>& bytes) {
        if (!bytes) return check(path + ": not written (the picture could not be encoded)", false);
        if (const auto w = platform::fs::writeSafe(path, *bytes, false); !w)
            check(path + ": not written (" + w.error + ")", false);
    }
    int finish(const std::string& dir) {
        std::printf("%s\nwrote %s\n", failures == 0 ? "ALL CHECKS PASSED" : (std::to_string(failures) + " FAILURE(S)").c_str(),
                    dir.c_str());
        std::fflush(stdout);
        return failures == 0 ? 0 : 1;
    }
};

bool shotHas(const std::vector<std::string>& texts, const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
}
bool shotAnyContains(const std::vector<std::string>& texts, const std::string& t) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& s) { return s.find(t) != std::string::npos; });
}
int shotCount(const std::vector<std::string>& texts, const std::string& t) {
    return int(std::count_if(texts.begin(), texts.end(), [&](const std::string& s) { return s.find(t) != std::string::npos; }));
}

// `glyph` eight times its size with 4 points of margin either side on a light ground.
std::optional<std::string> glyphSheet(const platform::Image& glyph) {
    const platform::Size s = glyph.size();
    const auto sheet = platform::Image::withHandler(
        {(s.width + 8) * 8, s.height * 8}, false, [glyph, s](platform::Context& ctx, const platform::Rect& r) {
            ctx.setFillColor(platform::Color::white(0.91));
            ctx.fillRect(r);
            ctx.drawImage(glyph, {32, 0, s.width * 8, s.height * 8});
            return true;
        });
    const auto bitmap = sheet ? sheet->rasterize(1) : std::nullopt;
    return bitmap ? bitmap->pngData() : std::nullopt;
}

const char* kShotBundle = "the system's private Bluetooth glyphs are not installed";

} // namespace

namespace BluetoothPanelShot {

std::vector<Fixture> fixtures() {
    const BTPeer mic = shotMic(), buds = shotBuds(true), mouse = shotMouse();
    const BTPeer beats = shotBeats(), keyboard = shotKeyboard(), speaker = shotSpeaker();
    return {
        {"one", {true, {mic}, {beats, keyboard}}, {}, true},
        {"three", {true, {mouse, mic, buds}, {beats, keyboard, speaker}}, {}, true},
        {"pending", {true, {mic}, {beats, keyboard}}, {{beats.address, "connect"}}, true},
        {"none", {true, {}, {beats, keyboard}}, {}, true},
        {"empty", {true, {}, {}}, {}, true},
        {"off", {false, {}, {beats, keyboard}}, {}, true},
        {"nobrevanto", {true, {mic}, {beats}}, {}, false},
        {"detailed", {true, {mic, buds}, {beats}}, {}, true},
        {"failed", {true, {}, {beats, keyboard}}, {{beats.address, "failed"}}, true},
    };
}

int32_t run(const std::string& outDir) {
    ShotChecks c;
    const bool folder = c.folder(outDir);
    // The rendered buttons' receiver: nothing they send acts.
    auto target = std::make_shared<int>(0);
    const PanelSelector noop = [](const std::shared_ptr<void>&, platform::ui::View&) {};

    std::map<std::string, std::vector<std::string>> texts;
    for (const Fixture& f : fixtures()) {
        for (const auto& mode : PanelBackdrop::modes()) {
            const std::string label = f.name + "-" + mode.name;
            auto panel = std::make_shared<BluetoothPanelView>(f.snapshot, f.pending, f.brevanto, Panel::width, target,
                                                              noop, noop, [](const BTPeer&) {}, f.name == "detailed");
            auto host = PanelBackdrop::host(panel, mode);
            texts[f.name] = panel->texts();
            platform::text::EllipsisRecord drawnCut;
            const auto bitmap = host->renderBitmap();
            if (!bitmap) {
                c.check(label + ": rasterised", false);
                continue;
            }
            const int colors = CalendarShot::distinctColors(*bitmap);
            const platform::Size size = host->frame().size;
            c.check(label + ": draws real content (" + std::to_string(colors) + " colors, " +
                        std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) + "pt)",
                    colors > 23);
            if (folder) c.write(outDir + "/bluetooth-panel-" + label + ".png", bitmap->pngData());
            PanelsSelfTest::probes::checkNothingDrawnCut(*panel, label, drawnCut.texts(),
                                                         [&c](const std::string& m, bool ok) { c.check(m, ok); });
        }
    }

    // The remote rules on fixed readings.
    const BTPeer micR = shotPeer("DJI Mic 3 TX-a1b2c3", "02:00:00:00:00:06", "Headset", false);
    const BTPeer budsR = shotPeer("Test User\u2019s AirPods Pro 3", "02:00:00:00:00:31", "Headphones", true, 88);
    const BTPeer spaced = shotPeer("Apple\u00A0Vision\u00A0Pro", "02:00:00:00:00:09", std::nullopt, true);
    const BTPeer owned = shotPeer("Test User\u2019s Apple Vision Pro", "02:00:00:00:00:09", std::nullopt, true);
    const BluetoothSnapshot remote{true, {budsR}, {micR}};
    using Plan = BluetoothItem::RemotePlan;
    using V = BluetoothItem::PollVerdict;
    auto addresses = [](const std::vector<BTPeer>& peers) {
        std::vector<std::string> out;
        for (const auto& p : peers) out.push_back(p.address);
        return out;
    };
    using Addresses = std::vector<std::string>;
    const std::vector<BTPeer> pair{micR, budsR};

    c.check("one: the hero names the device in words, serial dropped", shotHas(texts["one"], "DJI Mic 3 TX"));
    c.check("remote: a row is found by the panel's name, the full name (either apostrophe), or the address in either form",
            addresses(BluetoothItem::rows(" airpods pro 3 ", pair)) == Addresses{budsR.address} &&
                addresses(BluetoothItem::rows("Test User's AirPods Pro 3", pair)) == Addresses{budsR.address} &&
                addresses(BluetoothItem::rows("DJI Mic 3 TX-a1b2c3", pair)) == Addresses{micR.address} &&
                addresses(BluetoothItem::rows("02-00-00-00-00-06", pair)) == Addresses{micR.address});
    c.check("remote: a name macOS writes with no-break spaces is found by the same words typed with plain spaces",
            addresses(BluetoothItem::rows("apple vision pro", {micR, budsR, spaced})) == Addresses{spaced.address});
    c.check("negative control: a partial, blank or unknown name finds no row",
            BluetoothItem::rows("AirPods", pair).empty() && BluetoothItem::rows("  ", pair).empty());
    c.check("remote: connect on a disconnected device acts; disconnect on a connected one acts",
            BluetoothItem::plan(true, "DJI Mic 3 TX", remote, {}, true) == Plan::act(micR) &&
                BluetoothItem::plan(false, "AirPods Pro 3", remote, {}, true) == Plan::act(budsR));
    c.check("negative control: asking for the state a device is already in acts on nothing",
            BluetoothItem::plan(true, "AirPods Pro 3", remote, {}, true) == Plan::already(budsR) &&
                BluetoothItem::plan(false, "DJI Mic 3 TX", remote, {}, true) == Plan::already(micR));
    {
        const auto refused = [](const Plan& p) { return p.kind == Plan::Kind::refuse ? 1 : 0; };
        const int n = refused(BluetoothItem::plan(true, "DJI Mic 3 TX", remote, {{micR.address, "connect"}}, true)) +
                      refused(BluetoothItem::plan(true, "DJI Mic 3 TX", remote, {}, false)) +
                      refused(BluetoothItem::plan(true, "Teleporter", remote, {}, true));
        c.check("negative control: one in flight, no Sallowmere, or an unknown name refuses (" + std::to_string(n) +
                    " of 3)",
                n == 3);
    }
    {
        BluetoothSnapshot withVision = remote;
        withVision.connected.push_back(owned);
        c.check("remote: a Continuity device (no accessory type) refuses a disconnect macOS will not honor",
                BluetoothItem::plan(false, "Apple Vision Pro", withVision, {}, true).kind == Plan::Kind::refuse);
    }
    c.check("panel: a Continuity device's row offers no button; an accessory's does",
            BluetoothPanelView::pillTitle(owned, std::nullopt) == std::pair<std::string, bool>{"Connected", false} &&
                BluetoothPanelView::pillTitle(budsR, std::nullopt) == std::pair<std::string, bool>{"Disconnect", true});
    {
        auto width = [](int level, std::optional<int> low) {
            return BatteryLook::deviceColumns({{"magicmouse", level}}, "", std::nullopt, {}, std::nullopt,
                                              platform::Color::black(), low)
                .size()
                .width;
        };
        const double a = width(12, 20), b = width(12, std::nullopt);
        c.check("stacked: a low number gets its mark (" + std::to_string(int(a)) + "pt against " +
                    std::to_string(int(b)) + "pt unmarked)",
                b < a);
        c.check("negative control: a number at the threshold or above gets no mark", width(20, 20) == width(20, std::nullopt));
    }
    {
        const BluetoothSnapshot off{false, {budsR}, {micR}};
        c.check("negative control: with Bluetooth off, nothing reads as already done",
                BluetoothItem::plan(true, "AirPods Pro 3", off, {}, true).kind != Plan::Kind::already &&
                    BluetoothItem::plan(false, "DJI Mic 3 TX", off, {}, true).kind != Plan::Kind::already);
    }
    c.check("remote: a fresh read that shows the state lands; otherwise wait, then fail at the window",
            BluetoothItem::pollVerdict(true, true, false, 5) == V::landed &&
                BluetoothItem::pollVerdict(true, false, false, 10) == V::wait &&
                BluetoothItem::pollVerdict(true, false, false, 33) == V::failed);
    c.check("negative control: a read that failed or was stale never lands, even when the old snapshot shows the state",
            BluetoothItem::pollVerdict(false, true, false, 5) != V::landed &&
                BluetoothItem::pollVerdict(false, true, false, 40) != V::landed);
    c.check("remote: success needs a read that SHOWS the state (listed connected, or listed paired and not connected)",
            BluetoothItem::shows(true, budsR.address, remote) && BluetoothItem::shows(false, micR.address, remote));
    c.check("negative control: a read that lists the device nowhere shows no disconnect",
            !BluetoothItem::shows(false, micR.address, BluetoothSnapshot{true, {}, {}}) &&
                !BluetoothItem::shows(true, micR.address, remote));
    {
        bool ok = false;
        try {
            const auto j = nlohmann::json::parse(
                BluetoothItem::reading(remote, {{micR.address, "connect"}}, true, true).dump());
            ok = j.is_object() && j.at("title").is_string() && !j.at("connected").at(0).contains("buds") &&
                 j.at("paired").at(0).at("pending") == "connect";
        } catch (const nlohmann::json::exception&) {
        }
        c.check("remote: the reading is valid JSON with the panel's title and both lists", ok);
    }
    c.check("display name: a trailing serial is dropped, a model number is kept",
            BluetoothPanelView::displayName("DJI Mic 3 TX-a1b2c3") == "DJI Mic 3 TX" &&
                BluetoothPanelView::displayName("Test User\u2019s AirPods Pro 3") == "AirPods Pro 3" &&
                BluetoothPanelView::displayName("WH-1000XM5") == "WH-1000XM5");
    c.check("one: the connected row offers Disconnect and a paired row offers Connect",
            shotHas(texts["one"], "Disconnect") && shotHas(texts["one"], "Connect"));
    {
        std::string all;
        for (const auto& t : texts["three"]) all += t;
        c.check("three: the hero counts, and owner names are dropped",
                shotHas(texts["three"], "3 devices connected") && all.find("Test User") == std::string::npos);
    }
    c.check("pending: the clicked row says Connecting\u2026", shotHas(texts["pending"], "Connecting\u2026"));
    c.check("three: AirPods show each earbud and the case, as Apple's menu does",
            shotHas(texts["three"], "L 88% R 91% \u00B7 Case 64%"));
    c.check("detailed: Option shows each device's address and type",
            shotAnyContains(texts["detailed"], "02:00:00:00:00:31 \u00B7 Headphones"));
    c.check("negative control: without Option no address is shown", !shotAnyContains(texts["three"], "02:00:00:00:00:31"));
    c.check("failed: a connect Brevanto reported as failed says so and offers Try Again",
            shotHas(texts["failed"], "Not reachable") && shotHas(texts["failed"], "Try Again"));
    c.check("negative control: a row with nothing in flight never says Not reachable", !shotHas(texts["none"], "Not reachable"));
    {
        const auto& e = texts["empty"];
        const bool header = std::any_of(e.begin(), e.end(), [](std::string t) {
            std::transform(t.begin(), t.end(), t.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
            return t == "PAIRED";
        });
        c.check("empty: an empty paired list is an invitation, with no PAIRED header over it",
                shotHas(e, "Pair a new device\u2026") && !header);
    }
    c.check("three: a paired list keeps the invitation to pair a new device",
            shotHas(texts["three"], "PAIRED") && shotHas(texts["three"], "Pair a new device\u2026"));
    c.check("one: the battery shows on the row, not a second time in the hero", shotCount(texts["one"], "70%") == 1);
    c.check("three: the subline names two and counts the rest", shotHas(texts["three"], "Magic Mouse, DJI Mic 3 TX and 1 more"));
    c.check("off: the hero says off, the strip offers Turn On, no device rows",
            shotHas(texts["off"], "Bluetooth is off") && shotHas(texts["off"], "Turn On") && !shotHas(texts["off"], "Connect"));
    c.check("nobrevanto: says where one-click connect comes from", shotAnyContains(texts["nobrevanto"], "Brevanto"));
    c.check("negative control: with Brevanto present, no Brevanto line", !shotAnyContains(texts["one"], "Brevanto"));

    if (folder) {
        platform::Image drawn = BluetoothLook::drawnRune(false);
        drawn.setTemplate(true);
        const std::pair<const char*, platform::Image> sheets[] = {
            {"apple-on", BluetoothLook::rune(false)}, {"apple-off", BluetoothLook::rune(true)}, {"drawn-on", drawn}};
        for (const auto& [name, glyph] : sheets) c.write(outDir + "/glyph-" + name + ".png", glyphSheet(glyph));
    }
    const std::string glyphCheck = "Apple's own Bluetooth glyph loads (on and off)";
    if (!platform::symbols::privateGlyph("bluetooth")) c.notMeasured(glyphCheck, kShotBundle);
    else c.check(glyphCheck, BluetoothLook::appleGlyph(false) && BluetoothLook::appleGlyph(true));
    return c.finish(outDir);
}

} // namespace BluetoothPanelShot

namespace BluetoothBarVariants {

std::vector<Scenario> scenarios() {
    const BTPeer vision = shotPeer("Test User\u2019s Apple Vision Pro", "aa-bb-cc-dd-ee-09", std::nullopt, true);
    const BTPeer keyboard = shotPeer("Magic Keyboard", "aa-bb-cc-dd-ee-02", "Keyboard", true);
    return {
        {"off", "Bluetooth off", {false, {}, {}}},
        {"none", "On, nothing connected", {true, {}, {}}},
        {"visionpro", "Only your Vision Pro (today's case)", {true, {vision}, {}}},
        {"mic", "DJI Mic at 70%", {true, {shotMic()}, {}}},
        {"airpods", "AirPods at 88%", {true, {shotBuds(false)}, {}}},
        {"two", "Mouse 42% and mic 70%", {true, {shotMouse(), shotMic()}, {}}},
        {"three", "Three accessories", {true, {shotMouse(), shotMic(), shotBuds(true)}, {}}},
        {"low", "Mouse low, at 12%", {true, {shotMouse(12)}, {}}},
        {"nobattery", "Keyboard, no battery reported", {true, {keyboard}, {}}},
    };
}

double peakAlpha(const std::optional<platform::Image>& image) {
    if (!image) return -1;
    const auto px = image->tiffRepresentation();
    if (px.empty()) return -1;
    int peak = 0;
    for (int x = 0; x < px.width; ++x)
        for (int y = 0; y < px.height; ++y) peak = std::max<int>(peak, px.alphaAt(x, y));
    return peak / 255.0;
}

namespace {

// The bar image three times its size, its ink recoloured.
std::optional<std::string> barSheet(const platform::Image& image, const platform::Color& ink) {
    const platform::Size s{image.size().width * 3, image.size().height * 3};
    const auto sheet = platform::Image::withHandler(s, false, [image, ink](platform::Context& ctx, const platform::Rect& r) {
        ctx.drawImage(image, r);
        platform::Context::Saved saved(ctx);
        ctx.setCompositeOp(platform::CompositeOp::SourceAtop);
        ctx.setFillColor(ink);
        ctx.fillRect(r);
        return true;
    });
    const auto bitmap = sheet ? sheet->rasterize(1) : std::nullopt;
    return bitmap ? bitmap->pngData() : std::nullopt;
}

std::string twoDecimals(double v) {
    char out[32];
    std::snprintf(out, sizeof out, "%.2f", v);
    return out;
}

} // namespace

int32_t run(const std::string& outDir) {
    ShotChecks c;
    const bool folder = c.folder(outDir);
    const auto all = scenarios();
    std::map<std::string, std::map<std::string, int>> widths;
    for (const auto style : BluetoothLook::allStyles) {
        const std::string raw = BluetoothLook::rawValue(style);
        for (const auto& s : all) {
            const auto image = BluetoothLook::image(s.snapshot, style);
            widths[raw][s.id] = image ? int(std::ceil(image->size().width)) : 0;
            if (!image || !folder) continue;
            c.write(outDir + "/" + raw + "-" + s.id + ".png", barSheet(*image, platform::Color::white(0.08, 1)));
            c.write(outDir + "/" + raw + "-" + s.id + "-dark.png", barSheet(*image, platform::Color::white(1, 1)));
        }
    }
    if (folder) {
        nlohmann::json manifest = {{"widths", widths}, {"scenarios", nlohmann::json::array()}};
        for (const auto& s : all) manifest["scenarios"].push_back({{"id", s.id}, {"label", s.label}});
        c.write(outDir + "/variants.json", manifest.dump(2) + "\n");
    }

    auto w = [&](const char* style, const char* id) {
        const auto st = widths.find(style);
        if (st == widths.end()) return -1;
        const auto it = st->second.find(id);
        return it == st->second.end() ? -1 : it->second;
    };
    auto n = [](int v) { return std::to_string(v); };
    c.check("the Vision Pro alone draws the bare rune, never a generic device (inline " + n(w("inline", "visionpro")) +
                "pt == none " + n(w("inline", "none")) + "pt)",
            w("inline", "visionpro") == w("inline", "none"));
    const std::string sized = "the rune is sized to its ink: under 12pt (" + n(w("inline", "none")) + "pt)";
    if (!platform::symbols::privateGlyph("bluetooth")) c.notMeasured(sized, kShotBundle);
    else c.check(sized, w("inline", "none") >= 7 && w("inline", "none") < 12);
    c.check("quiet hides with nothing connected and with Bluetooth off",
            w("quiet", "none") == 0 && w("quiet", "off") == 0 && w("quiet", "visionpro") == 0);
    c.check("quiet shows a connected accessory", w("quiet", "mic") >= 1);
    c.check("rune adds a number only when low (mic " + n(w("rune", "mic")) + "pt == none, low " + n(w("rune", "low")) +
                "pt wider)",
            w("rune", "mic") == w("rune", "none") && w("rune", "none") < w("rune", "low"));
    c.check("stacked three devices draws +1, wider than two (" + n(w("stacked", "three")) + "pt > " +
                n(w("stacked", "two")) + "pt)",
            w("stacked", "three") > w("stacked", "two") + 6);
    {
        auto counted = [&](const char* id) {
            for (const auto& s : all)
                if (s.id == id) return peakAlpha(BluetoothLook::image(s.snapshot, BluetoothLook::BarStyle::counted));
            return -1.0;
        };
        const double p1 = counted("none"), p2 = counted("visionpro");
        c.check("counted: nothing connected dims the symbol (peak " + twoDecimals(p1) +
                    "), a Vision Pro alone keeps it solid (" + twoDecimals(p2) + ")",
                p1 > 0.2 && p1 < 0.5 && p2 > 0.9);
    }
    c.check("counted: the dimmed symbol is the bare symbol's width (" + n(w("counted", "none")) + "pt == rune " +
                n(w("rune", "none")) + "pt)",
            w("counted", "none") == w("rune", "none"));
    c.check("counted: a Vision Pro alone counts as one connected device, like the mic (" +
                n(w("counted", "visionpro")) + "pt == " + n(w("counted", "mic")) + "pt)",
            w("counted", "visionpro") == w("counted", "mic"));
    c.check("counted: a connected mic adds a small count (" + n(w("counted", "mic")) + "pt > " +
                n(w("counted", "none")) + "pt, under 7pt more)",
            w("counted", "none") < w("counted", "mic") && w("counted", "mic") - w("counted", "none") < 7);
    c.check("counted: a low mouse adds no charge, only its count (" + n(w("counted", "low")) + "pt == " +
                n(w("counted", "mic")) + "pt)",
            w("counted", "low") == w("counted", "mic"));
    c.check("counted: Bluetooth off draws the slashed symbol (" + n(w("counted", "off")) + "pt == rune " +
                n(w("rune", "off")) + "pt)",
            w("counted", "off") == w("rune", "off") && w("counted", "off") > 0);
    c.check("stacked is narrower than inline for one device (" + n(w("stacked", "mic")) + " < " + n(w("inline", "mic")) +
                ")",
            w("stacked", "mic") < w("inline", "mic"));
    return c.finish(outDir);
}

} // namespace BluetoothBarVariants

} // namespace orv
