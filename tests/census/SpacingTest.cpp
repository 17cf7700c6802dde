// The menu-bar item spacing: the rung ladder, the global current-host keys
// of the simulated Mac, and the rung that follows the display setup.
#include <climits>

#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/census/Spacing.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/Preferences.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/census/BarTestSupport.hpp"

using namespace orv;

namespace {

using Pair = std::pair<std::optional<int>, std::optional<int>>;
constexpr auto kCurrentHost = platform::Preferences::Host::Current;

// The global keys as the bar reads them: the current-host global domain.
Pair globalPair() {
    auto read = [](const char* key) -> std::optional<int> {
        auto v = platform::Preferences::copyValue(key, platform::Preferences::kGlobalDomain, kCurrentHost);
        return v ? std::optional<int>(int(*v->asInteger())) : std::nullopt;
    };
    return {read(MenuBarSpacing::spacingKey), read(MenuBarSpacing::paddingKey)};
}

void setGlobalPair(Pair p) {
    auto write = [](const char* key, std::optional<int> v) {
        platform::Preferences::setValue(key, v ? std::optional<platform::Value>(*v) : std::nullopt,
                                        platform::Preferences::kGlobalDomain, kCurrentHost);
    };
    write(MenuBarSpacing::spacingKey, p.first);
    write(MenuBarSpacing::paddingKey, p.second);
}

std::optional<std::string> stored(const char* key) { return platform::Defaults::standard().getString(key); }

class Spacing : public orvtest::BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        server().state();
        SettingsBridge::rebuildOwnItems = [this] { ++rebuilds_; };
    }
    void TearDown() override {
        SettingsBridge::rebuildOwnItems = nullptr;
        BarTest::TearDown();
    }
    static int controlCenterPid() { return pidOf("com.apple.controlcenter").value_or(0); }
    int rebuilds_ = 0;
};

} // namespace

TEST(SpacingRungs, PairsResolveToExactlyOneRungOrNone) {
    struct Case {
        std::optional<int> spacing, padding;
        std::optional<std::string> id;
    } cases[] = {
        {3, 0, "tightest"},   {5, 0, "tighter"},        {6, 3, "tight"},         {10, 5, "snug"},
        {std::nullopt, std::nullopt, "system"},         {3, std::nullopt, std::nullopt}, {0, 0, std::nullopt},
        {6, 0, std::nullopt}, {4, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = MenuBarSpacing::matching(c.spacing, c.padding);
        EXPECT_EQ(r ? std::optional<std::string>(r->id) : std::nullopt, c.id);
    }
    EXPECT_EQ(AutoSpacing::desired(true, std::string("nope"), std::nullopt), MenuBarSpacing::tightest());
    EXPECT_EQ(AutoSpacing::desired(false, std::nullopt, std::string("nope")), std::nullopt);
    EXPECT_TRUE(AutoSpacing::isRetiredTightest(0, 0));
    EXPECT_FALSE(AutoSpacing::isRetiredTightest(0, std::nullopt));
}

TEST_F(Spacing, TheLaptopAloneGetsTightestAndRemembersTheMonitorsSpacing) {
    ASSERT_TRUE(OwnItems::isPortableMode());
    setGlobalPair({10, 5});
    const int ccBefore = controlCenterPid();
    AutoSpacing::reconcile();
    EXPECT_EQ(stored(AutoSpacing::dockedRungKey), "snug");
    EXPECT_EQ(globalPair(), (Pair{3, 0}));
    EXPECT_EQ(rebuilds_, 1);
    EXPECT_NE(eventLogText().find("spacing.followedSetup  laptop screen alone: Tightest"), std::string::npos);
    platform::Clock::advance(1.5);
    EXPECT_NE(controlCenterPid(), ccBefore) << "Control Center restarts to take up the new spacing";
    EXPECT_NE(controlCenterPid(), 0);

    // Already in place: nothing is written, nothing restarts.
    const int ccNow = controlCenterPid();
    AutoSpacing::reconcile();
    platform::Clock::advance(1.5);
    EXPECT_EQ(controlCenterPid(), ccNow);
    EXPECT_EQ(rebuilds_, 1);

    // A monitor attached: back to what the person had there.
    ASSERT_TRUE(server().applyPreset("desk"));
    AutoSpacing::reconcile();
    EXPECT_EQ(globalPair(), (Pair{10, 5}));
}

TEST_F(Spacing, TheSystemRungRemovesBothKeysWhenAMonitorReturns) {
    AutoSpacing::reconcile(); // nothing set on a fresh Mac
    EXPECT_EQ(stored(AutoSpacing::dockedRungKey), "system");
    EXPECT_EQ(globalPair(), (Pair{3, 0}));
    ASSERT_TRUE(server().applyPreset("desk"));
    AutoSpacing::reconcile();
    EXPECT_EQ(globalPair(), (Pair{std::nullopt, std::nullopt}));
}

TEST_F(Spacing, NothingChangesWithoutAReasonTo) {
    setGlobalPair({3, 0}); // Tightest already: nothing remembered, applied or logged
    AutoSpacing::reconcile();
    EXPECT_FALSE(stored(AutoSpacing::dockedRungKey));
    EXPECT_EQ(rebuilds_, 0);
    EXPECT_EQ(eventLogText().find("spacing."), std::string::npos);

    setGlobalPair({4, 2}); // the person's own pair: not a rung, so not remembered
    AutoSpacing::reconcile();
    EXPECT_FALSE(stored(AutoSpacing::dockedRungKey));
    EXPECT_EQ(globalPair(), (Pair{3, 0}));

    ASSERT_TRUE(server().applyPreset("desk"));
    platform::Defaults::standard().remove(AutoSpacing::dockedRungKey);
    setGlobalPair({4, 2});
    AutoSpacing::reconcile(); // a monitor with nothing remembered
    EXPECT_EQ(globalPair(), (Pair{4, 2}));
}

TEST_F(Spacing, TheRetiredPairMovesOnceEvenWhenSpacingDoesNotFollowTheSetup) {
    platform::Defaults::standard().set(AutoSpacing::enabledKey, platform::Value(false));
    setGlobalPair({0, 0});
    AutoSpacing::reconcile();
    EXPECT_EQ(globalPair(), (Pair{3, 0}));
    EXPECT_NE(eventLogText().find("spacing.migrated  Tightest now leaves a small gap: 0/0 became 3/0"),
              std::string::npos);
    setGlobalPair({10, 5});
    AutoSpacing::reconcile(); // switched off: only the migration runs
    EXPECT_EQ(globalPair(), (Pair{10, 5}));
    setGlobalPair({0, std::nullopt});
    AutoSpacing::reconcile();
    EXPECT_EQ(globalPair(), (Pair{0, std::nullopt}));
}

TEST_F(Spacing, ApplyingARungKeepsEveryOwnSeatAndItemsTakeTheNewSpacing) {
    SeatStore::setSeat("orvelline.logo", 906);
    SeatStore::setSeat("orvelline.hide.separator", 908);
    AutoSpacing::applyPreservingSeats(*MenuBarSpacing::rung("tight"));
    EXPECT_EQ(globalPair(), (Pair{6, 3}));
    EXPECT_EQ(SeatStore::seat("orvelline.logo"), 906.0);
    EXPECT_EQ(SeatStore::seat("orvelline.hide.separator"), 908.0);
    EXPECT_FALSE(SeatStore::seat("orvelline.clock")) << "a seat that was absent stays absent";
    EXPECT_EQ(rebuilds_, 1);

    ASSERT_TRUE(makeOwnLogo());
    int seen = 0;
    for (const auto& i : server().bar().items) {
        if (i.autosave != "orvelline.logo") continue;
        EXPECT_EQ(i.spacing, 6);
        ++seen;
    }
    EXPECT_EQ(seen, 1);
}

TEST_F(Spacing, ARungIsRememberedForTheSetupItWasPickedOn) {
    AutoSpacing::remember(*MenuBarSpacing::rung("tighter"));
    EXPECT_EQ(stored(AutoSpacing::portableRungKey), "tighter");
    ASSERT_TRUE(server().applyPreset("desk"));
    AutoSpacing::remember(MenuBarSpacing::system());
    EXPECT_EQ(stored(AutoSpacing::dockedRungKey), "system");
    EXPECT_EQ(stored(AutoSpacing::portableRungKey), "tighter");
}

TEST_F(Spacing, TheStoreReadsTheIntegerValueOfAnyNumber) {
    const std::string key = MenuBarSpacing::spacingKey;
    const struct {
        platform::Value stored;
        std::optional<int> read;
    } cases[] = {
        {platform::Value(3.5), 3},    {platform::Value(-2.9), -2}, {platform::Value(int64_t(12)), 12},
        {platform::Value(1e12), INT_MAX}, {platform::Value(std::string("6")), std::nullopt},
    };
    for (const auto& c : cases) {
        platform::Preferences::setValue(key, c.stored, platform::Preferences::kGlobalDomain, kCurrentHost);
        EXPECT_EQ(MenuBarSpacingStore::read(key), c.read) << c.stored.describe();
    }
}
