#include "Orvelline/profiles/ProfilesSelfTest.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/EditCarry.hpp"
#include "Orvelline/profiles/OwnSeats.hpp"
#include "Orvelline/profiles/ProfileWatcher.hpp"
#include "Orvelline/profiles/ReadoutSwitches.hpp"
#include "Orvelline/profiles/SetupPlans.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/fs/WriteBehind.hpp"

namespace orv::ProfilesSelfTest {
namespace {
namespace dp = DisplayProfiles;
using Plan = IconPlan;

bool has(const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

Plan plan(std::vector<std::string> show, std::vector<std::string> hide, std::vector<std::string> alwaysHide = {},
          std::string source = {}) {
    Plan p;
    p.show = std::move(show);
    p.hide = std::move(hide);
    p.alwaysHide = std::move(alwaysHide);
    p.source = std::move(source);
    return p;
}

class Run {
public:
    explicit Run(std::string scratch) : scratch_(std::move(scratch)) {}

    int all() {
        const auto online = dp::onlineDisplays();
        blind_ = dp::currentUUIDs().empty() && dp::liveReadIsUnmeasurable(online);
        onlineCount_ = online.size();
        identity();
        seats();
        ids();
        transitions();
        summaries();
        readouts();
        owner();
        carry();
        liveSetup();
        std::printf("\n%s\n", failures_ ? (std::to_string(failures_) + " FAILURE(S)").c_str() : "ALL CHECKS PASSED");
        std::fflush(stdout);
        close();
        return failures_ ? 1 : 0;
    }

private:
    void check(const std::string& label, bool ok) {
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", label.c_str());
        if (!ok) ++failures_;
    }
    // A check that needs a real screen: not measured on a Mac seen only
    // through a remote-desktop virtual display.
    void checkOrNotMeasured(const std::string& label, bool ok) {
        if (!ok && blind_)
            std::printf("NOT MEASURED %s (only virtual displays online: %zu)\n", label.c_str(), onlineCount_);
        else
            check(label, ok);
    }

    void identity() {
        check("live gate: a physical display online is measurable even when the read comes back empty",
              !dp::liveReadIsUnmeasurable({{1, 0x610}}));
        check("live gate: only Ombrel virtual displays online is NOT MEASURED",
              dp::liveReadIsUnmeasurable({{3, dp::ombrelVirtualVendor}, {4, dp::ombrelMyMacVirtualVendor}}));
        check("live gate: no display online at all is NOT MEASURED", dp::liveReadIsUnmeasurable({}));
        check("live gate negative control: a virtual beside a physical display stays measurable",
              !dp::liveReadIsUnmeasurable({{3, dp::ombrelVirtualVendor}, {1, 0x610}}));
        check("a Ombrel virtual display (vendor 0x1AE5) is left out of the setup id", dp::isVirtual(0x1AE5));
        check("a Ombrel My Mac virtual display (vendor 0xEEEE) is left out of the setup id", dp::isVirtual(0xEEEE));
        check("negative control: a physical panel's vendor (Dell 0x10AC, Apple 0x610) is kept",
              !dp::isVirtual(0x10AC) && !dp::isVirtual(0x610));
        check("a stored setup that included a Ombrel virtual display is dead",
              dp::isDeadVirtualSetup("Built-in Retina Display + DELL U2723QE + Ombrel Virtual Display"));
        check("a stored setup that included a Ombrel Teleport is dead",
              dp::isDeadVirtualSetup("Built-in Retina Display + Ombrel Teleport (1) + Ombrel Teleport (2)"));
        check("negative control: the laptop alone and the desk are live setups",
              !dp::isDeadVirtualSetup("Built-in Retina Display") &&
                  !dp::isDeadVirtualSetup("Built-in Retina Display + DELL U2723QE"));
        check("a panel reading Unknown Display gets a second look before it settles",
              dp::looksMidHandshake("Unknown Display") &&
                  dp::looksMidHandshake("Built-in Retina Display + Unknown Display"));
        const double first = 1000000;
        check("an unknown reading waits 5 seconds from the first one, never longer",
              dp::handshakeWait(first, first) == 5 && dp::handshakeWait(first, first + 4) == 1 &&
                  dp::handshakeWait(first, first + 5) == 0);
        check("notifications during the wait cannot postpone it: a minute after the first reading it settles",
              dp::handshakeWait(first, first + 60) == 0);
        check("negative control: named panels settle at once",
              !dp::looksMidHandshake("DELL U2723QE") &&
                  !dp::looksMidHandshake("Built-in Retina Display + DELL U2723QE"));
        check("negative control: an unknown physical display is never archived",
              !dp::isDeadVirtualSetup("Built-in Retina Display + DELL U2723QE + Unknown Display"));
        check("a self-test process archives nothing (the running app alone may)",
              !AccountGate::isOpen && dp::archiveDeadVirtualSetups() == 0);
    }

    void seats() {
        OwnSeats::selfTest([this](const std::string& label, bool ok) { check(label, ok); }, scratch_);
        OwnSeats::save({{"orvelline.logo", 1.0}}, "selftest-probe", 0);
        check("a self-test process files no seats in the live folder", !OwnSeats::stored("selftest-probe"));
        (void)platform::fs::removeFile(dp::inFolder("seats-selftest-probe.json"));
    }

    void ids() {
        check("the same panel set hashes to the same id", dp::configurationID(laptop_) == dp::configurationID(laptop_));
        check("order does not matter",
              dp::configurationID({desk_.rbegin(), desk_.rend()}) == dp::configurationID(desk_));
        check("adding a screen changes the id", laptopID_ != deskID_);
        std::vector<std::string> unplugged = desk_;
        unplugged.erase(std::remove(unplugged.begin(), unplugged.end(), "UUID-STUDIO-DISPLAY"), unplugged.end());
        check("removing it again restores the ORIGINAL id", dp::configurationID(unplugged) == laptopID_);
        check("negative control: a resolution change (same panels) is the same profile",
              dp::configurationID({"UUID-BUILTIN"}) == laptopID_);
    }

    void transitions() {
        using T = dp::Transition;
        check("no change means no action", dp::transition(laptopID_, laptopID_, true) == T::none());
        check("a known configuration swaps: stash outgoing, load stored",
              laptopID_ != deskID_ && dp::transition(laptopID_, deskID_, true) == T::swap(laptopID_, deskID_));
        check("a new configuration seeds from the current plan",
              dp::transition(laptopID_, deskID_, false) == T::seed(laptopID_, deskID_));
        check("starting blind adopts the first readable configuration, stashing nothing",
              dp::transition("", deskID_, true) == T::adopt(deskID_) &&
                  dp::transition("", deskID_, false) == T::adopt(deskID_));
        check("negative control: a real outgoing configuration is still stashed, never adopted",
              dp::transition(deskID_, laptopID_, true).kind != T::Kind::adopt &&
                  dp::transition(deskID_, laptopID_, false).kind != T::Kind::adopt);

        const Plan a = plan({"x-Item-0"}, {"y-Item-0"}, {}, "selftest-A");
        const Plan b = plan({"y-Item-0"}, {"x-Item-0"}, {}, "selftest-B");
        dp::stash(a, "selftest-cfg1");
        dp::stash(b, "selftest-cfg2");
        const auto bytes = [](const std::string& id) {
            const auto p = dp::stored(id);
            return p ? dp::canonicalBytes(*p) : std::nullopt;
        };
        const auto one = bytes("selftest-cfg1"), two = bytes("selftest-cfg2");
        check("switching back restores the first plan exactly (canonical bytes)", one && one == dp::canonicalBytes(a));
        check("negative control: the two profiles are actually different", one && two && *one != *two);
        check("an id with nothing stored answers nil, never a fabricated plan", !dp::stored("selftest-never-written"));

        const std::string none = dp::configurationID({});
        check("positive control: no displays still hashes to a valid, stable id (" + none + ")",
              !none.empty() && none == dp::configurationID({}));
        check("positive control: and it is INDISTINGUISHABLE from a real one downstream",
              none != laptopID_ && none != deskID_ &&
                  dp::transition(laptopID_, none, false) == T::seed(laptopID_, none));
        check("so the guard rejects an empty panel set outright", guardRejectsBlindness());
        checkOrNotMeasured("negative control: the guard accepts every real panel set, or it is just an off switch",
                           !dp::currentUUIDs().empty());
    }

    // The watcher's refusal to settle on no readable screen: a settle that
    // reads none changes no setup, records no owner and stores no plan.
    bool guardRejectsBlindness() {
        platform::fs::WriteBehind::drain(); // the plans stashed above are on disk first
        const auto before = platform::fs::listNames(dp::folder());
        auto watcher = ProfileWatcher::make(ProfileWatcher::Screens{
            [] { return std::vector<std::string>{}; }, [] { return std::string(); }});
        watcher->start();
        const std::string last = watcher->lastID();
        watcher->settleForSelfTest();
        watcher->stop();
        platform::fs::WriteBehind::drain(); // nothing written behind either
        auto after = platform::fs::listNames(dp::folder());
        auto sorted = before;
        std::sort(sorted.begin(), sorted.end());
        std::sort(after.begin(), after.end());
        return watcher->lastID() == last && after == sorted && !platform::fs::exists(dp::liveConfigIDPath());
    }

    void summaries() {
        dp::Summary named{"selftest-cfg1", "Built-in Retina Display", true, 3, 4};
        check("a named configuration prints its display names", contains(named.detail(), "3 kept"));
        dp::Summary unnamed{"a9807aedcb0f16ea", std::nullopt, false, 1, 2};
        check("negative control: an unnamed one says so and shows its id, never a made-up name",
              contains(unnamed.title(), "not connected right now") && contains(unnamed.detail(), "a9807aed"));
        dp::Summary active = unnamed;
        active.isActive = true;
        check("the ACTIVE row never claims its own displays are disconnected",
              !contains(active.title(), "not connected"));
        check("negative control: the disconnected wording is still used for INACTIVE rows",
              contains(unnamed.title(), "not connected"));
        const auto rows = dp::summaries("selftest-never-written");
        check("the active configuration always appears, even with nothing stashed for it yet",
              std::any_of(rows.begin(), rows.end(),
                          [](const dp::Summary& s) { return s.isActive && s.id == "selftest-never-written"; }));
        const auto current = dp::summaries(dp::currentID());
        check("the active configuration sorts first", !current.empty() && current.front().isActive);
    }

    void readouts() {
        namespace dr = ReadoutSwitches;
        check("with no override for this setup, the global answer wins", dr::resolve("clockEnabled", std::nullopt, true));
        const dr::Overrides clockOff = {{"clockEnabled", false}};
        check("with an override, THIS setup's answer wins over the global", !dr::resolve("clockEnabled", clockOff, true));
        check("an override that does not mention a key still falls through to the global",
              dr::resolve("weatherEnabled", clockOff, true));
        check("negative control: an empty override set changes nothing", dr::resolve("clockEnabled", dr::Overrides{}, true));
        const std::vector<std::string> four = {"batteryEnabled", "clockEnabled", "metricsEnabled", "weatherEnabled"};
        auto keys = dr::keys();
        std::sort(keys.begin(), keys.end());
        check("the covered keys are exactly the four readouts, so nothing else is per-display by accident", keys == four);
        const std::string id = "selftest-readouts";
        check("negative control: an id with no file has no override", !dr::overrides(id));
        dr::enableOverride(id, clockOff);
        const auto back = dr::overrides(id);
        check("enabling an override is readable back", back && back->count("clockEnabled") && !back->at("clockEnabled"));
        dr::write("weatherEnabled", true, id);
        const auto two = dr::overrides(id);
        check("writing a key keeps the others", two && two->size() == 2 && !two->at("clockEnabled"));
        dr::disableOverride(id);
        check("disabling removes it entirely, so the setup follows the globals again", !dr::overrides(id));
        dr::enableOverride("", clockOff);
        check("negative control: an EMPTY configuration id is never given an override", !dr::overrides(""));
    }

    void owner() {
        const std::string record = dp::liveConfigIDPath();
        const auto read = platform::fs::readOwnFile(record);
        if (read.ok()) savedOwner_ = read.bytes;
        dp::rememberLiveConfigID("selftest-owner");
        check("the recorded owner reads back", dp::liveConfigID() == "selftest-owner");
        (void)platform::fs::removeFile(record);
        const std::string fallback =
            "negative control: with no record, the owner falls back to the CURRENT configuration (the pre-record "
            "reading, so migration is a no-op transition)";
        checkOrNotMeasured(fallback, dp::liveConfigID() == dp::configurationID(dp::currentUUIDs()));
        dp::rememberLiveConfigID("");
        checkOrNotMeasured("a moment of blindness is never recorded as an owner",
                           dp::liveConfigID() == dp::configurationID(dp::currentUUIDs()) &&
                               !platform::fs::exists(record));
        (void)platform::fs::removeFile(record);
        auto watcher = ProfileWatcher::make();
        watcher->start();
        watcher->settleForSelfTest();
        watcher->stop();
        platform::fs::WriteBehind::drain(); // the settle writes behind; the record must reach the disk
        checkOrNotMeasured("one steady-state settle RECORDS the live plan's owner (wiring, not just writer)",
                           dp::liveConfigID() == dp::currentID() && platform::fs::exists(record));
    }

    void carry() {
        using dp::Move;
        const Plan before = plan({"chatgpt", "clock", "wifi"}, {"cleanshot"});
        const Plan after = plan({"clock", "wifi"}, {"cleanshot", "chatgpt"});
        const Plan laptop = plan({"chatgpt", "wifi"}, {"clock", "cleanshot"}, {"onedrive"});
        const auto moves = dp::personMoves(before, after);
        check("the save names exactly the icon the person moved",
              moves == std::vector<Move>{{"chatgpt", PlanSide::hide, "cleanshot"}});
        check("decoy: without carrying the move, the laptop setup still shows ChatGPT (today's bug)",
              has(laptop.show, "chatgpt"));
        const Plan carried = dp::applying(moves, laptop);
        check("after carrying it, the laptop setup hides ChatGPT too, right after the same neighbor",
              carried.hide == std::vector<std::string>{"clock", "cleanshot", "chatgpt"} && !has(carried.show, "chatgpt"));
        check("the laptop setup's own choices for every other icon are untouched",
              carried.show == std::vector<std::string>{"wifi"} &&
                  carried.alwaysHide == std::vector<std::string>{"onedrive"} && has(carried.hide, "clock"));
        check("negative control: a save that moved nothing carries nothing", dp::personMoves(after, after).empty());
        Plan zoomed = after;
        zoomed.alwaysHide = {"zoom"};
        check("an icon named for the first time is carried, first in its row when no neighbor exists",
              dp::applying(dp::personMoves(after, zoomed), laptop).alwaysHide ==
                  std::vector<std::string>{"zoom", "onedrive"});

        // Flapping between the desk ("A", edited here) and the laptop ("B").
        std::map<std::string, Plan> store = {{"A", before}, {"B", dp::applying(moves, laptop)}};
        Plan live = after;
        std::string on = "A";
        for (const char* next : {"B", "A", "B"}) {
            store[on] = live;
            live = store[next];
            on = next;
            check(std::string("after flapping to ") + next + ", ChatGPT is still behind the curtain",
                  has(live.hide, "chatgpt") && !has(live.show, "chatgpt"));
        }

        dp::stash(laptop, "selftest-carry-probe");
        // Only the process-role gate may stop this carry, not the scratch plan path.
        const auto override = IconPlan::pathOverride;
        IconPlan::pathOverride.reset();
        dp::carryPersonEdit(before, after);
        IconPlan::pathOverride = override;
        check("a self-test process carries nothing into the live folder (the running app alone may)",
              dp::stored("selftest-carry-probe") == laptop);
        (void)platform::fs::removeFile(dp::profilePath("selftest-carry-probe"));
    }

    void liveSetup() {
        const size_t panels = dp::currentUUIDs().size();
        const std::string label = "the live configuration has at least one panel (" + std::to_string(panels) + ")";
        if (panels == 0 && blind_)
            std::printf("NOT MEASURED %s (only virtual displays online: %zu)\n", label.c_str(), onlineCount_);
        else
            check(label, panels > 0);
        check("the live id is stable across two reads", dp::currentID() == dp::currentID());
    }

    // What the run changed is put back after its closing line.
    void close() {
        const std::string record = dp::liveConfigIDPath();
        if (savedOwner_)
            (void)platform::fs::writeOwnFile(record, *savedOwner_);
        else
            (void)platform::fs::removeFile(record);
        ReadoutSwitches::disableOverride("selftest-readouts");
        (void)platform::fs::removeFile(dp::profilePath("selftest-cfg1"));
        (void)platform::fs::removeFile(dp::profilePath("selftest-cfg2"));
    }

    const std::string scratch_;
    const std::vector<std::string> laptop_ = {"UUID-BUILTIN"};
    const std::vector<std::string> desk_ = {"UUID-BUILTIN", "UUID-STUDIO-DISPLAY"};
    const std::string laptopID_ = dp::configurationID(laptop_);
    const std::string deskID_ = dp::configurationID(desk_);
    bool blind_ = false;
    size_t onlineCount_ = 0;
    int failures_ = 0;
    std::optional<std::string> savedOwner_;
};

} // namespace

int run() {
    std::string problem;
    const auto scratch = platform::fs::makeScratchDir("orvelline-profiles-selftest-", &problem);
    if (!scratch) {
        std::printf("FAIL a private scratch folder for the profile checks could be made (%s)\n\n1 FAILURE(S)\n",
                    problem.c_str());
        return 1;
    }
    // Every per-setup file, the owner record and the live plan of this run
    // live in the scratch folder; the person's are never read or written.
    const auto planPath = IconPlan::pathOverride;
    dp::useFolderForSelfTest(*scratch);
    IconPlan::pathOverride = *scratch + "/icon-plan.json";
    dp::allowScratchIDsForTests(true);
    const int code = Run(*scratch).all();
    dp::allowScratchIDsForTests(false);
    IconPlan::pathOverride = planPath;
    dp::useFolderForSelfTest(std::nullopt);
    // A save still on its way would land in the folder as it goes.
    platform::fs::WriteBehind::drain();
    (void)platform::fs::removeTree(*scratch);
    return code;
}

} // namespace orv::ProfilesSelfTest
