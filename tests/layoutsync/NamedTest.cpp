// Named layouts: names and their order, the file's changes on the vault's
// queue (run at once here), following one, the resolver and the status line.
#include <cstdio>

#include "Orvelline/layoutsync/LayoutRealize.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "tests/layoutsync/LayoutSyncTestSupport.hpp"

using namespace layouttest;

namespace {

class Named : public LayoutSyncTest {
protected:
    void SetUp() override {
        LayoutSyncTest::SetUp();
        LS::resetRealizationForTests();
        orv::AccountGate::isOpen = true;
    }
    void TearDown() override {
        LS::resetRealizationForTests();
        LayoutSyncTest::TearDown();
    }
    static LS::NamedLayout entry(std::string name, double nameAt, std::optional<double> layoutAt = std::nullopt,
                                 std::optional<double> deletedAt = std::nullopt) {
        LS::NamedLayout e;
        e.name = std::move(name);
        e.nameEditedAt = nameAt;
        if (layoutAt) e.layout = layout(plan({"a"}, {"b"}), *layoutAt, "OTHER-MAC");
        e.deletedAt = deletedAt;
        return e;
    }
    static void store(std::map<std::string, LS::NamedLayout> layouts) {
        ASSERT_TRUE(LS::writeNamed(LS::NamedLayouts{std::move(layouts)}));
    }
    // Runs the main-thread completions the changes posted.
    static void land() { platform::Clock::advance(0); }
    static std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& p : LS::profiles()) out.push_back(p.name);
        return out;
    }
    void savePlan() { ASSERT_TRUE(plan({"com.a"}, {"com.b"}).save(false)); }
};

TEST_F(Named, NamesAreFreeOnlyWhenNoOtherLayoutHasThemInAnyCase) {
    const std::vector<std::string> among = {"Travel", "Desk"};
    struct Row {
        const char* name;
        bool free;
    } rows[] = {
        {"Home", true},          {"travel", false}, {"  DESK ", false},
        {"shared by all my macs", false}, {"", false}, {" \t\n", false},
    };
    for (const auto& r : rows) EXPECT_EQ(LS::nameIsFree(r.name, among), r.free) << "'" << r.name << "'";
}

TEST_F(Named, TheListHoldsLiveLayoutsSortedWithoutRegardToCase) {
    store({{"11111111", entry("Banana", 10)},
           {"22222222", entry("apple", 10)},
           {"33333333", entry("Gone", 10, 20, 30)},
           {"44444444", entry("Revived", 10, 40, 30)}});
    EXPECT_EQ(names(), (std::vector<std::string>{"apple", "Banana", "Revived"}));
    EXPECT_EQ(LS::profileName(""), LS::sharedName);
    EXPECT_EQ(LS::profileName("99999999"), LS::sharedName) << "an id with no entry";
    EXPECT_EQ(LS::profileName("33333333"), "Gone") << "a deleted entry keeps its name";
}

TEST_F(Named, NewMakesTheLayoutFromThisBarAndFollowsIt) {
    savePlan();
    std::optional<std::string> made;
    LS::newProfile("  Travel ", [&](std::optional<std::string> id) { made = id; });
    land();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->size(), 8u);
    EXPECT_EQ(names(), (std::vector<std::string>{"Travel"})) << "stored trimmed";
    EXPECT_EQ(LS::activeProfile(), *made);
    EXPECT_EQ(backups, 1);
    EXPECT_NE(events().find("new layout \"Travel\" from this Mac's bar; this Mac follows it"), std::string::npos);

    std::vector<std::optional<std::string>> refused;
    const auto refuse = [&](std::optional<std::string> id) { refused.push_back(id); };
    LS::newProfile("travel", refuse);          // taken in another case
    LS::newProfile("Shared by all my Macs", refuse);
    syncing = false;
    LS::newProfile("Home", refuse);            // not signed in
    land();
    EXPECT_EQ(refused, (std::vector<std::optional<std::string>>(3, std::nullopt)));
}

TEST_F(Named, ADamagedFileRefusesEveryChangeAndStaysByteForByte) {
    savePlan();
    ASSERT_TRUE(orv::StoredFile::save(LS::namedPath(), "{not json"));
    std::vector<std::string> heard;
    LS::newProfile("Travel", [&](std::optional<std::string> id) { heard.push_back(id ? "made" : "refused"); });
    LS::renameProfile("11111111", "Trips", [&](bool ok) { heard.push_back(ok ? "renamed" : "refused"); });
    LS::deleteProfile("11111111", [&](bool ok) { heard.push_back(ok ? "deleted" : "refused"); });
    land();
    EXPECT_EQ(heard, (std::vector<std::string>(3, "refused")));
    EXPECT_EQ(file(LS::namedPath()), std::optional<std::string>("{not json"));
    EXPECT_TRUE(LS::profiles().empty());
    EXPECT_EQ(LS::activeProfile(), "");
}

TEST_F(Named, RenameAndDeleteKeepTheirRules) {
    store({{"11111111", entry("Travel", 10)}, {"22222222", entry("Desk", 10)}});
    std::vector<bool> heard;
    const auto note = [&](bool ok) { heard.push_back(ok); };
    LS::renameProfile("11111111", "desk", note); // another layout's name
    LS::renameProfile("11111111", "TRAVEL", note); // its own name in another case
    land();
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Desk", "TRAVEL"}));

    // The clock is behind both edits: the tombstone still comes after them.
    auto late = entry("Ahead", 5000, 6000);
    store({{"33333333", late}});
    defaults().set(LS::appliedKey, platform::Value(platform::ValueDict{{"33333333|setup", platform::Value(1.0)},
                                                                        {"setup", platform::Value(2.0)}}));
    defaults().set("layoutProfile", platform::Value(std::string("33333333")));
    heard.clear();
    LS::deleteProfile("33333333", note);
    land();
    LS::deleteProfile("33333333", note); // already deleted
    land();
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    const auto after = LS::readNamedStrict()->layouts.at("33333333");
    ASSERT_TRUE(after.deletedAt);
    EXPECT_GT(*after.deletedAt, 6000);
    EXPECT_GT(*after.deletedAt, 5000);
    EXPECT_EQ(LS::activeProfile(), "");
    EXPECT_EQ(defaults().getString("layoutProfile"), std::nullopt) << "back to the shared layout";
    const auto stamps = defaults().getDictionary(LS::appliedKey).value();
    EXPECT_EQ(stamps.count("33333333|setup"), 0u);
    EXPECT_EQ(stamps.count("setup"), 1u);
}

TEST_F(Named, LayoutsMadeAndDeletedLeaveOnlySmallTombstones) {
    std::vector<std::string> big;
    for (int i = 0; i < 120; ++i) big.push_back("com.example.app" + std::to_string(i) + "-Item-0");
    ASSERT_TRUE(plan(big, {"com.b-Item-0"}).save(false));
    for (int i = 0; i < 200; ++i) {
        std::optional<std::string> made;
        LS::newProfile("Layout " + std::to_string(i), [&](std::optional<std::string> id) { made = id; });
        land();
        ASSERT_TRUE(made) << i;
        LS::deleteProfile(*made);
        land();
    }
    EXPECT_TRUE(names().empty());
    const auto text = file(LS::namedPath());
    ASSERT_TRUE(text);
    EXPECT_LT(text->size(), 40u * 1024) << "a tombstone keeps no arrangement";
    EXPECT_EQ(LS::readNamedStrict()->layouts.size(), 200u);
}

// Years of making and deleting layouts: only the newest tombstones stay, so
// the file stays far under the limit other Macs hold it to.
TEST_F(Named, OnlyTheNewestTombstonesStay) {
    const auto idOf = [](int i) {
        char id[9];
        std::snprintf(id, sizeof id, "%08x", i);
        return std::string(id);
    };
    struct Row {
        const char* what;
        int deletions;
        size_t nameLength;
        size_t kept;
    } rows[] = {
        {"fewer deletions than are kept", 150, 10, 150},
        {"1,500 deletions", 1500, 10, LS::keptTombstones},
        {"long names fill the byte budget first", 400, 500, LS::tombstoneBudget / (8 + 500 + LS::tombstoneOverhead)},
    };
    for (const auto& r : rows) {
        std::map<std::string, LS::NamedLayout> layouts;
        for (int i = 0; i < r.deletions; ++i)
            layouts[idOf(i)] = entry(std::string(r.nameLength, char('a' + i % 26)), 1000 + i, std::nullopt, 5000 + i);
        layouts["desk"] = entry("Desk", 5, 6);
        store(layouts);
        const auto text = file(LS::namedPath());
        ASSERT_TRUE(text) << r.what;
        EXPECT_LT(text->size(), 40u * 1024) << r.what;
        const auto named = LS::readNamedStrict();
        ASSERT_TRUE(named) << r.what;
        EXPECT_EQ(named->layouts.size(), r.kept + 1) << r.what;
        EXPECT_TRUE(named->layouts.count("desk") && named->layouts.at("desk").isLive()) << r.what;
        EXPECT_TRUE(named->layouts.count(idOf(r.deletions - 1))) << r.what << ": the newest deletion stays";
        EXPECT_EQ(named->layouts.count(idOf(r.deletions - int(r.kept) - 1)), 0u) << r.what;

        // An older tombstone another Mac still holds is not taken back in.
        LS::NamedLayouts theirs;
        theirs.layouts[idOf(0)] = entry(std::string(r.nameLength, 'a'), 1000, std::nullopt, 5000);
        EXPECT_EQ(LS::resolveNamed(*text, LS::encodeNamed(theirs).value()), std::nullopt) << r.what;
    }
}

TEST_F(Named, ANewIdIsNeverOneTheFileHolds) {
    LS::NamedLayouts existing;
    for (int i = 0; i < 50; ++i) {
        const std::string id = LS::newProfileID(existing);
        ASSERT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        ASSERT_EQ(existing.layouts.count(id), 0u);
        existing.layouts[id] = entry("x", 1);
    }
}

TEST_F(Named, TheResolverRefusesGarbageAndWritesOnlyAChange) {
    const auto a = LS::encodeNamed(LS::NamedLayouts{{{"11111111", entry("Travel", 10)}}}).value();
    const auto b = LS::encodeNamed(LS::NamedLayouts{{{"22222222", entry("Desk", 10)}}}).value();
    EXPECT_EQ(LS::resolveNamed(a, "not json"), std::nullopt);
    EXPECT_EQ(LS::resolveNamed(a, a), std::nullopt);
    EXPECT_EQ(LS::resolveNamed(std::nullopt, b), b);
    const auto merged = LS::resolveNamed(a, b);
    ASSERT_TRUE(merged);
    EXPECT_EQ(LS::decodeNamed(*merged)->layouts.size(), 2u);
}

TEST_F(Named, FollowingALayoutNeedsLayoutSyncOnAndALiveEntry) {
    store({{"11111111", entry("Travel", 10, 20)}, {"22222222", entry("Gone", 10, 20, 30)}});
    defaults().set(LS::enabledKey, platform::Value(false));
    EXPECT_FALSE(LS::useProfile("11111111"));
    EXPECT_EQ(defaults().getString("layoutProfile"), std::nullopt);
    defaults().remove(LS::enabledKey);
    EXPECT_FALSE(LS::useProfile("22222222")) << "deleted";
    EXPECT_TRUE(LS::useProfile("11111111"));
    EXPECT_EQ(LS::activeProfile(), "11111111");
    EXPECT_TRUE(LS::forceOrderOnce());
    EXPECT_NE(events().find("this Mac now follows \"Travel\""), std::string::npos);
    EXPECT_TRUE(LS::useProfile(""));
    EXPECT_EQ(LS::activeProfile(), "");
}

TEST_F(Named, TheStatusLineSaysWhereAndWhenTheLayoutWasLastArranged) {
    EXPECT_EQ(LS::statusLine(), std::nullopt) << "nothing published";
    ASSERT_TRUE(LS::write(layout(plan({"a"}, {}), 0, "OTHER-MAC")));
    EXPECT_EQ(LS::statusLine(), std::nullopt) << "never stamped";

    ASSERT_TRUE(LS::write(layout(plan({"a"}, {}), 1'780'000'000, LS::deviceID(), "Here")));
    auto line = LS::statusLine().value_or("");
    EXPECT_EQ(line.rfind("last arranged on this Mac, ", 0), 0u) << line;
    EXPECT_TRUE(line.ends_with("am.") || line.ends_with("pm.")) << line;

    auto named = entry("Travel", 10);
    named.layout = layout(plan({"a"}, {}), 1'780'000'000, "OTHER-MAC", "Studio");
    store({{"11111111", named}});
    defaults().set("layoutProfile", platform::Value(std::string("11111111")));
    line = LS::statusLine().value_or("");
    EXPECT_EQ(line.rfind("Travel: last arranged on Studio, ", 0), 0u) << line;
}

} // namespace
