// Arranging the live setup by persona on the simulated Mac's bar, and the
// upkeep that follows: late icons, hand drags, putting back, standing aside.
#include <gtest/gtest.h>

#include <algorithm>

#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/census/BarTestSupport.hpp"

using namespace orv;
namespace fs = platform::fs;
using Personas::Stamp;
using Keys = std::vector<std::string>;

namespace {

struct Followed {
    Keys order;
    std::string label, setup;
};

class Arranging : public orvtest::BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        ASSERT_TRUE(server().reset());
        ASSERT_TRUE(makeOwnLogo());
        fs::makeDirs(SUPPORT_DIR);
        AccountGate::isOpen = true;
        auto& s = Personas::services();
        s.dropPendingLocal = [this] { ++dropped; };
        s.armRealize = [this] { ++armed; };
        s.liveMainKeys = [this](const std::vector<BarItem>& items) {
            readings.push_back(items.size());
            return std::optional<Keys>(liveKeys);
        };
        s.followOnce = [this](const Keys& order, const std::string& label, const std::string& setup,
                              std::function<void(bool)> done) {
            followed.push_back({order, label, setup});
            landed = std::move(done);
        };
        setup = DisplayProfiles::liveConfigID();
        ASSERT_TRUE(DisplayProfiles::isConfigurationID(setup)) << setup;
    }
    void TearDown() override {
        AccountGate::isOpen = false;
        Personas::services() = {};
        IconPlan::pathOverride.reset();
        auto& d = platform::Defaults::standard();
        for (const char* key : {Personas::choiceKey, Personas::laptopRoomKey, Personas::layoutProfileKey}) d.remove(key);
        for (const auto& name : fs::listNames(SUPPORT_DIR))
            if (name.rfind("persona-", 0) == 0 || name.rfind("icon-plan", 0) == 0) fs::removeFile(SUPPORT_DIR + "/" + name);
        BarTest::TearDown();
    }

    Stamp saved(Keys order) {
        const Stamp s{"glance", "At a glance", Persona::version, Personas::onLaptopScreen(), std::move(order), 1.5e9,
                      std::nullopt};
        EXPECT_TRUE(Personas::save(s, setup));
        return s;
    }

    // Arranges, the bar's reading landed; none when it never answered.
    static std::optional<bool> arrangeNow(const Persona& persona, const std::string& reason) {
        std::optional<bool> arranged;
        Personas::arrange(persona, reason, [&](bool ok) { arranged = ok; });
        landWalks();
        return arranged;
    }
    static void chooseNow(const std::string& id) {
        Personas::choose(id);
        landWalks();
    }
    static void settleNow() {
        Personas::settled();
        landWalks();
    }

    std::string setup;
    std::vector<size_t> readings; // the size of each reading the way back's order came from
    Keys liveKeys = {StageOrder::buttonKey, "com.getdropbox.dropbox"};
    int dropped = 0, armed = 0;
    std::vector<Followed> followed;
    std::function<void(bool)> landed;
};

bool logHas(const std::string& log, const std::string& id, const std::string& text) {
    for (size_t at = 0; (at = log.find(text, at)) != std::string::npos; ++at) {
        const size_t start = log.rfind('\n', at);
        const std::string line = log.substr(start == std::string::npos ? 0 : start, at - (start == std::string::npos ? 0 : start));
        if (line.find(id) != std::string::npos) return true;
    }
    return false;
}

} // namespace

TEST_F(Arranging, ChoosingAPersonaSavesThePlanTheWayBackAndTheStamp) {
    const IconPlan before = IconPlan::load();
    const auto inv = Personas::inventory();
    ASSERT_TRUE(inv);
    const auto planned = Personas::preview(Persona::atAGlance());
    ASSERT_TRUE(planned);
    ASSERT_FALSE(planned->hidden().empty()) << "the default bar gives the persona something to put away";
    const auto left = Personas::rowChanges(*planned, *inv, before).left;

    chooseNow("glance");

    EXPECT_EQ(Personas::chosenID(), "glance");
    const auto stamp = Personas::stamp(setup);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->persona, "glance");
    EXPECT_EQ(stamp->personaName, "At a glance");
    EXPECT_EQ(stamp->version, Persona::version);
    EXPECT_EQ(stamp->laptop, Personas::onLaptopScreen());
    EXPECT_EQ(stamp->mainOrder, planned->mainOrder);
    EXPECT_FALSE(stamp->handEdited);
    const auto wayBack = Personas::before(setup);
    ASSERT_TRUE(wayBack);
    EXPECT_EQ(wayBack->plan, before);
    EXPECT_EQ(wayBack->mainOrder, liveKeys);
    EXPECT_FALSE(wayBack->orderPending);

    // The plan of sides on disk puts the icon of every one-icon app on its
    // side (an app's several icons share one made-up plan id).
    const PlanIndex index(IconPlan::load(), true);
    int checked = 0;
    for (const auto& icon : planned->icons) {
        if (icon.entry.ownReadout || icon.why.kind == PlannedIcon::Why::Kind::pinned || icon.entry.bundle.empty() ||
            icon.entry.key != icon.entry.bundle ||
            std::count(left.begin(), left.end(), icon.entry.name))
            continue;
        const PlanSide want = icon.shown() ? PlanSide::keep : PlanSide::hide;
        EXPECT_EQ(index.side(inv->placed.at(icon.entry.key)), want) << icon.entry.key;
        ++checked;
    }
    EXPECT_GT(checked, 0);

    const std::string log = eventLogText();
    EXPECT_TRUE(logHas(log, "persona.chosen", "this Mac now follows \"At a glance\" (was \"Keep my own order\")"));
    EXPECT_TRUE(logHas(log, "persona.applied", "(you chose At a glance): "));
    EXPECT_TRUE(logHas(log, "persona.applied", "row change(s); icons move at the next idle minute"));
    EXPECT_GE(dropped, 1);
    EXPECT_EQ(armed, 1);

    // Arranging again leaves the way back as it was.
    liveKeys = {StageOrder::buttonKey};
    EXPECT_EQ(arrangeNow(Persona::atAGlance(), "you asked to arrange again"), true);
    EXPECT_EQ(Personas::before(setup), wayBack);
    EXPECT_EQ(armed, 2);
}

TEST_F(Arranging, NothingIsStampedOrRealizedWhenAFileCannotBeWritten) {
    const auto inv = Personas::inventory();
    const auto planned = Personas::preview(Persona::atAGlance());
    ASSERT_TRUE(inv && planned);
    ASSERT_GT(Personas::rowChanges(*planned, *inv, IconPlan{}).changed, 0);

    struct Row {
        const char* what;
        std::function<void()> block;
        const char* logged;
    } rows[] = {
        {"the way back", [] { AccountGate::isOpen = false; },
         "could not write the way back for this setup; nothing changed"},
        {"the plan of sides",
         [] {
             ASSERT_TRUE(fs::writeAtomic(SUPPORT_DIR + "/blocker", "a file, not a folder").ok);
             IconPlan::pathOverride = SUPPORT_DIR + "/blocker/icon-plan.json";
         },
         "nothing changed beyond the way back"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        r.block();
        EXPECT_EQ(arrangeNow(Persona::atAGlance(), "you asked to arrange again"), false);
        EXPECT_FALSE(Personas::stamp(setup));
        EXPECT_EQ(armed, 0);
        const std::string log = eventLogText();
        EXPECT_TRUE(logHas(log, "persona.applied", r.logged));
        EXPECT_FALSE(logHas(log, "persona.applied", "icons move at the next idle minute"));
        AccountGate::isOpen = true;
    }
}

TEST_F(Arranging, ALateIconJoinsBesideItsPlannedLeftNeighbour) {
    chooseNow("glance");
    const auto stamp = Personas::stamp(setup);
    ASSERT_TRUE(stamp);
    const Keys full = stamp->mainOrder;
    ASSERT_GE(full.size(), 3u);
    const std::string late = full[full.size() / 2];
    Keys without = full;
    without.erase(std::find(without.begin(), without.end(), late));
    Stamp s = saved(without);
    s.handEdited = false;
    ASSERT_TRUE(Personas::save(s, setup));

    Keys live = full;
    live.push_back("com.example.ghost"); // not on the bar: the planner places it nowhere
    Personas::absorbNewIcons(live);

    const auto after = Personas::stamp(setup);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->mainOrder, full);
    EXPECT_EQ(after->appliedAt, s.appliedAt);
    EXPECT_EQ(after->handEdited, std::optional<bool>(false));
    EXPECT_TRUE(logHas(eventLogText(), "persona.absorbed",
                       "1 icon(s) that arrived later joined this setup's At a glance order"));

    // Only the ghost is new now: nothing is placed, nothing is logged.
    Personas::absorbNewIcons(live);
    EXPECT_EQ(Personas::stamp(setup), after);
}

TEST_F(Arranging, HandDragsStayInTheStampedOrder) {
    const Keys stamped = {StageOrder::buttonKey, "com.a", "com.b", "com.k#one", "com.k#two", "com.d"};
    struct Row {
        const char* what;
        Keys live;
        std::set<std::string> domains;
        Keys expected;
        const char* logged; // none: the stamp stays as it was
    } rows[] = {
        {"one icon dragged left of its neighbour",
         {StageOrder::buttonKey, "com.b", "com.x", "com.a", "com.k#one", "com.k#two", "com.d"},
         {"com.a"},
         {StageOrder::buttonKey, "com.b", "com.a", "com.k#one", "com.k#two", "com.d"},
         "kept your drag (1 icon(s)) in this setup's At a glance order"},
        {"every icon of an app with several",
         {StageOrder::buttonKey, "com.k#two", "com.k#one", "com.a", "com.b", "com.d"},
         {"com.k"},
         {StageOrder::buttonKey, "com.k#two", "com.k#one", "com.a", "com.b", "com.d"},
         "kept your drag (2 icon(s))"},
        {"an app whose id only begins the same", stamped, {"com.k#o", "com.ab"}, stamped, nullptr},
        {"a drag that changed nothing", stamped, {"com.a"}, stamped, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const Stamp s = saved(stamped);
        Personas::noteHandOrder(r.live, r.domains);
        const auto after = Personas::stamp(setup);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->mainOrder, r.expected);
        EXPECT_EQ(after->appliedAt, s.appliedAt);
        EXPECT_EQ(after->handEdited, r.logged ? std::optional<bool>(true) : std::nullopt);
        if (r.logged) {
            EXPECT_TRUE(logHas(eventLogText(), "persona.handEdit", r.logged));
        }
    }
}

TEST_F(Arranging, KeepMyOwnOrderBringsThePlanAndOrderBackThenStandingAsideClearsEverything) {
    IconPlan mine;
    mine.hide = {"com.getdropbox.dropbox-Item-0"};
    ASSERT_TRUE(mine.save(false));
    chooseNow("glance");
    ASSERT_TRUE(Personas::stamp(setup));
    ASSERT_NE(IconPlan::load(), mine);

    chooseNow("own");
    EXPECT_EQ(Personas::chosenID(), "own");
    EXPECT_EQ(IconPlan::load(), mine);
    EXPECT_FALSE(Personas::stamp(setup));
    ASSERT_EQ(followed.size(), 1u);
    EXPECT_EQ(followed[0].order, liveKeys);
    EXPECT_EQ(followed[0].label, "your order from before the persona");
    EXPECT_EQ(followed[0].setup, setup);
    EXPECT_EQ(Personas::before(setup)->orderPending, std::optional<bool>(true));
    EXPECT_TRUE(logHas(eventLogText(), "persona.putBack",
                       "this setup's own order is coming back at the next idle minute (you chose Keep my own order)"));

    // Not landed: still pending, and a settled display change offers it again.
    landed(false);
    EXPECT_EQ(Personas::before(setup)->orderPending, std::optional<bool>(true));
    settleNow();
    ASSERT_EQ(followed.size(), 2u);
    landed(true);
    EXPECT_EQ(Personas::before(setup)->orderPending, std::optional<bool>(false));

    chooseNow("glance");
    ASSERT_TRUE(Personas::stamp(setup));
    Personas::standAside("you followed the layout \"Work\"");
    EXPECT_EQ(Personas::chosenID(), "own");
    for (const auto& name : fs::listNames(SUPPORT_DIR)) EXPECT_NE(name.rfind("persona-", 0), 0u) << name;
    EXPECT_TRUE(logHas(eventLogText(), "persona.chosen", "set aside: you followed the layout \"Work\""));
}

// The settle of one change comes due while the screens already changed again:
// the owner of the plan is not the setup on show, so nothing is arranged.
TEST_F(Arranging, ASettleDuringANewerChangeArrangesNothing) {
    platform::Defaults::standard().set(Personas::choiceKey, platform::Value(std::string("glance")));
    ASSERT_TRUE(server().applyPreset("desk"));
    const std::string desk = DisplayProfiles::currentID();
    DisplayProfiles::rememberLiveConfigID(desk);
    ASSERT_TRUE(server().disconnectDisplay(2)); // unplugged before the desk's settle came due
    settleNow();
    EXPECT_EQ(armed, 0);
    EXPECT_FALSE(Personas::stamp(desk));
    EXPECT_FALSE(Personas::stamp(setup));

    DisplayProfiles::rememberLiveConfigID(setup); // the unplug settled
    settleNow();
    EXPECT_EQ(armed, 1);
    ASSERT_TRUE(Personas::stamp(setup));
    EXPECT_EQ(Personas::stamp(setup)->laptop, Personas::onLaptopScreen());
    EXPECT_FALSE(Personas::stamp(desk));
}

TEST_F(Arranging, ASettledChangeArrangesOnlyWhenTheStampAsksAndSaysWhy) {
    platform::Defaults::standard().set(Personas::choiceKey, platform::Value(std::string("glance")));
    const bool laptop = Personas::onLaptopScreen();
    struct Row {
        const char* what;
        std::optional<Stamp> stamp;
        const char* reason; // none: left alone
    } rows[] = {
        {"never arranged", std::nullopt, "(first use of this setup under At a glance)"},
        {"arranged by another persona",
         Stamp{"essentials", "Essentials", Persona::version, laptop, {StageOrder::buttonKey}, 1, std::nullopt},
         "(this setup was arranged under Essentials, now At a glance)"},
        {"arranged for the other screen kind",
         Stamp{"glance", "At a glance", Persona::version, !laptop, {StageOrder::buttonKey}, 1, std::nullopt},
         " under At a glance)"},
        {"an older version", Stamp{"glance", "At a glance", Persona::version - 1, laptop, {StageOrder::buttonKey}, 1, std::nullopt},
         "(a newer version of At a glance)"},
        {"arranged already", Stamp{"glance", "At a glance", Persona::version, laptop, {StageOrder::buttonKey}, 1, std::nullopt},
         nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        fs::removeFile(*Personas::stampPath(setup));
        if (r.stamp) {
            ASSERT_TRUE(Personas::save(*r.stamp, setup));
        }
        const int before = armed;
        settleNow();
        EXPECT_EQ(armed, before + (r.reason ? 1 : 0));
        if (r.reason) {
            EXPECT_TRUE(logHas(eventLogText(), "persona.applied", r.reason));
        }
    }
}

TEST_F(Arranging, TheBarIsReadOffTheMainThreadAndTheSetupArrangedWhenTheReadingLands) {
    const int mainWalks = Census::walksOnMainThread;
    int done = 0;
    Personas::choose("glance", [&] { ++done; });
    EXPECT_EQ(Personas::chosenID(), "glance") << "chosen at once";
    EXPECT_FALSE(Personas::stamp(setup)) << "arranged only once the reading lands";
    EXPECT_FALSE(Personas::before(setup));
    EXPECT_EQ(armed, 0);
    EXPECT_EQ(done, 0);
    landWalks();
    EXPECT_EQ(done, 1);
    ASSERT_TRUE(Personas::stamp(setup));
    EXPECT_EQ(Personas::before(setup)->mainOrder, liveKeys);
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_GT(readings[0], 0u) << "the way back's order is taken from the same reading";
    EXPECT_EQ(armed, 1);
    EXPECT_EQ(Census::walksOnMainThread.load(), mainWalks) << "the bar is read off the main thread";

    // The screens change while the bar is read: that change arranges its own setup.
    std::optional<bool> arranged;
    Personas::arrange(Persona::atAGlance(), "you asked to arrange again", [&](bool ok) { arranged = ok; });
    ASSERT_TRUE(server().applyPreset("desk"));
    const std::string desk = DisplayProfiles::currentID();
    DisplayProfiles::rememberLiveConfigID(desk);
    landWalks();
    EXPECT_EQ(arranged, false);
    EXPECT_EQ(armed, 1);
    EXPECT_FALSE(Personas::stamp(desk));
    EXPECT_TRUE(logHas(eventLogText(), "persona.skipped", "the display setup changed while the bar was read"));
    DisplayProfiles::rememberLiveConfigID(setup);
}
