#include "Orvelline/battery/BatteryPanelShot.hpp"
#include "Orvelline/battery/BatteryServices.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Orvelline/battery/BatteryDeviceColumns.hpp"
#include "Orvelline/battery/BatteryHistory.hpp"
#include "Orvelline/battery/BatteryItemImages.hpp"
#include "Orvelline/battery/BatteryLook.hpp"
#include "Orvelline/battery/BatteryMarks.hpp"
#include "Orvelline/battery/BatteryPanelView.hpp"
#include "Orvelline/battery/BatteryService.hpp"
#include "Orvelline/battery/DeviceConnection.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::BatteryPanelShot {
namespace {

namespace probes = PanelsSelfTest::probes;
using platform::Appearance;
using platform::Color;
using Texts = std::vector<std::string>;

// The transmitter's name: its suffix is a word that does not read as a
// radio code, so the panel keeps it whole.
const std::string kSuffix = "TX-Slate";
const std::string kTransmitter = "DJI Mic 3 " + kSuffix;
const std::string kPro3 = "Test User\u2019s AirPods Pro 3";

MacBattery drainMac() { return {.percent = 81, .minutesRemaining = 157, .packWatts = -23.0, .systemWatts = 23.0}; }
MacBattery chargingMac() {
    return {.percent = 36, .isCharging = true, .isPluggedIn = true, .cycleCount = 48, .healthPercent = 100,
            .condition = "Normal", .temperatureC = 31.4, .minutesToFull = 114, .packWatts = 48.9, .adapterWatts = 68,
            .inputWatts = 61.2, .systemWatts = 12.3, .designCycles = 1000};
}
MacBattery pluggedDrainingMac() {
    return {.percent = 40, .isCharging = true, .isPluggedIn = true, .packWatts = -9.7, .adapterWatts = 90,
            .inputWatts = 83.4, .systemWatts = 93.1};
}
MacBattery drainingMac() {
    return {.percent = 62, .minutesRemaining = 245, .cycleCount = 48, .packWatts = -12.4, .designCycles = 1000};
}
MacBattery heldMac() {
    return {.percent = 80, .isPluggedIn = true, .cycleCount = 48, .packWatts = 0.1, .designCycles = 1000,
            .notChargingReason = 4};
}
MacBattery heldDrainingMac() {
    MacBattery m = heldMac();
    m.packWatts = -3.0;
    return m;
}
MacBattery steadyMac() {
    MacBattery m = heldMac();
    m.notChargingReason.reset();
    return m;
}

BTDevice accessory(const std::string& name, std::optional<int> main, bool charging = false) {
    BTDevice d;
    d.name = name;
    d.main = main;
    d.charging = charging;
    return d;
}

std::vector<BTDevice> fourAirPods() {
    return {accessory("AirPods Pro 2", 100, true), accessory("AirPods Pro 2 Case", 63), accessory(kPro3, 98, true),
            accessory(kPro3 + " Case", 60)};
}

bool has(const Texts& texts, const std::string& text) { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
bool anyContains(const Texts& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}
int count(const Texts& texts, const std::string& text) { return int(std::count(texts.begin(), texts.end(), text)); }

// Non-breaking hyphens as plain ones, so a drawn name compares as written.
Texts plainHyphens(Texts texts) {
    for (std::string& t : texts)
        for (size_t at = t.find("\u2011"); at != std::string::npos; at = t.find("\u2011", at + 1)) t.replace(at, 3, "-");
    return texts;
}

struct Look {
    const char* name;
    Appearance appearance;
    bool dark;
};
const Look kLooks[] = {{"light", Appearance::aqua(), false}, {"dark", Appearance::darkAqua(), true}};

Color resolved(const Color& color, const Appearance& appearance) {
    const auto c = color.resolve(appearance).value_or(platform::RGBA{});
    return Color::srgb(c.r, c.g, c.b, c.a);
}

bool sameColor(const std::optional<Color>& a, const Color& b) {
    if (!a) return false;
    for (const Look& look : kLooks)
        if (a->resolve(look.appearance) != b.resolve(look.appearance)) return false;
    return true;
}

class Shot {
public:
    explicit Shot(std::string folder) : folder_(std::move(folder)) {}

    int failures = 0;

    void check(const std::string& message, bool ok) {
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", message.c_str());
        if (!ok) ++failures;
    }

    std::shared_ptr<BatteryPanelView> panel(const BatteryReading& reading, const BatteryHistory::History& history = {},
                                            const DrainReading& drain = {}) {
        // The footer's actions are never sent here.
        return std::make_shared<BatteryPanelView>(reading, history, drain, Panel::width, target_, nullptr, nullptr);
    }
    std::shared_ptr<BatteryPanelView> panel(const MacBattery& mac, std::vector<BTDevice> devices = {}) {
        return panel(BatteryReading{mac, std::move(devices), platform::Clock::wall()});
    }

    // Draws the view in its appearance (light when it has none) on the
    // window's ground, as a panel shows, writes the picture and returns the
    // texts it drew; none when it could not draw.
    Texts write(const std::shared_ptr<platform::ui::View>& view, const std::string& name) {
        if (!view->appearance()) view->setAppearance(Appearance::aqua());
        auto ground = std::make_shared<platform::ui::View>(view->bounds());
        ground->layer().backgroundColor = Color::windowBackground();
        ground->setAppearance(view->appearance());
        view->setFrameOrigin({0, 0});
        ground->addSubview(view);
        ground->layoutSubtreeIfNeeded();
        view->setNeedsDisplay();
        platform::text::EllipsisRecord drawnCut;
        const auto bitmap = ground->renderBitmap(platform::Bitmap::defaultScale, view->appearance());
        if (!bitmap) {
            check(name + ": rasterised", false);
            return {};
        }
        if (save(*bitmap, name))
            std::printf("   %s: PNG written, %d distinct colours \u2014 NOT MEASURED as proof the rows rasterised; the "
                        "text checks are the evidence\n",
                        name.c_str(), probes::distinctColors(*bitmap));
        probes::checkNothingCut(*view, name, [this](const std::string& m, bool ok) { check(m, ok); });
        probes::checkNothingDrawnCut(*view, name, drawnCut.texts(), [this](const std::string& m, bool ok) { check(m, ok); });
        return probes::texts(*view);
    }

    // The bar's accessory columns four times their size on a plain ground.
    std::optional<platform::Image> columns(const std::string& name, const std::vector<BatteryLook::DeviceColumn>& cols,
                                           const std::optional<platform::Image>& mark,
                                           const std::optional<Color>& markColor, const Color& tint, double ground) {
        const platform::Image image = BatteryLook::deviceColumns(cols, "", mark, {}, markColor, tint);
        const platform::Size size{(image.size().width + 16) * 4, 104};
        auto bitmap = platform::Bitmap::make(size);
        if (!bitmap) {
            check(name + ": rasterised", false);
            return image;
        }
        {
            platform::Context ctx(*bitmap);
            if (ctx.isFlipped()) ctx.flipVertically(size.height);
            ctx.setFillColor(Color::white(ground));
            ctx.fillRect({0, 0, size.width, size.height});
            ctx.drawImage(image, {32, 8, image.size().width * 4, image.size().height * 4});
        }
        (void)save(*bitmap, name);
        return image;
    }

private:
    // The picture reaches its file before anything says so; a picture that
    // could not be written is a failure with its reason.
    bool save(const platform::Bitmap& bitmap, const std::string& name) {
        const auto png = bitmap.pngData();
        std::string why;
        if (!png) why = "the PNG encoder failed";
        else if (auto written = platform::fs::writeSafe(folder_ + "/" + name + ".png", *png, false); !written)
            why = written.error;
        if (why.empty()) return true;
        check(name + ": PNG not written (" + why + ")", false);
        return false;
    }

    std::string folder_;
    std::shared_ptr<void> target_ = std::make_shared<int>(0);
};

// Puts the state-tint switch back however the run ends.
struct TintGuard {
    bool saved = BatteryLook::stateTintEnabled();
    ~TintGuard() { BatteryLook::stateTintEnabled() = saved; }
};

void drainScenes(Shot& shot) {
    DrainReading drain;
    drain.rows = {{"Cindervale Studio", 36}, {"Device Simulator", 17}, {"Drawing the screen", 6}};
    drain.windowText = "Last 10 minutes";
    drain.screenHeldBy = {"Example App"};
    drain.microphone = {{"Cindervale", 159}};
    const BatteryReading reading{drainMac(), {}, platform::Clock::wall()};
    const Texts texts = shot.write(shot.panel(reading, {}, drain), "fixture-drain");
    shot.check("drain: the section is there", has(texts, "USING THE MOST"));
    shot.check("drain: the headline leads", has(texts, "Mostly " + drain.rows[0].name));
    shot.check("drain: shares are shown", has(texts, "36%"));
    shot.check("drain: the screen hold is named", has(texts, "Example App"));
    shot.check("drain: the microphone says who and how long", has(texts, "Cindervale, 2h 39m"));
    const Texts empty = shot.write(shot.panel(reading), "fixture-drain-empty");
    shot.check("negative control: no reading, no section", !has(empty, "USING THE MOST"));
}

void liveScene(Shot& shot) {
    const BatteryReading reading = BatteryService::read();
    const Texts texts = shot.write(shot.panel(reading, BatteryHistory::load()), "live");
    if (!reading.mac) {
        if (!BatteryServices::macSymbol || !BatteryServices::macModelName) {
            std::printf("LEFT OUT live: a Mac with no battery draws its own name: no Mac model in this build\n");
        } else if (BatteryServices::macSymbol() != "laptopcomputer") {
            shot.check("live: a Mac with no battery draws its own name, not a battery",
                       has(texts, BatteryServices::macModelName().value_or("This Mac")) &&
                           has(texts, "On wall power"));
        } else {
            shot.check("live: a battery was read at all", false);
        }
    } else {
        const MacBattery& mac = *reading.mac;
        const auto time = mac.timeRow();
        std::string power;
        for (const auto& [label, value] : mac.powerRows()) power += (power.empty() ? "" : " | ") + label + " " + value;
        std::printf("   live: %d%%  %s  timeRow=%s  power=%s  cycles=%s\n", mac.percent, mac.stateText().c_str(),
                    time ? (time->first + " " + time->second).c_str() : "none", power.c_str(),
                    mac.cyclesText().value_or("none").c_str());
        if (mac.isCharging) {
            const auto rows = mac.powerRows();
            shot.check("live: a charging Mac shows a time to full", time && time->first == "Until full");
            shot.check("live: a charging Mac reports its battery speed",
                       std::any_of(rows.begin(), rows.end(), [](const TextRow& r) { return r.first == "Battery"; }));
        }
        if (mac.isPluggedIn && !mac.isCharging && mac.notChargingReason)
            shot.check("live: a Mac holding its charge says so", has(texts, "Charging") && has(texts, "Paused"));
    }
    shot.check("live panel drew rows", !texts.empty());
}

void powerScenes(Shot& shot, Texts& charging, Texts& draining) {
    charging = shot.write(shot.panel(chargingMac()), "charging");
    shot.check("fixture charging: shows Until full 1h 54m", has(charging, "Until full") && has(charging, "1h 54m"));
    shot.check("fixture charging: the charger row shows delivery against the rating", has(charging, "61W now (68W max)"));
    shot.check("fixture charging: the Mac's own draw has its own row", has(charging, "Mac is using") && has(charging, "12W"));
    shot.check("fixture charging: the battery row shows the speed and direction", has(charging, "+49W, charging"));

    const Texts plugged = shot.write(shot.panel(pluggedDrainingMac()), "plugged-draining");
    shot.check("fixture plugged but draining: the heading says so", has(plugged, "Plugged in, draining"));
    shot.check("fixture plugged but draining: battery row reads 9.7W, draining", has(plugged, "9.7W, draining"));
    shot.check("fixture plugged but draining: charger 83W now (90W max), Mac 93W",
               has(plugged, "83W now (90W max)") && has(plugged, "93W"));
    shot.check("negative control: a draining pack is never called Charging", !has(plugged, "Charging"));
    shot.check("fixture charging: cycles carry the rated life", has(charging, "48 of 1000"));

    draining = shot.write(shot.panel(drainingMac()), "draining");
    shot.check("fixture draining: shows time remaining and the draw",
               has(draining, "Time remaining") && has(draining, "12W, draining") && has(draining, "Mac is using"));
    shot.check("negative control: on battery there is no charger row", !has(draining, "Charger"));
    shot.check("negative control: a draining Mac never says Until full", !has(draining, "Until full"));
}

void accessoryScenes(Shot& shot, const Texts& draining) {
    const auto image = shot.columns("bar-columns", {{"laptopcomputer", 64}, {"airpodspro", 95}}, std::nullopt,
                                    std::nullopt, Color::black(), 0.91);
    const double width = image ? image->size().width : 0;
    shot.check("the two-column bar reading is narrower than 60pt (" + std::to_string(int(width)) + "pt)",
               width > 20 && width < 60);

    BTDevice pods = accessory("Test User\u2019s AirPods Pro", std::nullopt);
    pods.left = 95;
    pods.right = 96;
    const Texts airpods = shot.write(shot.panel(drainingMac(), {pods}), "airpods");
    // The owner's part of the name must be gone from every drawn text.
    shot.check("fixture airpods: the hero names both devices, owner name dropped",
               has(airpods, "This Mac") && has(airpods, "AirPods Pro") && !anyContains(airpods, "Test User") &&
                   !anyContains(airpods, "\u2019s ") && !anyContains(airpods, "'s "));
    shot.check("fixture airpods: each earbud shows under the AirPods number",
               has(airpods, "L 95% \u00B7 R 96%") && has(airpods, "95"));
    shot.check("fixture airpods: the hero's accessory is not listed a second time",
               !has(airpods, "CONNECTED DEVICES") && !has(airpods, "Connected devices"));
    shot.check("negative control: no accessory means no split hero", !has(draining, "This Mac"));

    const std::vector<BTDevice> pair = {accessory("DJI Mic 3 TX-bbc205", 60), accessory(kPro3, 100)};
    const Texts three = shot.write(shot.panel(drainingMac(), pair), "three");
    auto dark = shot.panel(drainingMac(), pair);
    dark->setAppearance(Appearance::darkAqua());
    (void)shot.write(dark, "three-dark");
    shot.check("fixture three: the top row names This Mac, DJI Mic 3 and AirPods Pro 3",
               has(three, "This Mac") && has(three, "DJI Mic 3") && has(three, "AirPods Pro 3"));
    shot.check("fixture three: neither accessory is listed again below the top row",
               !has(three, "CONNECTED DEVICES") && !has(three, "Connected devices"));
    const std::string symbol = pair[1].symbolName();
    shot.check("fixture three: the AirPods column uses the AirPods glyph (got " + symbol + ")", symbol == "airpods.pro");
    const platform::Font eleven = Theme::ui(11);
    double widest = 0;
    for (const char* name : {"This Mac", "DJI Mic 3", "AirPods Pro 3"})
        widest = std::max(widest, platform::text::width(name, eleven));
    const double column = Panel::triColumnWidth(Panel::width);
    shot.check("fixture three: every name fits its column whole (" + std::to_string(int(widest)) + "pt in " +
                   std::to_string(int(column)) + "pt)",
               widest <= column);
    const std::vector<BTDevice> twins = {accessory("DJI Mic 3 TX-aaa111", 50), accessory("DJI Mic 3 TX-bbb222", 60)};
    shot.check("two DJI transmitters keep their serials so the columns differ",
               BatteryPanelView::heroName(twins[0], twins) != BatteryPanelView::heroName(twins[1], twins));
    const BatteryReading withCase{drainingMac(),
                                  {accessory("AirPods Pro 3 Case", 71), accessory("AirPods Pro 3", 100)},
                                  platform::Clock::wall()};
    const auto heroes = BatteryPanelView::heroDevices(withCase);
    shot.check("negative control: a charging case does not take a top-row column from the AirPods",
               heroes.size() == 1 && heroes[0].name == "AirPods Pro 3");
}

void heldScenes(Shot& shot) {
    const Texts held = shot.write(shot.panel(heldMac()), "held");
    shot.check("fixture held: one row says charging is paused", has(held, "Charging") && has(held, "Paused"));
    shot.check("fixture held: the steady power row and the old Holding row are gone (no repeat)",
               !has(held, "Holding steady") && !has(held, "Holding") && !has(held, "Charge paused"));
    const Texts heldDraining = shot.write(shot.panel(heldDrainingMac()), "held-draining");
    shot.check("control: a paused Mac that is still draining keeps its Battery row",
               anyContains(heldDraining, "draining") && has(heldDraining, "Paused"));
    const Texts steady = shot.write(shot.panel(steadyMac()), "steady-no-pause");
    shot.check("control: a steady Mac with no pause reason keeps Battery: Holding steady, no Paused row",
               has(steady, "Holding steady") && !has(steady, "Paused"));
    shot.check("negative control: a held Mac shows no until-full and no flickering wattage",
               !has(held, "Until full") && !anyContains(held, "W in"));

    const Texts alone = shot.write(shot.panel(heldMac()), "held-mac-only");
    const int own = count(alone, "Charging");
    shot.check("control: the held Mac alone draws exactly one Charging label, its Paused row", own == 1);

    const auto away = DeviceConnection::markInCase(
        DeviceConnection::mark(fourAirPods(), {}, {"airpods pro 2", "test user's airpods pro 3"}), {});
    for (const Look& look : kLooks) {
        auto view = shot.panel(heldMac(), away);
        view->setAppearance(look.appearance);
        const std::string name = std::string("airpods-not-connected-") + look.name;
        const Texts texts = shot.write(view, name);
        shot.check("fixture " + name + ": the Mac has the top row to itself, nothing reads Charging or Connected",
                   !has(texts, "This Mac") && count(texts, "Charging") == own && !has(texts, "Connected") &&
                       !has(texts, "CONNECTED DEVICES"));
        const bool endsInCase = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
            return t.size() >= 5 && t.compare(t.size() - 5, 5, " Case") == 0;
        });
        shot.check("fixture " + name + ": each pair is one row under its own header, case folded in",
                   has(texts, "NOT CONNECTED \u00B7 LAST READING") && has(texts, "AirPods Pro 3") &&
                       has(texts, "98% in case \u00B7 Case 60%") && has(texts, "AirPods Pro 2") &&
                       has(texts, "100% in case \u00B7 Case 63%") && !endsInCase);
    }
    for (const Look& look : kLooks) {
        auto view = shot.panel(drainingMac(), {accessory(kTransmitter, 70)});
        view->setAppearance(look.appearance);
        const std::string name = std::string("full-name-mic-") + look.name;
        const Texts texts = plainHyphens(shot.write(view, name));
        shot.check("fixture " + name + ": the mic's whole name is drawn, \"DJI Mic 3\" over \"" + kSuffix +
                       "\", nothing ends in an ellipsis",
                   has(texts, "DJI Mic 3") && has(texts, kSuffix) && !anyContains(texts, "\u2026"));
    }
    const Texts twoMics = plainHyphens(shot.write(
        shot.panel(drainingMac(), {accessory(kTransmitter, 70), accessory("DJI Mic 3 TX-Black", 55)}),
        "full-name-two-mics"));
    shot.check("fixture full-name-two-mics: both transmitters read whole and differently",
               has(twoMics, "TX-Black") && has(twoMics, kSuffix) && !anyContains(twoMics, "\u2026"));
    const Texts before = shot.write(shot.panel(heldMac(), fourAirPods()), "airpods-before-fix");
    shot.check("positive control: the same reading unmarked draws both pairs in the top row as Charging, which is "
               "what he saw",
               has(before, "This Mac") && count(before, "Charging") == own + 2);
}

void mockUps(Shot& shot) {
    BatteryLook::stateTintEnabled() = true;
    const struct {
        const char* name;
        MacBattery mac;
    } states[] = {{"charging", chargingMac()}, {"plugged-draining", pluggedDrainingMac()}, {"on-battery", drainingMac()}};
    const BTDevice mic = accessory("DJI Mic 3 TX", 100);
    for (const Look& look : kLooks)
        for (const auto& state : states) {
            auto view = shot.panel(state.mac, {mic});
            view->setAppearance(look.appearance);
            (void)shot.write(view, std::string("mock-panel-") + state.name + "-" + look.name);
            for (const char* variant : {"dropdown", "bar"}) {
                const Color label = resolved(Color::label(), look.appearance);
                const Color maroon = resolved(BatteryLook::drainingMaroon(), look.appearance);
                std::optional<platform::Image> bolt;
                if (state.mac.isCharging)
                    bolt = BatteryLook::chargingBoltMark(BatteryLook::columnFont().capHeight(), label);
                const bool losing = state.mac.isPluggedIn && state.mac.packWatts && *state.mac.packWatts <= -0.5;
                const std::optional<Color> markColor =
                    std::string(variant) == "bar" && losing ? std::optional(maroon) : std::nullopt;
                (void)shot.columns(std::string("mock-bar-") + state.name + "-" + variant + "-" + look.name,
                                   {{"laptopcomputer", state.mac.percent}, {mic.symbolName(), 100}}, bolt, markColor,
                                   label, look.dark ? 0.17 : 0.91);
            }
        }
}

void stateColours(Shot& shot) {
    shot.check("state color: blue while charging",
               sameColor(BatteryLook::stateTint(chargingMac()), BatteryLook::chargingBlue()));
    shot.check("state color: maroon while plugged in and draining",
               sameColor(BatteryLook::stateTint(pluggedDrainingMac()), BatteryLook::drainingMaroon()));
    shot.check("state color: none on battery (expected draining)", !BatteryLook::stateTint(drainingMac()));
    shot.check("state color: none on a held charge", !BatteryLook::stateTint(heldMac()));
    BatteryLook::stateTintEnabled() = false;
    shot.check("negative control: switch off, no color anywhere",
               !BatteryLook::stateTint(chargingMac()) && !BatteryLook::stateTint(pluggedDrainingMac()));
}

} // namespace

int32_t run(const std::string& outDir) {
    const TintGuard tint;
    Shot shot(outDir);
    // A folder that cannot be made shows as every picture failing to write.
    (void)platform::fs::makeDirs(outDir);
    Texts charging, draining;
    drainScenes(shot);
    liveScene(shot);
    powerScenes(shot, charging, draining);
    accessoryScenes(shot, draining);
    heldScenes(shot);
    mockUps(shot);
    stateColours(shot);
    if (shot.failures == 0) std::printf("ALL CHECKS PASSED\n");
    else std::printf("%d FAILURE(S)\n", shot.failures);
    std::printf("wrote %s\n", outDir.c_str());
    std::fflush(stdout);
    return shot.failures == 0 ? 0 : 1;
}

} // namespace orv::BatteryPanelShot
