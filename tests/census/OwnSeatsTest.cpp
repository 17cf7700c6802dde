// The own items' seat ladder, marks, snapshots and the rebuild that keeps
// seats, on the simulated Mac: items land where their seats put them.
#include <future>
#include <map>

#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "tests/census/BarTestSupport.hpp"

using namespace orv;
using orvtest::BarTest;

namespace {

std::optional<double> seatOf(const std::string& name) { return SeatStore::seat(name); }

// Own items' x by autosave name, from one census.
std::map<std::string, double> ownXs() {
    std::map<std::string, double> xs;
    for (const auto& p : Census::placed())
        if (p.ours) xs[p.identifier] = p.x;
    return xs;
}

// The leftmost x of an application's items.
std::optional<double> xOf(const std::string& bundle) {
    std::optional<double> x;
    for (const auto& p : Census::placed())
        if (p.bundle == bundle) x = std::min(x.value_or(p.x), p.x);
    return x;
}

class OwnSeats : public BarTest {};

} // namespace

// A seat is written behind: this process reads it at once, the file has it
// once the write-behind queue reaches it, the caller never waiting on disk.
TEST_F(OwnSeats, ASeatIsReadAtOnceAndWrittenBehind) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    platform::fs::WriteBehind::post([released] { released.wait(); });
    SeatStore::setSeat("orvelline.clock", 640.0);
    EXPECT_EQ(seatOf("orvelline.clock"), 640.0);
    const std::string path = SeatStore::ownDefaults().filePath();
    const std::string key = SeatStore::key("orvelline.clock");
    EXPECT_EQ(platform::defaults::DomainFile(path).value(key), std::nullopt) << "written on the caller's thread";
    SeatStore::setSeat("orvelline.clock", std::nullopt);
    EXPECT_EQ(seatOf("orvelline.clock"), std::nullopt);
    SeatStore::setSeat("orvelline.clock", 641.0);
    release.set_value();
    platform::fs::WriteBehind::drain();
    EXPECT_EQ(platform::defaults::DomainFile(path).value(key), platform::Value::numberReal(641.0));
}

TEST_F(OwnSeats, SeededItemsLandOnTheVisibleSideInLadderOrder) {
    ASSERT_TRUE(joinAsProduct());
    for (const char* readout : {"orvelline.clock", "orvelline.battery"}) {
        EXPECT_TRUE(OwnItems::ensureSeat(readout));
        ASSERT_TRUE(makeOwnItem(readout, readout));
    }
    EXPECT_EQ(OwnItems::ensureSeat("orvelline.logo"), 906.0) << "no divider seat yet: the anchor is 908";
    OwnItems::seedPositions(); // the curtain's items
    ASSERT_TRUE(makeOwnItem("orvelline.hide.toggle", "Orvelline hide toggle"));
    ASSERT_TRUE(makeOwnItem("orvelline.logo", "Orvelline"));
    ASSERT_TRUE(makeOwnItem("orvelline.hide.separator", "Orvelline divider", 8));

    EXPECT_EQ(seatOf("orvelline.battery"), 650.0);
    EXPECT_EQ(seatOf("orvelline.logo"), 906.0);
    auto xs = ownXs();
    ASSERT_EQ(xs.size(), 5u);
    // Left to right: divider, logo, toggle, battery, clock, all between
    // Dropbox (930) and Control Center's Wi-Fi (140).
    EXPECT_LT(xs["orvelline.hide.separator"], xs["orvelline.logo"]);
    EXPECT_LT(xs["orvelline.logo"], xs["orvelline.hide.toggle"]);
    EXPECT_LT(xs["orvelline.hide.toggle"], xs["orvelline.battery"]);
    EXPECT_LT(xs["orvelline.battery"], xs["orvelline.clock"]);
    EXPECT_GT(xs["orvelline.hide.separator"], *xOf("com.getdropbox.dropbox"));
    EXPECT_LT(xs["orvelline.clock"], *xOf("com.apple.controlcenter"));
}

TEST_F(OwnSeats, ASeedComesFromTheSnapshotThenTheLadderAndNeverOutOfThinAir) {
    struct Case {
        const char* name;
        std::optional<double> current, snapshot;
        std::optional<double> seed;
    } cases[] = {
        {"orvelline.battery", 700, 640, std::nullopt}, // a stored seat is left alone
        {"orvelline.battery", std::nullopt, 640, 640}, // remembered beats the ladder
        {"orvelline.battery", std::nullopt, std::nullopt, 650},
        {"orvelline.hide.separator2", std::nullopt, std::nullopt, 20000},
        {"orvelline.unknown", std::nullopt, std::nullopt, std::nullopt},
        {"orvelline.unknown", std::nullopt, 333, 333},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OwnItems::seatToSeed(c.name, c.current, c.snapshot, 908), c.seed) << c.name;

    SeatStore::setSeparatorPosition(1000);
    EXPECT_EQ(OwnItems::ensureSeat("orvelline.wifi"), 755.0);
    EXPECT_EQ(OwnItems::ensureSeat("orvelline.wifi"), std::nullopt);
    EXPECT_EQ(OwnItems::ensureSeat("orvelline.unknown"), std::nullopt);
    EXPECT_FALSE(seatOf("orvelline.unknown"));
    // A stored seat that is not a number counts as no seat.
    SeatStore::ownDefaults().set(SeatStore::key("orvelline.clock"), platform::Value("650"));
    EXPECT_EQ(OwnItems::ensureSeat("orvelline.clock"), 642.0);
}

TEST_F(OwnSeats, ReseedingMovesTheGroupWithTheAnchorButKeepsWhatThePersonPlaced) {
    SeatStore::setSeat("orvelline.clock", 777);
    SeatStore::setSeat("orvelline.hide.separator", 1203);
    OwnItems::markDragged({"orvelline.clock"});
    OwnItems::seedPositions();
    EXPECT_EQ(seatOf("orvelline.clock"), 777.0);
    EXPECT_EQ(seatOf("orvelline.hide.separator"), 1203.0);
    EXPECT_EQ(seatOf("orvelline.battery"), 1203.0 - 258);
    EXPECT_EQ(seatOf("orvelline.hide.separator2"), 1203.0 + 19092); // placed by hand, but nothing was stored

    SeatStore::setSeat("orvelline.hide.separator2", 14000);
    OwnItems::seedPositions(908.0);
    EXPECT_EQ(seatOf("orvelline.hide.separator2"), 14000.0);
    EXPECT_EQ(seatOf("orvelline.hide.separator"), 1203.0) << "the divider always counts as placed";
    EXPECT_EQ(seatOf("orvelline.logo"), 906.0);

    OwnItems::forgetDragged();
    OwnItems::seedPositions(908.0);
    EXPECT_EQ(seatOf("orvelline.clock"), 550.0);
}

TEST_F(OwnSeats, MarksNeverNameTheControlsOrTheDividersAndLaunchScrubsOldOnes) {
    OwnItems::markDragged({"orvelline.logo", "orvelline.hide.toggle", "orvelline.hide.separator", "com.other.app",
                           "orvelline.wifi", "orvelline.clock"});
    EXPECT_EQ(OwnItems::draggedKeys(), (std::set<std::string>{"orvelline.clock", "orvelline.wifi"}));
    EXPECT_TRUE(OwnItems::userPlacedKeys().count("orvelline.hide.separator2"));
    EXPECT_EQ(OwnItems::scrubImpossibleDragMarks(), std::vector<std::string>{});

    // A list written by an older version.
    SeatStore::ownDefaults().set(OwnItems::draggedKeysKey,
                                     platform::Value(platform::ValueArray{"orvelline.wifi", "orvelline.logo",
                                                                          "orvelline.hide.separator2"}));
    EXPECT_EQ(OwnItems::scrubImpossibleDragMarks(),
              (std::vector<std::string>{"orvelline.hide.separator2", "orvelline.logo"}));
    EXPECT_EQ(SeatStore::ownDefaults().getStringArray(OwnItems::draggedKeysKey),
              std::vector<std::string>{"orvelline.wifi"});

    OwnItems::markDragged({"orvelline.metrics"});
    SeatStore::setSeat("orvelline.hide.separator", 1000);
    OwnItems::forceSeedControlSeats();
    EXPECT_EQ(seatOf("orvelline.logo"), 998.0);
    EXPECT_EQ(seatOf("orvelline.hide.toggle"), 972.0);
    EXPECT_EQ(OwnItems::draggedKeys(), (std::set<std::string>{"orvelline.metrics", "orvelline.wifi"}));
}

TEST_F(OwnSeats, ARebuildPutsBackTheSeatsTheSystemDroppedBeforeCreating) {
    ASSERT_TRUE(joinAsProduct());
    SeatStore::setSeat("orvelline.hide.separator", 1100);
    OwnItems::seedPositions();
    const std::vector<std::pair<std::string, std::string>> items = {
        {"orvelline.hide.toggle", "Orvelline hide toggle"}, {"orvelline.logo", "Orvelline"},
        {"orvelline.hide.separator", "Orvelline divider"}};
    std::vector<uint64_t> serials;
    auto create = [&] {
        serials.clear();
        for (const auto& [name, label] : items) serials.push_back(*makeOwnItem(name, label));
    };
    auto teardown = [&] {
        for (auto s : serials) {
            EXPECT_TRUE(server().removeItem(s));
        }
    };
    create();
    const auto before = ownXs();

    // The control: removing an item drops its seat on this Mac.
    teardown();
    EXPECT_FALSE(seatOf("orvelline.hide.separator"));
    SeatStore::setSeat("orvelline.hide.separator", 1100);
    OwnItems::seedPositions();
    create();

    ::testing::internal::CaptureStderr();
    const auto restored = OwnItems::rebuildPreservingSeats(teardown, create);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(restored, (std::vector<std::string>{"orvelline.hide.separator", "orvelline.hide.toggle", "orvelline.logo"}));
    EXPECT_EQ(said.find("eaten seat"), std::string::npos) << "a rebuild putting back what its own teardown took is "
                                                             "no news for the system log: "
                                                          << said;
    EXPECT_EQ(seatOf("orvelline.hide.separator"), 1100.0);
    EXPECT_EQ(ownXs(), before);
    EXPECT_EQ(OwnItems::restoreEatenSeats(), std::vector<std::string>{}) << "nothing is missing any more";
}

// A drag another process drops while the rebuild reads the seats (on a
// loaded machine, while its snapshot was being written) is kept: the restore
// after the teardown never puts the item back where the older reading had it.
TEST_F(OwnSeats, AMoveLandingWhileTheRebuildReadsTheSeatsIsNotUndone) {
    ASSERT_TRUE(joinAsProduct());
    SeatStore::setSeat("orvelline.hide.separator", 1100);
    OwnItems::seedPositions();
    const std::vector<std::pair<std::string, std::string>> items = {
        {"orvelline.hide.toggle", "Orvelline hide toggle"}, {"orvelline.logo", "Orvelline"},
        {"orvelline.hide.separator", "Orvelline divider"}};
    std::vector<uint64_t> serials;
    auto create = [&] {
        serials.clear();
        for (const auto& [name, label] : items) serials.push_back(*makeOwnItem(name, label));
    };
    auto teardown = [&] {
        for (auto s : serials) EXPECT_TRUE(server().removeItem(s));
    };
    create();
    auto& store = SeatStore::ownDefaults();
    const std::string path = store.filePath();
    bool dropped = false;
    const auto token = store.observeKey(OwnItems::seatSnapshotKey, [&](const std::optional<platform::Value>&) {
        if (dropped) return;
        dropped = true;
        // As the window server of the process that posted the drag stores it.
        platform::defaults::DomainFile(path).write(
            {{SeatStore::key("orvelline.hide.separator"), platform::Value(1150.0)}});
    });
    OwnItems::rebuildPreservingSeats(teardown, create);
    store.removeKeyObserver(token);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(seatOf("orvelline.hide.separator"), 1150.0);
}

// The rebuild puts back what its own teardown took and nothing else: not a
// seat an older snapshot remembers for an item that does not exist now, and
// a seat another process wrote after the snapshot comes back as that one.
TEST_F(OwnSeats, ARebuildPutsBackOnlyWhatItsTeardownTook) {
    ASSERT_TRUE(joinAsProduct());
    SeatStore::setSeat("orvelline.hide.separator", 1100);
    OwnItems::seedPositions();
    // Remembered from items this run has not made: switched off since.
    SeatStore::setSeat("orvelline.weather", 640);
    SeatStore::setSeat("orvelline.battery", 650);
    OwnItems::snapshotSeats();
    SeatStore::setSeat("orvelline.weather", std::nullopt);
    SeatStore::setSeat("orvelline.battery", std::nullopt);
    std::vector<uint64_t> serials;
    auto create = [&] {
        serials.clear();
        for (const auto& [name, label] : std::vector<std::pair<std::string, std::string>>{
                 {"orvelline.logo", "Orvelline"}, {"orvelline.hide.separator", "Orvelline divider"}})
            serials.push_back(*makeOwnItem(name, label));
    };
    auto teardown = [&] {
        for (auto s : serials) EXPECT_TRUE(server().removeItem(s));
    };
    create();
    const auto before = ownXs();
    // Only the items that exist keep seats the teardown can take.
    for (const auto& r : OwnItems::positionLadder)
        if (r.name != "orvelline.logo" && r.name != "orvelline.hide.separator") SeatStore::setSeat(r.name, std::nullopt);
    OwnItems::snapshotSeats();
    // As the window server of the process that posted the drag stores it.
    platform::defaults::DomainFile(SeatStore::ownDefaults().filePath())
        .write({{SeatStore::key("orvelline.hide.separator"), platform::Value(1130.0)}});

    EXPECT_EQ(OwnItems::rebuildPreservingSeats(teardown, create),
              (std::vector<std::string>{"orvelline.hide.separator", "orvelline.logo"}));
    EXPECT_EQ(seatOf("orvelline.hide.separator"), 1130.0) << "the older snapshot undid the drag";
    EXPECT_FALSE(seatOf("orvelline.weather")) << "a seat no item had was put back";
    EXPECT_FALSE(seatOf("orvelline.battery"));
    EXPECT_EQ(ownXs().size(), before.size());
}

TEST_F(OwnSeats, SnapshotsMergeAndOnlyMissingSeatsAreRestored) {
    EXPECT_EQ(OwnItems::restoreEatenSeats(), std::vector<std::string>{}) << "an empty snapshot restores nothing";
    SeatStore::setSeat("orvelline.clock", 500);
    SeatStore::setSeat("orvelline.wifi", 600);
    OwnItems::snapshotSeats();
    SeatStore::setSeat("orvelline.clock", std::nullopt);
    SeatStore::setSeat("orvelline.wifi", 610); // survived, moved by the person
    OwnItems::snapshotSeats();                   // clock stays remembered at 500
    EXPECT_EQ(OwnItems::storedSnapshot(), (OwnItems::Seats{{"orvelline.clock", 500}, {"orvelline.wifi", 610}}));
    SeatStore::setSeat("orvelline.wifi", 620);
    EXPECT_EQ(OwnItems::restoreEatenSeats(), std::vector<std::string>{"orvelline.clock"});
    EXPECT_EQ(seatOf("orvelline.clock"), 500.0);
    EXPECT_EQ(seatOf("orvelline.wifi"), 620.0) << "a surviving seat is never rewritten";
}

// A seat written after the snapshot was read (a verb's move, a repair's
// seat) and eaten later comes back as that newer seat, whichever repair
// restores it; a seat not written since comes back from the snapshot.
TEST_F(OwnSeats, ARestoreNeverUndoesASeatWrittenAfterItsSnapshot) {
    const std::string divider = OwnItems::separatorName, clock = "orvelline.clock";
    SeatStore::setSeat(divider, 943);
    SeatStore::setSeat(clock, 500);
    OwnItems::snapshotSeats();
    SeatStore::setSeparatorPosition(1000); // the move, after the snapshot
    for (const auto& name : {divider, clock}) SeatStore::setSeat(name, std::nullopt); // both eaten
    EXPECT_EQ(OwnItems::restoreEatenSeats(), (std::vector<std::string>{clock, divider}));
    EXPECT_EQ(seatOf(divider), 1000.0) << "the snapshot older than the move put it back";
    EXPECT_EQ(seatOf(clock), 500.0);

    // A fresh snapshot takes the move in; nothing newer is left to prefer.
    OwnItems::snapshotSeats();
    SeatStore::setSeat(divider, std::nullopt);
    EXPECT_EQ(OwnItems::restoreEatenSeats(), std::vector<std::string>{divider});
    EXPECT_EQ(seatOf(divider), 1000.0);
    EXPECT_EQ(OwnItems::storedSnapshot().at(divider), 1000.0);
}

TEST(OwnSeatsRules, TheRestoreMustStandBetweenTeardownAndCreation) {
    using P = OwnItems::RebuildPhase;
    EXPECT_TRUE(OwnItems::restoreIsLoadBearing(OwnItems::rebuildPhaseOrder));
    EXPECT_FALSE(OwnItems::restoreIsLoadBearing({P::snapshot, P::restore, P::teardown, P::create}));
    EXPECT_FALSE(OwnItems::restoreIsLoadBearing({P::snapshot, P::teardown, P::create, P::restore}));
    EXPECT_FALSE(OwnItems::restoreIsLoadBearing({P::snapshot, P::teardown, P::create}));
}

TEST(OwnSeatsRules, TheLadderIsStrictAndAgreesWithTheCreationOrderAndTheWeld) {
    std::vector<std::string> reversed;
    for (auto it = OwnItems::positionLadder.rbegin(); it != OwnItems::positionLadder.rend(); ++it)
        reversed.push_back(it->name);
    EXPECT_EQ(reversed, OwnItems::canonicalOrder);
    for (double anchor : {908.0, -3000.0, 20000.5}) {
        auto seeded = OwnItems::seededPositions(anchor);
        for (size_t i = 0; i + 1 < seeded.size(); ++i) {
            EXPECT_GT(seeded[i].second, seeded[i + 1].second);
        }
    }
    for (const auto& pair : OwnItems::dividerPairs)
        EXPECT_EQ(*OwnItems::ladderOffset(pair.spacer) - *OwnItems::ladderOffset(pair.marker), OwnItems::dividerPairGap)
            << pair.spacer;
}

TEST_F(OwnSeats, ForgettingSavedPositionsTouchesOnlyOurOwnKeys) {
    SeatStore::setSeat("orvelline.clock", 500);
    SeatStore::setSeat("orvelline.hide.separator", 900);
    SeatStore::setSeat("Item-0", 42);
    EXPECT_EQ(OwnItems::savedPositionKeys().size(), 2u);
    OwnItems::forgetSavedPositions();
    EXPECT_TRUE(OwnItems::savedPositionKeys().empty());
    EXPECT_EQ(seatOf("Item-0"), 42.0);
}
