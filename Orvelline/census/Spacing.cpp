#include "Orvelline/census/Spacing.hpp"
#include "Orvelline/census/CensusServices.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ScratchSuite.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/Preferences.hpp"

namespace orv {

const std::vector<MenuBarSpacing>& MenuBarSpacing::all() {
    static const std::vector<MenuBarSpacing> rungs = {
        {"tightest", "Tightest", 3, 0, "Maximum icons, with a small gap so text never touches its neighbor."},
        {"tighter", "Tighter", 5, 0, "A little more room between icons."},
        {"tight", "Tight", 6, 3, "Noticeably closer, still comfortable to click."},
        {"snug", "Snug", 10, 5, "A little tighter than the Mac's own spacing."},
        {"system", "macOS default", std::nullopt, std::nullopt,
         "Whatever your Mac shipped with. Removes both settings."},
    };
    return rungs;
}

const MenuBarSpacing& MenuBarSpacing::tightest() { return all().front(); }

const MenuBarSpacing& MenuBarSpacing::system() { return all().back(); }

std::optional<MenuBarSpacing> MenuBarSpacing::rung(const std::string& id) {
    for (const auto& r : all())
        if (r.id == id) return r;
    return std::nullopt;
}

std::optional<MenuBarSpacing> MenuBarSpacing::matching(std::optional<int> spacing, std::optional<int> padding) {
    for (const auto& r : all())
        if (r.spacing == spacing && r.padding == padding) return r;
    return std::nullopt;
}

namespace MenuBarSpacingStore {
namespace {
std::optional<std::string> gDomain;
std::string domain() { return gDomain.value_or(platform::Preferences::kGlobalDomain); }
constexpr auto kHost = platform::Preferences::Host::Current;
} // namespace

void useDomain(const std::optional<std::string>& appId) { gDomain = appId; }

std::optional<int> read(const std::string& key) {
    auto v = platform::Preferences::copyValue(key, domain(), kHost);
    if (!v || !v->isNumber()) return std::nullopt;
    // The integer value of any number: 3.5 reads as 3.
    if (auto i = v->asInteger()) return int(std::clamp<int64_t>(*i, INT_MIN, INT_MAX));
    const auto d = v->asDouble();
    if (!d || std::isnan(*d)) return std::nullopt;
    return int(std::clamp(std::trunc(*d), double(INT_MIN), double(INT_MAX)));
}

void write(const std::string& key, std::optional<int> value) {
    // Behind: a Settings click never waits on the disk.
    (void)platform::Preferences::setValueSoon(
        key, value ? std::optional<platform::Value>(platform::Value(*value)) : std::nullopt, domain(), kHost);
}

void synchronize() { platform::Preferences::synchronize(domain(), kHost); }

std::pair<std::optional<int>, std::optional<int>> currentRaw() {
    return {read(MenuBarSpacing::spacingKey), read(MenuBarSpacing::paddingKey)};
}

std::optional<MenuBarSpacing> current() {
    auto [spacing, padding] = currentRaw();
    return MenuBarSpacing::matching(spacing, padding);
}

void apply(const MenuBarSpacing& rung) {
    write(MenuBarSpacing::spacingKey, rung.spacing);
    write(MenuBarSpacing::paddingKey, rung.padding);
    synchronize();
}

} // namespace MenuBarSpacingStore

namespace AutoSpacing {
namespace {

platform::Defaults& settings() { return platform::Defaults::standard(); }

} // namespace

bool enabled() { return settings().getBool(enabledKey).value_or(true); }

std::optional<MenuBarSpacing> desired(bool portable, const std::optional<std::string>& storedPortable,
                                      const std::optional<std::string>& storedDocked) {
    if (portable) {
        if (storedPortable)
            if (auto r = MenuBarSpacing::rung(*storedPortable)) return r;
        return MenuBarSpacing::tightest();
    }
    if (storedDocked) return MenuBarSpacing::rung(*storedDocked);
    return std::nullopt;
}

void remember(const MenuBarSpacing& rung) {
    settings().set(OwnItems::isPortableMode() ? portableRungKey : dockedRungKey, platform::Value(rung.id));
}

void applyPreservingSeats(const MenuBarSpacing& rung, bool rebuild) {
    std::vector<std::pair<std::string, std::optional<double>>> seats;
    for (const auto& r : OwnItems::positionLadder) seats.emplace_back(r.name, SeatStore::seat(r.name));
    MenuBarSpacingStore::apply(rung);
    for (const auto& [name, seat] : seats) SeatStore::setSeat(name, seat);
    SeatStore::ownDefaults().synchronize();
    if (rebuild && SettingsBridge::rebuildOwnItems) SettingsBridge::rebuildOwnItems();
}

bool isRetiredTightest(std::optional<int> spacing, std::optional<int> padding) {
    return spacing && padding && *spacing == retiredTightest.first && *padding == retiredTightest.second;
}

void migrateRetiredTightest() {
    auto [spacing, padding] = MenuBarSpacingStore::currentRaw();
    if (!isRetiredTightest(spacing, padding)) return;
    const MenuBarSpacing& t = MenuBarSpacing::tightest();
    applyPreservingSeats(t);
    // Control Center reads the spacing as it starts again: once, at launch.
    platform::Defaults::flushSoonWrites();
    EventLog::record("spacing.migrated", "Tightest now leaves a small gap: 0/0 became " + std::to_string(*t.spacing) +
                                             "/" + std::to_string(*t.padding));
    if (CensusServices::restartControlCenter) CensusServices::restartControlCenter();
}

void reconcile(bool rebuild) {
    migrateRetiredTightest();
    if (!enabled()) return;
    const bool portable = OwnItems::isPortableMode();
    if (portable && !settings().getString(dockedRungKey)) {
        // Keep what the person used before the laptop default takes over,
        // for the next time a monitor is attached.
        if (auto now = MenuBarSpacingStore::current(); now && now->id != MenuBarSpacing::tightest().id)
            settings().set(dockedRungKey, platform::Value(now->id));
    }
    auto want = desired(portable, settings().getString(portableRungKey), settings().getString(dockedRungKey));
    if (!want) return;
    if (MenuBarSpacingStore::current() == want) return;
    applyPreservingSeats(*want, rebuild);
    EventLog::record("spacing.followedSetup",
                     std::string(portable ? "laptop screen alone" : "monitor attached") + ": " + want->name);
    if (CensusServices::restartControlCenter) CensusServices::restartControlCenter();
}

void selfTest(CheckList& c) {
    c.check("Tightest leaves a gap, so text items never touch", MenuBarSpacing::tightest().spacing.value_or(0) > 0);
    c.check("the retired 0/0 pair is recognized for the one-time move", isRetiredTightest(0, 0));
    c.check("negative control: a person's own pair is never treated as the retired one", !isRetiredTightest(6, 3));
    c.check("the retired 0/0 no longer matches any rung, so nothing writes it again",
            !MenuBarSpacing::matching(0, 0));
    c.check("the laptop screen defaults to Tightest",
            desired(true, std::nullopt, std::nullopt) == MenuBarSpacing::tightest());
    c.check("a rung picked on the laptop screen is kept for it",
            desired(true, std::string("tight"), std::nullopt) == MenuBarSpacing::rung("tight"));
    c.check("a monitor setup returns to the rung it had",
            desired(false, std::nullopt, std::string("snug")) == MenuBarSpacing::rung("snug"));
    c.check("negative control: a monitor setup with nothing remembered changes nothing",
            !desired(false, std::nullopt, std::nullopt));
    c.check("negative control: an unknown stored id falls back rather than inventing a rung",
            desired(true, std::string("nope"), std::nullopt) == MenuBarSpacing::tightest());
}

} // namespace AutoSpacing

namespace SpacingSelfTest {
namespace {
constexpr const char* kScratchDomain = "orvelline.selftest.globaldomain";
constexpr const char* kProbe = "OrvellineSpacingProbe";

std::string shown(std::optional<int> v) { return v ? std::to_string(*v) : "unset"; }
} // namespace

int run(const CheckList::Output& out) {
    CheckList c(out);
    MenuBarSpacingStore::useDomain(std::nullopt);
    const auto realBefore = MenuBarSpacingStore::currentRaw();
    const auto& all = MenuBarSpacing::all();

    bool ordered = true;
    for (size_t i = 0; i + 1 < all.size(); ++i) ordered = ordered && all[i + 1].spacing.value_or(99) > all[i].spacing.value_or(99);
    c.check("the rungs are ordered tightest to widest", ordered);
    std::set<std::string> ids;
    for (const auto& r : all) ids.insert(r.id);
    c.check("every rung has a distinct id", ids.size() == all.size());
    c.check("the default rung REMOVES both keys rather than writing a guessed number",
            !all.back().spacing && !all.back().padding);
    bool explained = true;
    for (const auto& r : all) explained = explained && r.detail.size() >= 16;
    c.check("every rung explains itself in words", explained);
    c.check("a known pair resolves to its rung", MenuBarSpacing::matching(3, 0) == MenuBarSpacing::tightest());
    c.check("nothing set resolves to the macOS default rung",
            MenuBarSpacing::matching(std::nullopt, std::nullopt) == MenuBarSpacing::system());
    c.check("negative control: an unrecognized pair matches NO rung", !MenuBarSpacing::matching(4, 2));
    c.check("negative control: a half-set pair matches no rung either", !MenuBarSpacing::matching(3, std::nullopt));
    c.check("rung lookup by id works, and refuses an unknown id",
            MenuBarSpacing::rung("tight") && !MenuBarSpacing::rung("nope"));
    AutoSpacing::selfTest(c);

    // The round trip runs on a scratch domain private to the run and removed
    // as it ends: the person's spacing is never written.
    ScratchSuite scratch(kScratchDomain, ScratchSuite::Host::Current);
    MenuBarSpacingStore::useDomain(scratch.name());
    MenuBarSpacingStore::write(kProbe, 4321);
    MenuBarSpacingStore::synchronize();
    c.check("a value written to the current-host global domain reads back", MenuBarSpacingStore::read(kProbe) == 4321);
    MenuBarSpacingStore::write(kProbe, std::nullopt);
    MenuBarSpacingStore::synchronize();
    c.check("negative control: writing nil genuinely REMOVES the key, which is what the macOS-default rung relies on",
            !MenuBarSpacingStore::read(kProbe));
    c.check("negative control: a key never written reads as nil, so the check above is real",
            !MenuBarSpacingStore::read("OrvellineSpacingProbeNeverWritten"));
    MenuBarSpacingStore::useDomain(std::nullopt);

    const auto realAfter = MenuBarSpacingStore::currentRaw();
    c.check("this test left the REAL spacing keys untouched (spacing " + shown(realAfter.first) + ", padding " +
                shown(realAfter.second) + ")",
            realAfter == realBefore);
    return c.summary();
}

int run() { return run(CheckList::standardOutput()); }

} // namespace SpacingSelfTest

} // namespace orv
