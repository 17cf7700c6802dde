// Arrangements: the difference, the verdicts, the restore plan and the file.
#include <gtest/gtest.h>

#include <limits>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/restore/Arrangement.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "tests/restore/RestoreTestSupport.hpp"

using namespace orv;
using Kind = Arrangement::Verdict::Kind;
using Launch = Arrangement::LaunchAction::Kind;

namespace {

std::vector<StoredPosition> many(int n, double base = 0) {
    std::vector<StoredPosition> out;
    for (int i = 0; i < n; ++i) out.push_back({"com.example.app" + std::to_string(i), "Item-0", base + i});
    return out;
}

TEST(ArrangementDiff, MovedAddedRemoved) {
    const std::vector<StoredPosition> a = {{"b", "x", 1}, {"a", "y", 2}, {"c", "z", 3}};
    const std::vector<StoredPosition> reordered = {{"c", "z", 3}, {"a", "y", 2}, {"b", "x", 1}};
    EXPECT_TRUE(Arrangement::diff(a, reordered).isEmpty());
    const auto d = Arrangement::diff(a, {{"b", "x", 5}, {"a", "y", 2}, {"d", "w", 4}});
    EXPECT_EQ(d.moved, (std::vector<StoredPosition>{{"b", "x", 5}}));
    EXPECT_EQ(d.added, (std::vector<StoredPosition>{{"d", "w", 4}}));
    EXPECT_EQ(d.removed, (std::vector<StoredPosition>{{"c", "z", 3}}));
    EXPECT_EQ(d.count(), 3);
}

TEST(ArrangementDiff, Verdicts) {
    struct Row {
        int moved, removed, limit;
        Arrangement::Verdict expected;
    } rows[] = {
        {0, 0, 3, {Kind::nothing, 0}}, {1, 0, 3, {Kind::learn, 1}},  {3, 0, 3, {Kind::learn, 3}},
        {4, 0, 3, {Kind::drift, 4}},   {40, 0, 3, {Kind::drift, 40}}, {0, 1, 3, {Kind::drift, 1}},
        {40, 0, 50, {Kind::learn, 40}},
    };
    for (const auto& r : rows) {
        Arrangement::Diff d;
        d.moved = many(r.moved);
        d.removed = many(r.removed, 100);
        EXPECT_EQ(Arrangement::verdict(d, r.limit), r.expected) << r.moved << " moved, " << r.removed << " removed";
    }
}

TEST(ArrangementDiff, LaunchActions) {
    const auto saved = many(40);
    auto oneMoved = saved;
    oneMoved[0].value = 99;
    auto oneGone = saved;
    oneGone.pop_back();
    EXPECT_EQ(Arrangement::launchAction(std::nullopt, saved).kind, Launch::capture);
    EXPECT_EQ(Arrangement::launchAction(std::vector<StoredPosition>{}, saved).kind, Launch::capture);
    EXPECT_EQ(Arrangement::launchAction(saved, saved), (Arrangement::LaunchAction{Launch::learn, 0}));
    EXPECT_EQ(Arrangement::launchAction(saved, oneMoved), (Arrangement::LaunchAction{Launch::learn, 1}));
    EXPECT_EQ(Arrangement::launchAction(saved, many(40, 1000)), (Arrangement::LaunchAction{Launch::keep, 40}));
    EXPECT_EQ(Arrangement::launchAction(saved, oneGone), (Arrangement::LaunchAction{Launch::keep, 1}));
}

TEST(ArrangementDiff, RestorePlanKeepsOwnDomainsOut) {
    const auto p = Arrangement::plan({{"com.apple.controlcenter", "WiFi", 140},
                                      {"com.getdropbox.dropbox", "Item-0", 930},
                                      {"com.zentrova.orvelline", "orvelline.logo", 525},
                                      {"app.zentrova.trovanel2", "x", 1},
                                      {"com.apple.controlcenter", "Battery", 100}});
    EXPECT_EQ(p.controlCenter, (std::vector<StoredPosition>{{"com.apple.controlcenter", "WiFi", 140},
                                                            {"com.apple.controlcenter", "Battery", 100}}));
    EXPECT_EQ(p.otherApps, (std::vector<StoredPosition>{{"com.getdropbox.dropbox", "Item-0", 930}}));
    EXPECT_EQ(p.skipped.size(), 2u);
    EXPECT_EQ(p.total(), 3);
}

class ArrangementFile : public orvtest::PositionsTest {};

TEST_F(ArrangementFile, SavesLoadsListsAndForgets) {
    const Arrangement a(many(3, 100.25), 1'780'000'123.75, "c56b841824fb0660", "Built-in Retina Display");
    a.save();
    const auto back = Arrangement::load("c56b841824fb0660");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->positions, a.positions);
    EXPECT_EQ(back->label, a.label);
    EXPECT_EQ(back->configurationID, a.configurationID);
    EXPECT_NEAR(back->capturedAt, a.capturedAt, 1);
    EXPECT_EQ(back->appCount(), 3);
    platform::fs::WriteBehind::drain(); // a save on the main thread lands behind
    const std::string text = *platform::fs::readFile(Arrangement::path("c56b841824fb0660"));
    EXPECT_EQ(text.rfind(R"({"capturedAt":"2026-05-28T)", 0), 0u) << text;
    EXPECT_NE(text.find(R"("positions":[{"domain":"com.example.app0","name":"Item-0","value":100.25})"),
              std::string::npos)
        << text;
    EXPECT_EQ(Arrangement::storedIDs(), (std::vector<std::string>{"c56b841824fb0660"}));
    Arrangement::forget("c56b841824fb0660");
    EXPECT_FALSE(Arrangement::load("c56b841824fb0660"));
    EXPECT_TRUE(Arrangement::storedIDs().empty());
}

TEST_F(ArrangementFile, OnlyConfigurationIDsNameFiles) {
    for (const char* id : {"", "../../escape", "selftest-arrangement", "C56B841824FB0660"}) {
        Arrangement(many(1), 0, id).save();
        EXPECT_EQ(Arrangement::path(id), "") << id;
    }
    for (const auto& n : platform::fs::listNames(SUPPORT_DIR)) EXPECT_EQ(n.rfind("arrangement", 0), std::string::npos) << n;
    orv::DisplayProfiles::allowScratchIDsForTests(true);
    Arrangement(many(1), 0, "selftest-arrangement").save();
    EXPECT_EQ(Arrangement::storedIDs(), (std::vector<std::string>{"selftest-arrangement"}));
}

TEST_F(ArrangementFile, ALentFolderKeepsTheSupportFolderOutOfIt) {
    const std::string lent = orvtest::scratchRoot() + "/lent";
    ASSERT_TRUE(platform::fs::makeDirs(lent));
    Arrangement::useFolder(lent);
    Arrangement(many(2), 0, "c56b841824fb0660").save();
    EXPECT_EQ(Arrangement::storedIDs(), (std::vector<std::string>{"c56b841824fb0660"}));
    platform::fs::WriteBehind::drain();
    EXPECT_TRUE(platform::fs::exists(lent + "/arrangement-c56b841824fb0660.json"));
    Arrangement::useFolder(std::nullopt);
    EXPECT_FALSE(Arrangement::load("c56b841824fb0660")) << "the support folder holds none";
    EXPECT_TRUE(Arrangement::storedIDs().empty());
}

TEST_F(ArrangementFile, WhatDoesNotRead) {
    const std::string id = "c56b841824fb0660";
    const std::string path = SUPPORT_DIR + "/arrangement-" + id + ".json";
    struct Row {
        const char* text;
        bool loads;
    } rows[] = {
        {R"({"capturedAt":"2025-03-04T05:06:07Z","configurationID":"x","positions":[]})", true},
        {R"({"capturedAt":"2025-03-04T05:06:07Z","configurationID":"x"})", false},
        {R"({"capturedAt":"2025-03-04T05:06:07.5Z","configurationID":"x","positions":[]})", false},
        {R"({"capturedAt":762757567,"configurationID":"x","positions":[]})", false},
        {R"({"capturedAt":"2025-03-04T05:06:07Z","configurationID":"x","positions":[{"domain":"a","name":"b"}]})", false},
    };
    for (const auto& r : rows) {
        ASSERT_TRUE(platform::fs::writeOwnFile(path, r.text).ok);
        const auto a = Arrangement::load(id);
        EXPECT_EQ(a.has_value(), r.loads) << r.text;
        if (a) {
            EXPECT_FALSE(a->label.has_value());
            EXPECT_EQ(Arrangement::isoDate(a->capturedAt), "2025-03-04T05:06:07Z");
        }
    }
    // A damaged file is kept aside before a save replaces it.
    Arrangement(many(2), 0, id).save();
    EXPECT_EQ(Arrangement::load(id)->positions.size(), 2u);
    int aside = 0;
    for (const auto& n : platform::fs::listNames(SUPPORT_DIR)) aside += n.find(".damaged-") != std::string::npos;
    EXPECT_EQ(aside, 1);
}

// A stored position of NaN or infinity is no place on the bar: it is never
// read, never written to the file, and the file still reads back.
TEST_F(ArrangementFile, NonFiniteValuesAreNotPositions) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::string id = "c56b841824fb0660", domain = "com.getdropbox.dropbox";
    writeSeat(domain, "Item-0", nan);
    writeSeat(domain, "Item-1", inf);
    writeSeat(domain, "Item-2", -inf);
    writeSeat(domain, "Item-3", 930);
    const std::vector<StoredPosition> finite = {{domain, "Item-3", 930}};
    EXPECT_EQ(BarPositions::read(domain), finite);
    EXPECT_EQ(BarPositions::value(domain, "Item-0"), std::nullopt);
    EXPECT_EQ(BarPositions::parseWire(domain + "\tItem-0\tnan\n" + domain + "\tItem-1\tinf\n" + domain +
                                      "\tItem-2\t-inf\n" + domain + "\tItem-3\t930.0\n"),
              finite);
    EXPECT_FALSE(BarPositions::write({domain, "Item-4", nan}));

    const Arrangement held({{domain, "Item-0", nan}, {domain, "Item-1", inf}, {domain, "Item-3", 930}}, 0, id);
    for (int i = 0; i < 3; ++i) held.save();
    const auto back = Arrangement::load(id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->positions, finite);
    for (const auto& n : platform::fs::listNames(SUPPORT_DIR)) EXPECT_EQ(n.find(".damaged-"), std::string::npos) << n;
}

} // namespace
