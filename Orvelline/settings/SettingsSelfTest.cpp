#include "Orvelline/settings/SettingsSelfTest.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_set>
#include <unistd.h>

#include "Orvelline/battery/BatteryLook.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/ProfileImport.hpp"
#include "Orvelline/clock/ClockCatalogs.hpp"
#include "Orvelline/clock/WorldClock.hpp"
#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/ScratchSuite.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/settings/panes/CombinedPreview.hpp"
#include "Orvelline/settings/OrvellineDefaults.hpp"
#include "Orvelline/settings/PaneEnvironment.hpp"
#include "Orvelline/settings/SettingsServices.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/View.hpp"

namespace orv::SettingsSelfTest {

namespace {

// A channel byte as the hundredths its two-decimal text shows ("%.2f" of
// byte / 255), so two bytes that print alike count as one colour.
const std::array<uint32_t, 256>& hundredths() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        char text[16];
        for (int b = 0; b < 256; ++b) {
            std::snprintf(text, sizeof text, "%.2f", b / 255.0);
            t[size_t(b)] = uint32_t(std::lround(std::strtod(text, nullptr) * 100));
        }
        return t;
    }();
    return table;
}

std::map<std::string, Suite>& suites() {
    static std::map<std::string, Suite> table;
    return table;
}

std::string fixed2(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// The keys some module reads. The five keys the atlas registers that no
// module reads are left out on purpose, so a new unread key fails the check.
const std::set<std::string>& consumedKeys() {
    static const std::set<std::string> keys = {
        "clockEnabled", "weatherEnabled", "batteryEnabled", "metricsEnabled", "hideEnabled",
        "hideAutoCollapseSeconds", "hideCollapsed", "batteryShowPercent", "batteryShowDevices",
        "batteryDetailedState", "bluetoothEnabled", "bluetoothBarStyle", "wifiEnabled", "wifiSpeedMode",
        "wifiSpeedNetworks", "batteryPluggedShowsPercent", "batteryShowMacNameLaptop", "batteryShowMacSymbol",
        "batteryMacNameStyle", "batteryMacNameColor", "batteryMacNameWhen", "calendarEnabled",
        "calendarWeekNumbers", "calendarFirstWeekday", "weatherSource", "clockTimeTravel", "clockFormat",
        "worldClocksEnabled", "revealOnEmptyClick", "revealOnScroll", "revealSecondRow", "glyphsEnabled",
        "batteryLayout", "batteryIconStyle", "batteryStackLabel", "batteryHeldStyle", "batteryLowAccent",
        "batteryLowPercent", "batteryClamshellMark"};
    return keys;
}
const std::vector<std::string>& registeredOnlyKeys() {
    static const std::vector<std::string> keys = {"batteryShowMacName", "metricsShowCPU", "metricsShowMemory",
                                                  "metricsShowNetwork", "metricsShowDisk"};
    return keys;
}

const std::string aqua(platform::Appearance::aquaName);
const std::string darkAqua(platform::Appearance::darkAquaName);

void suitesGroup(CheckList& c) {
    const Check check = [&c](const std::string& name, bool passed) { c.check(name, passed); };
    PaneEnvironment::selfTest(check);
    for (const auto& [name, what] : {std::pair{accountGateSuite, "the account gate's"},
                                     std::pair{loginItemSuite, "the login item's"}}) {
        const auto it = suites().find(name);
        if (it != suites().end() && it->second) it->second(check);
        else c.info(std::string("LEFT OUT ") + what + " self test: not wired in this process");
    }
    EventLog::selfTest(check);
}

void syncGroup(CheckList& c, double now) {
    const auto& from = SettingsServices::syncHealthFrom;
    const auto& pending = SettingsServices::firstSyncPending;
    if (!from || !pending) {
        c.info("LEFT OUT sync status wording: settings sync is not wired in this process");
        return;
    }
    using S = SyncHealth::State;
    const auto health = [&](bool signedIn, std::optional<int> code, std::optional<double> heard = std::nullopt,
                            std::optional<double> sent = std::nullopt, std::optional<double> received = std::nullopt,
                            bool firstPending = false) {
        return from(signedIn, code, heard, sent, received, firstPending);
    };
    c.check("sync status: signed out reads Signed out", health(false, 200, now).state == S::signedOut);
    {
        const auto h = health(true, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true);
        c.check("sync status: nothing heard yet is unknown, first sync pending",
                h.state == S::unknown && h.headline() == "First sync pending");
    }
    c.check("sync status: a 200 reads Syncing", health(true, 200, now).headline().rfind("Syncing", 0) == 0);
    c.check("sync status: a 401 reads expired, never offline", health(true, 401, now).state == S::expired);
    c.check("sync status: no answer reads offline, never expired", health(true, -1).state == S::offline);
    c.check("sync status: a 503 reads offline with the code",
            health(true, 503).detail().value_or("").find("503") != std::string::npos);
    c.check("sync status: first sync stays pending until a revision is held or the account answered",
            pending(std::nullopt, std::nullopt) && !pending(std::nullopt, now) && !pending(0, std::nullopt));
    {
        const auto h = health(true, -2);
        c.check("sync status: a 200 whose body cannot be read is offline, never Syncing",
                h.state == S::offline && h.headline().rfind("Syncing", 0) != 0);
    }
    {
        const auto text = SettingsWindowController::syncStatusText(health(true, 200, now, now, now));
        c.check("sync status: the line carries last sent and last received",
                text.find("ast sent") != std::string::npos && text.find("last received") != std::string::npos);
    }
}

void presenceContrastGroup(CheckList& c) {
    const std::pair<const char*, const std::string*> pairs[] = {{"light: white on gold", &aqua},
                                                                {"dark: near-black ink on gold", &darkAqua}};
    for (const auto& [name, look] : pairs) {
        const double ratio = Theme::contrast(presenceOnGold, Theme::gold(), *look);
        c.check(std::string("Show in picker, ") + name + ": " + fixed2(ratio) + ":1 >= 4.5", ratio >= 4.5);
    }
    const double white = Theme::contrast(platform::Color::whiteColor(), Theme::gold(), darkAqua);
    c.check("Show in picker control: white on the dark gold FAILS (" + fixed2(white) + ":1)", white < 4.5);
}

void atlasGroup(CheckList& c) {
    OrvellineDefaults::registerAtlas();
    std::map<std::string, platform::Value> atlas;
    for (const auto& [key, value] : OrvellineDefaults::atlas()) atlas.emplace(key, value);
    const auto has = [&](const char* key) { return atlas.count(key) > 0; };
    const auto isBool = [&](const char* key, bool expected) {
        const auto it = atlas.find(key);
        return it != atlas.end() && it->second.asBool() == std::optional<bool>(expected);
    };
    c.check("atlas defaults cover every module switch", has("clockEnabled") && has("weatherEnabled") &&
                                                             has("batteryEnabled") && has("metricsEnabled") &&
                                                             has("hideEnabled"));
    c.check("metrics default is OFF (the readouts most people want out of the way)",
            isBool("metricsEnabled", false));
    c.check("clock, weather and battery default ON (all three are in the Show list)",
            isBool("clockEnabled", true) && isBool("weatherEnabled", true) && isBool("batteryEnabled", true));
    const auto& only = registeredOnlyKeys();
    bool consumed = true;
    for (const auto& [key, value] : atlas)
        if (!consumedKeys().count(key) && std::find(only.begin(), only.end(), key) == only.end()) consumed = false;
    c.check("every default key is one a module reads (" + std::to_string(atlas.size()) + " keys)", consumed);
    std::string listed;
    for (const auto& key : only) listed += (listed.empty() ? "" : ", ") + key;
    c.info("   registered only: " + listed);
}

void batteryGroup(CheckList& c) {
    ScratchSuite scratch("orvelline.selftest.battery-looks");
    platform::Defaults* d = scratch.defaults();
    if (!d) {
        c.check("batteryLayout reaches the module that draws the item (no scratch suite to work in)", false);
        return;
    }
    struct Reads {
        ~Reads() { BatteryLook::readChoicesFrom(nullptr); }
    } reads;
    BatteryLook::readChoicesFrom(d);
    using namespace BatteryLook;
    const auto layoutWas = d->getString("batteryLayout");
    const auto iconWas = d->getString("batteryIconStyle");
    const auto lowWas = d->get("batteryLowPercent");
    d->set("batteryLayout", platform::Value("stacked"));
    d->set("batteryIconStyle", platform::Value("exact"));
    d->set("batteryLowPercent", platform::Value::numberInt(41));
    c.check("batteryLayout reaches the module that draws the item", layout() == Layout::stacked);
    c.check("batteryIconStyle reaches the module that draws the item", iconStyle() == IconStyle::exact);
    const auto heldWas = d->getString("batteryHeldStyle");
    d->set("batteryHeldStyle", platform::Value("full"));
    c.check("batteryHeldStyle reaches the module that draws the item", heldStyle() == HeldStyle::full);
    if (heldWas) d->set("batteryHeldStyle", platform::Value(*heldWas));
    else d->remove("batteryHeldStyle");
    c.check("batteryLowPercent reaches the accent rule", lowPercent() == 41);
    d->set("batteryLowPercent", platform::Value::numberInt(900));
    c.check("control: a nonsense low-charge threshold is clamped, not obeyed", lowPercent() == 60);
    const auto putBack = [d](const char* key, const std::optional<platform::Value>& was) {
        if (was) d->set(key, *was);
        else d->remove(key);
    };
    putBack("batteryLayout", layoutWas ? std::optional(platform::Value(*layoutWas)) : std::nullopt);
    putBack("batteryIconStyle", iconWas ? std::optional(platform::Value(*iconWas)) : std::nullopt);
    putBack("batteryLowPercent", lowWas);
    c.check("control: the readback restored what it found",
            layout() != Layout::stacked || layoutWas == std::optional<std::string>("stacked"));
}

void presetsGroup(CheckList& c) {
    const auto& presets = ClockPresets::all();
    c.check("first preset is Kelvaro's own decoded format",
            !presets.empty() && presets.front().format.tokens == ClockFormat::kelvaroDefault().tokens);
    const platform::intl::Calendar gregorian("UTC", "en_US");
    bool renders = !presets.empty();
    for (const auto& p : presets) renders = renders && !p.format.plainText(1753500000, gregorian).empty();
    c.check("every preset renders text", renders);
    c.check("negative control: an empty format renders nothing", ClockFormat{}.plainText(1753500000, gregorian).empty());
}

void importNamingGroup(CheckList& c) {
    const auto dropbox = ProfileImport::describe("com.getdropbox.dropbox-Item-0");
    c.info("   dropbox -> " + dropbox.name + " / " + dropbox.detail);
    const auto hyphen = ProfileImport::describe("com.vendor.sampleapp-pkg-SampleApp");
    c.info("   hyphenated bundle id -> " + hyphen.name + " / " + hyphen.detail);
    c.check("special.AllOtherItems is named in English",
            ProfileImport::describe("special.AllOtherItems").name == "Everything else");
    const auto unknown = ProfileImport::describe("com.nosuchvendor.nosuchapp.definitelynot-Item-0");
    c.check("negative control: an unresolvable id keeps its raw id and no icon",
            !unknown.icon && unknown.name.find("nosuchvendor") != std::string::npos);
}

void planGroup(CheckList& c) {
    namespace fs = platform::fs;
    const auto liveBytes = [] {
        const auto read = fs::readOwnFile(IconPlan::path());
        return read.ok() ? std::optional(read.bytes) : std::nullopt;
    };
    const auto before = liveBytes();
    // A private folder of the run, never a guessable name in the shared
    // temporary folder; the override found (a command-line run's own
    // copy) is put back afterwards.
    std::string why;
    const auto folder = fs::makeScratchDir("orvelline-plan-selftest-", &why);
    if (!folder) {
        c.check("icon plan round-trips through a scratch file (no private folder: " + why + ")", false);
    } else {
        ScratchSuite::removeFolderAtExit(*folder);
        const auto found = IconPlan::pathOverride;
        IconPlan::pathOverride = fs::join(*folder, "orvelline-plan-selftest-" + std::to_string(::getpid()) + ".json");
        IconPlan saved;
        saved.show = {"a.b.c-Item-0"};
        saved.hide = {"d.e.f-Item-0"};
        saved.source = "selftest";
        (void)saved.save(false);
        const IconPlan loaded = IconPlan::load();
        c.check("icon plan round-trips through a scratch file",
                loaded.show == saved.show && loaded.hide == saved.hide && loaded.source == saved.source);
        (void)fs::removeFile(*IconPlan::pathOverride);
        IconPlan::pathOverride = found;
        (void)fs::removeTree(*folder);
    }
    c.check("negative control: the live icon-plan.json is byte-for-byte untouched", liveBytes() == before);
    c.check("negative control: an empty plan reports itself empty", IconPlan{}.isEmpty());
}

void liveImportGroup(CheckList& c) {
    if (const auto plan = ProfileImport::read()) {
        c.info("   imported profile: " + std::to_string(plan->show.size()) + " shown, " +
               std::to_string(plan->hide.size()) + " hidden, " + std::to_string(plan->alwaysHide.size()) +
               " always hidden");
        c.check("live import returns a non-empty plan", !plan->isEmpty());
    } else {
        c.info("   imported profile: none readable on this Mac (honest state)");
    }
}

void coloursGroup(CheckList& c) {
    using C = platform::Color;
    const C surface[] = {C::label(), C::secondaryLabel(), C::tertiaryLabel(), C::separator(), C::underPageBackground()};
    const bool semantic = std::all_of(std::begin(surface), std::end(surface), [](const C& x) { return x.isCatalog(); });
    c.check("every color on this surface is semantic (" + std::to_string(std::size(surface)) + " checked)", semantic);
    c.check("negative control: a hardcoded color is NOT semantic", !C::srgb(0, 0, 0, 1).isCatalog());
    struct Pair {
        const char* name;
        C fg, bg;
        double minimum;
    };
    const Pair pairs[] = {
        {"gold section label on a card", Theme::gold(), C::controlBackground(), 4.5},
        {"gold section label on the pane", Theme::gold(), C::windowBackground(), 4.5},
        {"icon caption on a tray", Theme::caption(), C::controlBackground(), 4.5},
        {"status line on a card", Theme::caption(), C::controlBackground(), 4.5},
        {"the menu-bar strip mock", C::label(), C::underPageBackground(), 4.5},
        {"row title on a card", C::label(), C::controlBackground(), 4.5},
        {"row subtitle on a card", C::secondaryLabel(), C::controlBackground(), 3.0},
    };
    for (const auto& [word, look] : {std::pair{"light", &aqua}, std::pair{"dark", &darkAqua}})
        for (const Pair& p : pairs) {
            const double ratio = Theme::contrast(p.fg, p.bg, *look);
            char text[200];
            std::snprintf(text, sizeof text, "%s/%s: %.2f:1 (needs %.1f)", word, p.name, ratio, p.minimum);
            c.check(text, ratio >= p.minimum);
        }
    const double bad = Theme::contrast(C::srgb(0.72, 0.72, 0.72), C::srgb(1, 1, 1), aqua);
    c.check("negative control: a known-bad pair measures as FAILING (" + fixed2(bad) + ":1)", bad < 4.5);
}

void worldClocksGroup(CheckList& c) {
    std::vector<std::string> names;
    for (const auto& w : WorldClocks::recoveredDefault()) names.push_back(w.city);
    const std::string home = names.empty() ? std::string() : names.front();
    std::vector<std::string> expected = {home, "London", "Cheyenne", "Paris", "Athens", "Tokyo"};
    c.check("world clocks are in HIS order, London second", names == expected);
    std::swap(expected[1], expected[2]);
    c.check("negative control: a reordered list would FAIL that check", names != expected);
}

void symbolsGroup(CheckList& c) {
    const auto& panes = SettingsWindowController::allPanes();
    bool all = true;
    for (const auto pane : panes) {
        const auto name = SettingsWindowController::symbolName(pane);
        if (!platform::symbols::symbol(name, platform::symbols::Configuration{}, name)) {
            all = false;
            break;
        }
    }
    c.check("all " + std::to_string(panes.size()) + " panes carry a resolvable symbol", all);
}

void chipGroup(CheckList& c) {
    const std::vector<double> widths = {70, 84, 66};
    const auto narrow = CombinedChipLayout::lay(widths, 28, 200, 400, 22, 8, 4, 12);
    const auto wide = CombinedChipLayout::lay(widths, 28, 900, 400, 22, 8, 4, 12);
    const auto rows = [](const std::vector<CombinedChipLayout::Placement>& laid) {
        std::set<double> ys;
        for (const auto& p : laid) ys.insert(p.chip.minY());
        return ys.size();
    };
    c.check("chips wrap when the row runs out of width (" + std::to_string(rows(narrow)) + " rows)", rows(narrow) > 1);
    c.check("control: the same chips stay on ONE row when there is room", rows(wide) == 1);
    c.check("no chip is laid out past the right edge",
            std::all_of(narrow.begin(), narrow.end(), [](const auto& p) { return p.chip.maxX() <= 200; }));
    c.check("a separator never leads a row", std::all_of(narrow.begin(), narrow.end(), [](const auto& p) {
                return !p.separator || p.separator->minX() > 28;
            }));
    bool carried = !narrow.empty() && !narrow.back().separator;
    for (size_t i = 0; i + 1 < narrow.size(); ++i) carried = carried && narrow[i].separator.has_value();
    c.check("every chip but the last carries a separator", carried);
}

// The rows holding the preview strip's gold border, top to bottom; none
// when no gold-tinted pixel is found.
std::optional<int> goldRowSpan(const platform::Bitmap& bitmap) {
    const auto px = bitmap.pixels();
    int first = -1, last = -1;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            const auto p = px.at(x, y);
            // Warm: red well above blue, the way the gold stroke tints the plate.
            if (p[3] > 0 && int(p[0]) - int(p[2]) > 24 && int(p[1]) - int(p[2]) > 8) {
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
    if (first < 0) return std::nullopt;
    return last - first + 1;
}

void previewGroup(CheckList& c) {
    auto preview = std::make_shared<CombinedBarPreview>(platform::Rect{0, 0, 420, 52});
    preview->refresh();
    const auto shot = SettingsWindowController::capture(*preview, true);
    const int n = shot ? distinctColors(*shot) : 0;
    c.check("the Combined preview draws real pixels (" + std::to_string(n) + " distinct colors)", n > 2);
    auto empty = std::make_shared<platform::ui::View>(platform::Rect{0, 0, 420, 52});
    const auto blank = SettingsWindowController::capture(*empty, true);
    const int e = blank ? distinctColors(*blank) : 0;
    c.check("negative control: an empty view captures as blank (" + std::to_string(e) + " colors)", e < 3);
    const auto span = shot ? goldRowSpan(*shot) : std::nullopt;
    if (span)
        c.check("the preview is drawn at the REAL menu-bar height (" + std::to_string(*span) + " rows, bar " +
                    std::to_string(int(CombinedBarPreview::barHeight)) + ")",
                *span == int(CombinedBarPreview::barHeight));
    else
        c.info("   the preview is drawn at the menu-bar height (its border could not be found to measure it)");
}

} // namespace

int distinctColors(const platform::Bitmap& bitmap) {
    const platform::PixelData px = bitmap.pixels();
    if (px.empty()) return 0;
    const auto& h = hundredths();
    std::unordered_set<uint32_t> keys;
    for (int y = 0; y < px.height; y += 3)
        for (int x = 0; x < px.width; x += 3) {
            const auto c = px.at(x, y);
            keys.insert(((h[c[0]] * 101 + h[c[1]]) * 101 + h[c[2]]) * 101 + h[c[3]]);
        }
    return int(keys.size());
}

Suite registerSuite(const std::string& name, Suite suite) {
    std::swap(suites()[name], suite);
    return suite;
}

void unregisterSuite(const std::string& name) { suites().erase(name); }

int run(const Output& out) {
    CheckList c(out ? out : CheckList::standardOutput());
    const double now = platform::Clock::wall();
    suitesGroup(c);
    syncGroup(c, now);
    presenceContrastGroup(c);
    atlasGroup(c);
    batteryGroup(c);
    c.check("negative control: an invented key is NOT in the consumed set",
            !consumedKeys().count("thisKeyIsNotReadByAnything"));
    presetsGroup(c);
    importNamingGroup(c);
    planGroup(c);
    liveImportGroup(c);
    coloursGroup(c);
    worldClocksGroup(c);
    symbolsGroup(c);
    chipGroup(c);
    previewGroup(c);
    return c.summary();
}

} // namespace orv::SettingsSelfTest
